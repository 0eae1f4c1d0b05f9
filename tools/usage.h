// The command line of a tool: --help or -h prints the tool's usage to standard output
// and ends it well, and an argument that starts with "--" and is none of the tool's
// options is refused, so that neither is ever taken for a file's name (make_logo would
// write a PNG named "--help", and logo_planes make the logo's source from it).
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string_view>

namespace tools {

// -1 when the tool goes on; else the status it ends with at once: 0 after its usage for
// --help, 2 after an unknown option, its usage on standard error.
inline int helpOrUnknownOption(int argc, char** argv, const char* usage,
                               std::initializer_list<std::string_view> options = {}) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--help" || a == "-h") {
            std::printf("%s\n", usage);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        if (a.size() < 2 || a.substr(0, 2) != "--") continue;
        bool known = false;
        for (std::string_view o : options) known = known || a == o;
        if (!known) {
            std::fprintf(stderr, "%.*s: unknown option\n%s\n", int(a.size()), a.data(), usage);
            return 2;
        }
    }
    return -1;
}

} // namespace tools

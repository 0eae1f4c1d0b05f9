// What the DOS probes must find, made on our machine with the same probe code:
//
//     dos_reference [--ega] DIR value...
//
// writes DIR/F<value>.BIN (the back page's four planes after the loop's frame for that
// frame-counter value, plane 0 first) and DIR/TABLES.TXT (the start-up tables'
// checksums), byte for byte as FRAMES.EXE and TABLES.EXE write them in DOS; with --ega
// on an EGA, for the probe run on DOSBox's EGA.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "pc/machine.h"
#include "tools/dos/probe.h"
#include "tools/usage.h"

namespace {

bool save(const std::string& path, const void* data, size_t n, bool append = false) {
    std::ofstream out(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
    out.write(static_cast<const char*>(data), std::streamsize(n));
    out.close();
    if (!out) std::fprintf(stderr, "dos_reference: cannot write %s\n", path.c_str());
    return bool(out);
}

} // namespace

int main(int argc, char** argv) {
    if (const int end = tools::helpOrUnknownOption(argc, argv, "usage: dos_reference [--ega] DIR value...", {"--ega"});
        end >= 0)
        return end;
    const bool ega = argc > 1 && std::string(argv[1]) == "--ega";
    if (ega) {
        --argc;
        ++argv;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: dos_reference [--ega] DIR value...\n");
        return 2;
    }
    const std::string dir = argv[1];
    pc::Machine machine(ega ? pc::Adapter::EGA : pc::Adapter::VGA);
    pc::MachineScope scope(machine);
    probe::startDrawing();

    char text[160];
    probe::tableChecksums(text);
    if (!save(dir + "/TABLES.TXT", text, std::string(text).size())) return 1;

    static uint8_t plane[pageSize];
    for (int i = 2; i < argc; ++i) {
        probe::drawFrameAt(int32_t(std::strtoll(argv[i], nullptr, 10)));
        const std::string path = dir + "/F" + std::string(argv[i]).substr(0, 7) + ".BIN";
        for (int p = 0; p < 4; ++p) {
            probe::readBackPlane(p, plane);
            if (!save(path, plane, pageSize, p > 0)) return 1;
        }
    }
    return 0;
}

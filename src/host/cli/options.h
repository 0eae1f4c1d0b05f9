// The host's command line. Host options are long only (--name, --name=value or
// --name value, where the value is never the next option), and -h is --help; every
// other argument, including "-1", belongs to the demo and is handed to it in order.
// "--" ends the host's options: everything after it is the demo's, even when it starts
// with "--".
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/cli/option_table.h"

namespace host {

// Displayed frames of a headless run that names no --frames: ten seconds of the demo.
inline constexpr int64_t defaultHeadlessFrames = 700;
// The run that stands in for the window when there is no display: five seconds.
inline constexpr int64_t fallbackFrames = 350;

struct ParseResult {
    CommandLine line;
    std::string error; // empty when the command line is good
    bool ok() const { return error.empty(); }
};

// args are the arguments after the program's name.
ParseResult parseOptions(const std::vector<std::string>& args);

// One more option, as if it came at the end of the command line (the captures of the
// headless run that stands in for a window); an error line, or "".
std::string applyOption(CommandLine& line, std::string_view name, const std::string& value);

// Every row: the run's own and every output's, in the order --help shows them within
// its sections.
std::span<const OptionRow* const> optionTable();

std::string usageText();
std::string versionText();

// The sections of --help, each with its title, in their order (the manual's too).
struct OptionSection {
    OptionGroup group;
    const char* title;
};
std::span<const OptionSection> optionSections();
// What the exit status says, the words after "Exit status: ", lines ended by '\n'.
std::string exitStatusText();

// The options that ask for this run, each value spelled one way, the demo's arguments
// after "--": parsed again, they give the same run.
std::vector<std::string> describeCommandLine(const CommandLine& line);

} // namespace host

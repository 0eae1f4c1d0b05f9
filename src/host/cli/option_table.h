// The command line's one table: every option is a row, and the parser and --help are
// both made from the rows. Each output declares its rows beside itself
// (src/host/outputs/*_output.cpp, listed in outputs/outputs.h); the run's own rows are
// in cli/options.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/run/setup.h"

namespace host {

inline constexpr int maxScale = 16;
inline constexpr int maxFps = 240;

enum class OptionKind { Flag, Value };
// The sections of --help, in the order it shows them.
enum class OptionGroup { Window, Headless, Both, Views };

struct CommandLine;

struct OptionRow {
    const char* name; // after its "--"
    OptionKind kind;
    const char* value; // the value as --help shows it ("FILE.png", "N"); "" for a flag
    // The extensions of the file the value names (".png", ".gif .mp4 .mkv"), or null
    // when it names none. A name with another extension is refused; one with none (a
    // device, a plain name) is taken as it is.
    const char* file;
    OptionGroup group;
    // --help's words; a line "FORM\tWORDS" shows another form of the value.
    const char* help;
    // Takes the option into the command line; an error line, or "".
    std::string (*apply)(CommandLine& line, const std::string& value);
    // Once every option is read, for an option that was given: what it needs of the
    // others, as an error line ("" when that is there).
    std::string (*needs)(const CommandLine& line) = nullptr;
};

// What the options make: the run, and what the process itself is asked for.
struct CommandLine {
    RunSetup setup;
    bool help = false, version = false;
    bool stats = false;       // print the run's figures at its end
    bool quiet = false;       // no progress on the terminal, no summary of the files written
    bool framesGiven = false; // --frames was given

    // An output's request, made at the first of its options.
    template <class Request> Request& request() {
        if (Request* r = find<Request>()) return *r;
        auto made = std::make_shared<Request>();
        Request& r = *made;
        setup.outputs.push_back(std::move(made));
        return r;
    }
    template <class Request> Request* find() {
        for (const auto& r : setup.outputs)
            if (auto* p = dynamic_cast<Request*>(r.get())) return p;
        return nullptr;
    }
    template <class Request> const Request* find() const { return const_cast<CommandLine*>(this)->find<Request>(); }
    // The file an output writes under this option ("--pages"); "" when none does.
    std::string file(std::string_view option) const;
    bool names(std::string_view option) const { return !file(option).empty(); }
};

// A whole decimal number in [lo, hi], nothing before or after it.
bool parseCount(const std::string& s, int64_t lo, int64_t hi, int64_t& out);
// "--scale needs a whole number from 1 to 16 (got \"0\")"
std::string needsValue(std::string_view option, std::string_view what, const std::string& value);
// A displayed frame's number, 0 or more, as the study views' options take it: "", with
// the number in out, or the line saying what the option needs (out untouched).
std::string parseFrameNumber(std::string_view option, const std::string& value, int64_t& out);
// The extension of a file's name, lower case, with its dot; "" when it has none.
std::string extensionOf(const std::string& path);

} // namespace host

#include "host/cli/options.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <limits>

#include "host/outputs/outputs.h"

#ifndef EGATORUS_VERSION
#define EGATORUS_VERSION "0"
#endif

namespace host {

bool parseCount(const std::string& s, int64_t lo, int64_t hi, int64_t& out) {
    int64_t v = 0;
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, v);
    if (ec != std::errc() || p != end || s.empty() || v < lo || v > hi) return false;
    out = v;
    return true;
}

std::string needsValue(std::string_view option, std::string_view what, const std::string& value) {
    return std::string(option) + " needs " + std::string(what) + " (got \"" + value + "\")";
}

std::string parseFrameNumber(std::string_view option, const std::string& value, int64_t& out) {
    // One below the largest: the run shows frames up to it, so their count is one more.
    if (!parseCount(value, 0, std::numeric_limits<int64_t>::max() - 1, out))
        return needsValue(option, "a displayed frame's number, 0 or more", value);
    return "";
}

std::string extensionOf(const std::string& path) {
    std::string e = std::filesystem::path(path).extension().string();
    for (char& c : e) c = char(std::tolower(static_cast<unsigned char>(c)));
    return e;
}

std::string CommandLine::file(std::string_view option) const {
    for (const auto& r : setup.outputs)
        for (const OutputRequest::File& f : r->files())
            if (f.option == option && !f.path.empty()) return f.path;
    return "";
}

namespace {

// The installed program's data, from the folder that holds the program: the song it
// comes with is there (share/egatorus beside bin/ unless the build says otherwise).
#ifndef EGATORUS_DATA_FROM_PROGRAM
#define EGATORUS_DATA_FROM_PROGRAM "../share/egatorus"
#endif

// The song a --music name means: the file by that name when there is one, or a name
// without a folder that is not in the current folder is the installed program's own
// song of that name, when it has one; otherwise the name as it is, for the run to say
// it cannot be opened.
std::string songFile(const std::string& name) {
    std::error_code ec;
    if (name.find('/') != std::string::npos || std::filesystem::exists(name, ec)) return name;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return name;
    const std::filesystem::path installed = self.parent_path() / EGATORUS_DATA_FROM_PROGRAM / name;
    return std::filesystem::is_regular_file(installed, ec) ? installed.lexically_normal().string() : name;
}

using Line = CommandLine;
using Value = const std::string&;

// The run's own rows: the machine, the program, how the run goes; then the process's.
const OptionRow runRows[] = {
    {"headless", OptionKind::Flag, "", nullptr, OptionGroup::Headless, "no window, as fast as the host can",
     [](Line& c, Value) -> std::string {
         c.setup.headless = true;
         return "";
     }},
    {"realtime", OptionKind::Flag, "", nullptr, OptionGroup::Headless, "headless, paced against the host's clock",
     [](Line& c, Value) -> std::string {
         c.setup.realtime = true;
         return "";
     }},
    {"frames", OptionKind::Value, "N", nullptr, OptionGroup::Headless,
     "end after N displayed frames (headless default: 700)",
     [](Line& c, Value v) -> std::string {
         int64_t n = 0;
         if (!parseCount(v, 1, std::numeric_limits<int64_t>::max(), n))
             return needsValue("--frames", "a whole number of frames, 1 or more", v);
         c.setup.frames = n;
         c.framesGiven = true;
         return "";
     }},
    {"ega", OptionKind::Flag, "", nullptr, OptionGroup::Both, "an EGA (59.92 Hz) instead of a VGA (70.09 Hz)",
     [](Line& c, Value) -> std::string {
         c.setup.adapter = pc::Adapter::EGA;
         return "";
     }},
    {"ega-colours", OptionKind::Value, "16|64", nullptr, OptionGroup::Both,
     "the EGA's colours: 16, RGBI as its 200-line monitor\nshows this mode (default), or 64, the six bits as "
     "a\n350-line monitor reads them",
     [](Line& c, Value v) -> std::string {
         if (v != "16" && v != "64") return needsValue("--ega-colours", "16 or 64", v);
         c.setup.egaColours64 = v == "64";
         return "";
     },
     [](const Line& c) -> std::string {
         return c.setup.adapter == pc::Adapter::EGA ? "" : "--ega-colours is the EGA's, and needs --ega";
     }},
    {"reference-beam", OptionKind::Flag, "", nullptr, OptionGroup::Both,
     "scan out with the adapter's plain reference model\n(slower; the same frames, for debugging)",
     [](Line& c, Value) -> std::string {
         c.setup.beam = pc::Beam::Reference;
         return "";
     }},
    {"no-fm", OptionKind::Flag, "", nullptr, OptionGroup::Both, "a machine without the AdLib card",
     [](Line& c, Value) -> std::string {
         c.setup.fm = false;
         return "";
     }},
    {"music", OptionKind::Value, "FILE", nullptr, OptionGroup::Both,
     "play a song (EdLib packed, version 4) with the demo,\nthrough the audio device in a window; a name alone\n"
     "not in this folder (egatorus.d00) is taken from\nbeside the installed program",
     [](Line& c, Value v) -> std::string {
         if (v.empty()) return "--music needs a file name";
         c.setup.song = songFile(v);
         return "";
     }},
    {"subsong", OptionKind::Value, "N", nullptr, OptionGroup::Both, "the song's subsong to play, from 0 (default 0)",
     [](Line& c, Value v) -> std::string {
         int64_t n = 0;
         if (!parseCount(v, 0, 255, n)) return needsValue("--subsong", "a subsong number from 0 to 255", v);
         c.setup.subsong = int(n);
         return "";
     }},
};

const OptionRow processRows[] = {
    {"quiet", OptionKind::Flag, "", nullptr, OptionGroup::Both,
     "no progress line on a terminal and no line for each file\nwritten; errors only",
     [](Line& c, Value) -> std::string {
         c.quiet = true;
         return "";
     }},
    {"stats", OptionKind::Flag, "", nullptr, OptionGroup::Both, "print frame counts, flips and rates on exit",
     [](Line& c, Value) -> std::string {
         c.stats = true;
         return "";
     }},
    {"help", OptionKind::Flag, "", nullptr, OptionGroup::Both, "this text",
     [](Line& c, Value) -> std::string {
         c.help = true;
         return "";
     }},
    {"version", OptionKind::Flag, "", nullptr, OptionGroup::Both, "the program's name and version",
     [](Line& c, Value) -> std::string {
         c.version = true;
         return "";
     }},
};

const OptionRow* findRow(std::string_view name) {
    for (const OptionRow* r : optionTable())
        if (name == r->name) return r;
    return nullptr;
}

// "gif, mp4 or mkv" from ".gif .mp4 .mkv", each word made by `word`.
template <class Word> std::string listOf(const std::vector<std::string>& extensions, Word word) {
    std::string out;
    for (size_t i = 0; i < extensions.size(); ++i)
        out += (i == 0 ? "" : i + 1 == extensions.size() ? " or " : ", ") + word(extensions[i]);
    return out;
}

// The formats written front to back as they come, which standard output can take ("-"
// is the first format of its option, so a Matroska file goes there by a name of its own,
// such as a pipe's).
constexpr std::string_view streamedFormats[] = {".gif", ".mkv", ".wav"};

// Something that is there and is no plain file: a device (/dev/null, a terminal), a
// pipe, a descriptor's name (/dev/stdout, /dev/fd/N), whatever it stands for.
bool namesADevice(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    return !S_ISREG(st.st_mode) || path.rfind("/dev/", 0) == 0 || path.rfind("/proc/", 0) == 0;
}

// A name whose extension says another format is refused. "-" is standard output, in the
// option's first format when that one streams. A name without an extension takes the
// first format where that is the only one, or where the name is a device; an option of
// several formats refuses a plain file's name, which would not say which.
std::string checkFormat(const OptionRow& row, const std::string& path) {
    std::vector<std::string> extensions;
    for (std::string_view rest = row.file; !rest.empty();) {
        const size_t space = rest.find(' ');
        extensions.emplace_back(rest.substr(0, space));
        rest = space == std::string_view::npos ? "" : rest.substr(space + 1);
    }
    const std::string option = "--" + std::string(row.name);
    const auto bare = [](const std::string& x) { return x.substr(1); };
    const auto named = [](const std::string& x) { return "*" + x; };
    if (path == "-") {
        const std::string& format = extensions.front();
        if (std::find(std::begin(streamedFormats), std::end(streamedFormats), format) != std::end(streamedFormats))
            return "";
        return option + " - : a " + bare(format) +
               " file is not written to standard output (a gif or a wav is); name the file " +
               listOf(extensions, named);
    }
    const std::string e = extensionOf(path);
    if (std::find(extensions.begin(), extensions.end(), e) != extensions.end()) return "";
    if (e.empty() && (extensions.size() == 1 || namesADevice(path))) return "";
    return option + " writes " + listOf(extensions, bare) + (e.empty() ? "" : ", not " + bare(e)) + ": name the file " +
           listOf(extensions, named) + " (got \"" + path + "\")";
}

// The same file, however it is spelled: by its place on disk when it exists, else by
// its path made absolute and plain.
bool sameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    if (std::filesystem::equivalent(a, b, ec)) return true;
    const auto plain = [](const std::string& p) {
        std::error_code e;
        return std::filesystem::weakly_canonical(std::filesystem::absolute(p, e), e).lexically_normal();
    };
    return plain(a) == plain(b);
}

// What holds once every option is read: what each option needs of the others, one file
// for one output, the files' formats, each output's own checks; then what follows from
// it all (the window of a run that is not headless, the length of a headless one).
std::string complete(CommandLine& c, const std::vector<const OptionRow*>& given) {
    for (const OptionRow* row : optionTable())
        if (row->needs && std::find(given.begin(), given.end(), row) != given.end())
            if (std::string e = row->needs(c); !e.empty()) return e;
    std::vector<OutputRequest::File> files;
    for (const auto& r : c.setup.outputs)
        for (OutputRequest::File& f : r->files())
            if (!f.path.empty()) files.push_back(std::move(f));
    for (size_t i = 0; i < files.size(); ++i)
        for (size_t j = i + 1; j < files.size(); ++j)
            if (sameFile(files[i].path, files[j].path))
                return std::string(files[i].option) + " and " + files[j].option + " name the same file (\"" +
                       files[i].path + "\"): one file, one output";
    // Standard output takes one output's bytes: a file named "-", or the frame hashes.
    for (const OutputRequest::File& f : files)
        for (const auto& r : c.setup.outputs)
            if (f.path == "-" && std::string_view(r->name()) == "frame hashes")
                return std::string(f.option) + " - and --frame-hashes would both write standard output: one of them";
    for (const OutputRequest::File& f : files)
        if (const OptionRow* row = findRow(std::string_view(f.option).substr(2)); row && row->file)
            if (std::string e = checkFormat(*row, f.path); !e.empty()) return e;
    RunSetup& s = c.setup;
    if (s.realtime) s.headless = true; // --realtime alone means headless, paced
    for (const auto& r : s.outputs)
        if (std::string e = r->check(s); !e.empty()) return e;
    for (const OutputOptions* o : everyOutput)
        if (o->complete) o->complete(c);
    if (s.headless && !s.realtime && !c.framesGiven) {
        // Long enough to reach the frames the study views show.
        s.frames = defaultHeadlessFrames;
        for (const auto& r : s.outputs) s.frames = std::max(s.frames, r->lastFrame(s) + 1);
    }
    return "";
}

} // namespace

std::span<const OptionRow* const> optionTable() {
    static const std::vector<const OptionRow*> table = [] {
        std::vector<const OptionRow*> t;
        for (const OptionRow& r : runRows) t.push_back(&r);
        for (const OutputOptions* o : everyOutput)
            for (const OptionRow& r : o->rows) t.push_back(&r);
        for (const OptionRow& r : processRows) t.push_back(&r);
        return t;
    }();
    return table;
}

std::string applyOption(CommandLine& line, std::string_view name, const std::string& value) {
    const OptionRow* row = findRow(name);
    return row ? row->apply(line, value) : "unknown option --" + std::string(name);
}

ParseResult parseOptions(const std::vector<std::string>& args) {
    ParseResult r;
    CommandLine& c = r.line;
    std::vector<const OptionRow*> given;
    bool hostOptions = true;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (hostOptions && a == "-h") {
            c.help = true;
            return r;
        }
        if (!hostOptions || a.size() < 3 || a.compare(0, 2, "--") != 0) {
            // "--" alone ends the host's options; it is not passed on.
            if (hostOptions && a == "--")
                hostOptions = false;
            else
                c.setup.args.push_back(a);
            continue;
        }
        std::string name = a.substr(2), value;
        bool inlineValue = false;
        if (auto eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
            inlineValue = true;
        }
        const OptionRow* row = findRow(name);
        if (!row) {
            r.error = "unknown option --" + name + " (put demo arguments that start with -- after --)";
            return r;
        }
        if (row->kind == OptionKind::Flag && inlineValue) {
            r.error = "--" + name + " takes no value";
            return r;
        }
        if (row->kind == OptionKind::Value && !inlineValue) {
            if (i + 1 == args.size()) {
                r.error = "--" + name + " needs a value";
                return r;
            }
            // The next option is never taken for a value: "--screenshot --stats" lacks
            // its file's name. A value that starts with "--" is written --name=VALUE.
            if (args[i + 1].size() >= 2 && args[i + 1].compare(0, 2, "--") == 0) {
                r.error = "--" + name + " needs a value, and \"" + args[i + 1] +
                          "\" is an option (for a value that starts with --, write --" + name + "=VALUE)";
                return r;
            }
            value = args[++i];
        }
        if (row->file && value.empty()) {
            r.error = "--" + name + " needs a file name";
            return r;
        }
        if (std::string e = row->apply(c, value); !e.empty()) {
            r.error = e;
            return r;
        }
        given.push_back(row);
        if (c.help || c.version) return r; // what follows does not matter then
    }
    r.error = complete(c, given);
    return r;
}

std::string usageText() {
    std::string u = "usage: egatorus [options] [--] [delayTime bottomTime]\n"
                    "\n"
                    "Runs the demo on an emulated PC with a VGA (or an EGA). Any key ends it, but\n"
                    "the window's own keys, held with Right Ctrl (below).\n"
                    "Arguments that are not options below, and everything after --, go to the demo.\n"
                    "-h is --help. A FILE of - is standard output, for a GIF or a WAV.\n";
    constexpr size_t column = 25; // where the words start
    for (const OptionSection& section : optionSections()) {
        u += std::string("\n") + section.title + ":\n";
        for (const OptionRow* row : optionTable()) {
            if (row->group != section.group) continue;
            const std::string name = std::string("  --") + row->name + (*row->value ? " " : "");
            std::string left = name + row->value;
            for (std::string_view help = row->help; !help.empty();) {
                const size_t end = help.find('\n');
                std::string_view line = help.substr(0, end);
                help = end == std::string_view::npos ? "" : help.substr(end + 1);
                // Another form of the value, under the first.
                if (const size_t tab = line.find('\t'); tab != std::string_view::npos) {
                    left = std::string(name.size(), ' ') + std::string(line.substr(0, tab));
                    line = line.substr(tab + 1);
                }
                if (left.size() + 1 >= column)
                    u += left + "\n" + std::string(column, ' ');
                else
                    u += left + std::string(column - left.size(), ' ');
                u += std::string(line) + "\n";
                left.clear();
            }
        }
    }
    u += std::string("\n") + windowKeysHelp;
    return u + "\nExit status: " + exitStatusText();
}

std::span<const OptionSection> optionSections() {
    static const OptionSection sections[] = {{OptionGroup::Window, "Window"},
                                             {OptionGroup::Headless, "Headless"},
                                             {OptionGroup::Both, "Both"},
                                             {OptionGroup::Views, "Seeing where the time goes"}};
    return sections;
}

std::string exitStatusText() {
    return "the demo's own (0); 1 when the host fails, 2 for a bad command line,\n"
           "3 when the demo's stack overflowed, 4 when it did not end after its key or did not\n"
           "show its --frames in their time; 128 + N when signal N ended the run (INT, TERM,\n"
           "HUP; PIPE when standard output's reader left), its files finished.\n";
}

std::string versionText() { return std::string("egatorus ") + EGATORUS_VERSION + "\n"; }

std::vector<std::string> describeCommandLine(const CommandLine& c) {
    const RunSetup& s = c.setup;
    std::vector<std::string> a;
    if (s.headless) a.push_back(s.realtime ? "--realtime" : "--headless");
    if (s.frames != unlimited) a.insert(a.end(), {"--frames", std::to_string(s.frames)});
    if (s.adapter == pc::Adapter::EGA) a.push_back("--ega");
    if (s.egaColours64) a.insert(a.end(), {"--ega-colours", "64"});
    if (s.beam == pc::Beam::Reference) a.push_back("--reference-beam");
    if (!s.fm) a.push_back("--no-fm");
    if (!s.aspect) a.push_back("--no-aspect");
    if (s.crt) a.push_back("--crt");
    if (!s.song.empty()) a.insert(a.end(), {"--music", s.song});
    if (s.subsong != 0) a.insert(a.end(), {"--subsong", std::to_string(s.subsong)});
    if (s.studyFrame != defaultStudyFrame) a.insert(a.end(), {"--timeline-frame", std::to_string(s.studyFrame)});
    for (const auto& r : s.outputs) r->describe(a);
    if (c.stats) a.push_back("--stats");
    if (c.quiet) a.push_back("--quiet");
    // A value that starts with "--" is joined to its option, which would not take it apart.
    for (size_t i = 0; i + 1 < a.size(); ++i)
        if (const OptionRow* row = a[i].size() > 2 ? findRow(std::string_view(a[i]).substr(2)) : nullptr;
            row && row->kind == OptionKind::Value) {
            if (a[i + 1].compare(0, 2, "--") == 0) {
                a[i] += "=" + a[i + 1];
                a.erase(a.begin() + long(i) + 1);
            } else {
                ++i;
            }
        }
    if (!s.args.empty()) {
        a.push_back("--");
        a.insert(a.end(), s.args.begin(), s.args.end());
    }
    return a;
}

} // namespace host

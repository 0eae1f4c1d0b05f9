// libFuzzer over the host's command line: the bytes are the arguments, one a line, and
// go through the option parser; a command line it takes runs headless for a few frames
// with the demo's own arguments, adapter, beam and music as it names them. Files are
// neither written nor read beyond the tree's own song: the outputs that write files and
// the window are dropped, and a named song is replaced by the demo's. Whatever the line
// says, the parse ends in a run or one error line, the run's description asks for the
// same run again, and the run ends in an exit, a stopped demo or a host error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "app/program.h"
#include "host/cli/options.h"
#include "host/run/runner.h"

namespace {
constexpr size_t maxArgs = 48;
constexpr int64_t maxFrames = 4;
// Machine time the demo has after its key: enough to reach its key check at every
// count that lets it run, short enough that a demo that never ends costs a moment.
constexpr uint64_t keyGrace = 3 * pc::masterClockHz;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] != '\n')
            args.back() += char(data[i]);
        else if (args.size() < maxArgs)
            args.emplace_back();
        else
            break;
    }
    if (size == 0) args.clear();
    host::ParseResult p = host::parseOptions(args);
    if (!p.ok()) {
        if (p.error.find('\n') != std::string::npos) std::abort(); // one line, always
        return 0;
    }
    const host::CommandLine& c = p.line;
    if (c.help || c.version) return 0;
    const std::vector<std::string> described = host::describeCommandLine(c);
    host::ParseResult again = host::parseOptions(described);
    if (!again.ok() || host::describeCommandLine(again.line) != described) std::abort();

    // The run the line asks for, without its files, its window, its pacing and its song's path.
    host::RunSetup s = c.setup;
    s.program = app::program();
    s.frames = s.frames == host::unlimited || s.frames > maxFrames ? maxFrames : s.frames;
    s.realtime = false;
    std::erase_if(s.outputs, [](const auto& r) { return !r->files().empty() || std::string(r->name()) == "window"; });
    s.keyGrace = keyGrace;
    std::ostringstream hashes;
    s.out = &hashes;
    if (!s.song.empty()) s.song = EGATORUS_SOURCE_DIR "/assets/music/egatorus.d00";
    host::RunResult r = host::runProgram(s);
    if (r.status.end == pc::RunEnd::Exited && r.error.empty() && r.stats.displayed > uint64_t(s.frames))
        std::abort(); // never more displayed frames than asked for
    return 0;
}

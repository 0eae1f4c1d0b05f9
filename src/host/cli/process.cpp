#include "host/cli/process.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "host/cli/options.h"
#include "host/run/progress.h"
#include "host/run/runner.h"

namespace host {

namespace {

int hostError(const std::string& line, int status = 1) {
    std::fprintf(stderr, "egatorus: %s\n", line.c_str());
    return status;
}

constexpr int stackOverflowStatus = 3;
constexpr int noEndStatus = 4;

// Whatever went to standard output must have arrived: a full disk or a closed pipe is
// an error of the run, not a silent loss.
bool standardOutputWritten() {
    std::cout.flush();
    return std::cout && std::fflush(stdout) == 0 && !std::ferror(stdout);
}

// A reader that left (`| head -1`) took what it wanted: the status of SIGPIPE, which the
// host ignores, and no word.
int standardOutputError() {
    if (errno == EPIPE) return 128 + SIGPIPE;
    return hostError(std::string("standard output: ") + std::strerror(errno ? errno : EIO));
}

// "delayTime 5200 and bottomTime 10400": the counts the program runs with, as it reads
// them from its arguments.
std::string countsOf(const RunSetup& s) {
    std::string text;
    const std::vector<ProgramCount> counts = s.program.counts ? s.program.counts(s.args) : std::vector<ProgramCount>{};
    for (size_t i = 0; i < counts.size(); ++i)
        text += (i == 0                   ? ""
                 : i + 1 == counts.size() ? " and "
                                          : ", ") +
                counts[i].name + " " + std::to_string(counts[i].value);
    return text;
}

std::string stoppedWhy(const RunSetup& s, const pc::RunStatus& status) {
    if (status.end == pc::RunEnd::FramesNotShown)
        return "the demo showed " + std::to_string(status.graphicsFrames) + " of its " + std::to_string(s.frames) +
               " frames in a graphics mode within their machine time and " +
               std::to_string(s.keyGrace / pc::masterClockHz) + " s more; stopped";
    if (status.end == pc::RunEnd::NoEnd)
        return "the demo did not end within " + std::to_string(s.keyGrace / pc::masterClockHz) +
               " s of machine time after its key; stopped";
    const std::string what =
        status.vector == 8 ? "timer interrupts" : "interrupts of vector " + std::to_string(status.vector);
    std::string line = "the demo's stack overflowed: " + what + " nested " + std::to_string(status.depth) + " deep";
    if (status.vector == 8 && !countsOf(s).empty()) line += "; " + countsOf(s) + " are shorter than the handler";
    return line;
}

int finish(const CommandLine& c, const RunResult& r) {
    const bool written = standardOutputWritten();
    if (c.stats) std::fputs(formatStats(r.stats).c_str(), stderr);
    if (r.status.end == pc::RunEnd::StackOverflow) return hostError(stoppedWhy(c.setup, r.status), stackOverflowStatus);
    if (r.status.end == pc::RunEnd::NoEnd || r.status.end == pc::RunEnd::FramesNotShown)
        return hostError(stoppedWhy(c.setup, r.status), noEndStatus);
    if (!r.error.empty()) return hostError(r.error);
    // Ended by a signal, its files finished: the status says which, as the shell says
    // it of a process the signal killed. A reader gone is SIGPIPE's, with no word.
    if (stopSignalled) return 128 + stopSignalled;
    if (!written) return standardOutputError();
    if (!c.quiet)
        for (const Stats::Written& w : r.stats.written)
            std::fprintf(stderr, "egatorus: %s\n", formatWritten(w).c_str());
    return r.exitCode;
}

int runFallback(CommandLine c, const std::string& why);

bool taken(const std::string& name) {
    struct stat st {};
    return ::lstat(name.c_str(), &st) == 0;
}

int run(const CommandLine& c) {
    Runner runner(c.setup);
    // The progress line, unless the frame hashes go to that terminal too, line by line.
    const bool hashesShown = ::isatty(STDOUT_FILENO) == 1 &&
                             std::any_of(c.setup.outputs.begin(), c.setup.outputs.end(),
                                         [](const auto& r) { return std::string(r->name()) == "frame hashes"; });
    if (c.setup.headless && !c.quiet && !hashesShown) runner.add(makeProgress(STDERR_FILENO));
    std::string error;
    bool unavailable = false;
    if (!runner.prepare(&error, &unavailable)) return unavailable ? runFallback(c, error) : hostError(error);
    return finish(c, runner.run());
}

// No display: a short run that leaves a GIF and a PNG to look at instead, or only the
// outputs asked for when any was.
int runFallback(CommandLine c, const std::string& why) {
    RunSetup& s = c.setup;
    std::erase_if(s.outputs, [](const auto& r) { return std::string(r->name()) == "window"; });
    s.headless = true;
    if (!c.names("--record") && !c.names("--screenshot")) {
        // Names of our own choosing, so never over a file that is there: the first pair
        // that is free, and should one appear meanwhile, it stays and the run fails.
        std::string stem = "egatorus";
        for (int n = 1; taken(stem + ".gif") || taken(stem + ".png"); ++n) stem = "egatorus-" + std::to_string(n);
        applyOption(c, "record", stem + ".gif");
        applyOption(c, "screenshot", stem + ".png");
        s.capturesKeepExisting = true;
    }
    if (!c.framesGiven) s.frames = fallbackFrames;
    std::fprintf(stderr, "egatorus: no display (%s); running headless for %lld frames instead\n", why.c_str(),
                 (long long)s.frames);
    return run(c); // its last words name the files written
}

} // namespace

int runProcess(const HostedProgram& program, int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    ParseResult p = parseOptions(args);
    if (!p.ok()) return hostError(p.error + "; see egatorus --help", 2);
    CommandLine& c = p.line;
    if (c.help || c.version) {
        std::fputs((c.help ? usageText() : versionText()).c_str(), stdout);
        return standardOutputWritten() ? 0 : standardOutputError();
    }
    c.setup.program = program;
    c.setup.note = [](const std::string& line) { std::fprintf(stderr, "egatorus: %s\n", line.c_str()); };
    // A song that cannot play is refused before the run: a run without it would end
    // "well", its files silent.
    if (!c.setup.song.empty() && program.songProblem)
        if (const std::string why = program.songProblem(c.setup.song, c.setup.subsong); !why.empty())
            return hostError("--music " + why, 2);
    if (program.argumentsNote)
        if (const std::string note = program.argumentsNote(c.setup.args); !note.empty()) c.setup.note(note);
    installStopSignals();
    return run(c);
}

} // namespace host

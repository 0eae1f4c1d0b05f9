// A small program for the host's tests: a few text-mode frames, then mode 0x0D with a
// picture that changes every frame and, when asked, a page flip every frame, until a
// key; then text mode again for a few frames. It keeps its arguments for the test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/outputs/hash.h"
#include "host/run/runner.h"
#include "pc/machine.h"

namespace host_test {

inline std::vector<std::string> seenArgs;

// Waits for the start of the next vertical retrace.
void nextRetrace();

// argv[1] == "flip": flip the shown page every frame. Returns 3 (an exit code that is
// not 0, so that the runner's passing on of it shows).
int barProgram(int argc, char** argv);

// Every finished frame of a plain run of a program on a machine (no runner): whether
// it was a graphics frame, and its hash. A key is pressed after `graphicsFrames`
// graphics frames, as the runner does.
struct SeenFrame {
    bool graphics;
    uint64_t hash;
};
std::vector<SeenFrame> plainRun(pc::Program program, const std::vector<std::string>& args, int graphicsFrames);

// A headless run as the command line describes it (args after --headless), of a
// program given as the host runs one; the parse must succeed.
host::RunSetup setupOf(std::vector<std::string> args, const host::HostedProgram& program = {barProgram});
// The demo, as the executable runs it.
const host::HostedProgram& theDemo();
// Prepares and runs a setup with more outputs beside its own.
host::RunResult runWith(const host::RunSetup& setup, std::vector<std::unique_ptr<host::Output>> more);
host::RunResult runWith(const host::RunSetup& setup, std::unique_ptr<host::Output> more);

// A temporary folder, removed with everything in it at the end of the scope.
struct TempDir {
    TempDir();
    ~TempDir();
    std::string path;
    std::string file(const std::string& name) const { return path + "/" + name; }
};

std::string slurp(const std::string& path); // a file's bytes; empty when it cannot be read

// A PNG's pixels as 0x00RRGGBB; 0 x 0 when it cannot be read.
struct Png {
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;
};
Png readPng(const std::string& path);
// The egatorus program next to the running test program in the build folder; "" when it is not built.
std::string egatorusProgram();

} // namespace host_test

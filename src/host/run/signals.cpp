// SIGINT, SIGTERM and SIGHUP: the first asks the program to shut down (the runner presses
// its key), and the process then exits with 128 + its number, as one killed by it would
// be seen; one that comes again later ends the process at once (the program may be
// stuck), one that comes with it, as `timeout` sends it to the child and then to the
// whole group, does not. SIGPIPE is ignored: a write to a pipe that lost its reader
// fails with EPIPE instead, and the output that made it says the reader is gone.
#include <time.h>

#include <csignal>
#include <cstdint>
#include <cstring>

#include "host/run/runner.h"

namespace host {

volatile std::sig_atomic_t stopSignalled = 0;

namespace {

int64_t monotonicMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

volatile std::sig_atomic_t firstSignalMs = 0; // wraps after 24 days; only differences count

void onStopSignal(int sig) {
    const auto now = std::sig_atomic_t(monotonicMs());
    if (!stopSignalled) {
        stopSignalled = sig;
        firstSignalMs = now;
        return;
    }
    if (uint32_t(now) - uint32_t(firstSignalMs) >= 500) {
        signal(sig, SIG_DFL);
        raise(sig);
    }
}

} // namespace

void installStopSignals() {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = onStopSignal;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

void readerGone() {
    if (!stopSignalled) stopSignalled = SIGPIPE;
}

} // namespace host

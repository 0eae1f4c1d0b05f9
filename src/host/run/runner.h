// The runner: one machine, one run of a program on it, and the outputs that consume
// what comes out, each driven the same way (host/run/output.h). It numbers the
// displayed frames, composes the picture once for all of them, hands every sound block
// through its one sink to every output that takes sound, paces the machine when asked
// and counts the run's figures.
//
// "Displayed frames" are the frames the adapter finished while in a graphics mode,
// numbered from 0 at the first of them. The text-mode frames before the program's mode
// set and after its shut-down are not displayed frames: no output is handed them.
//
// Headless, the machine runs on its virtual clock as fast as the host can; every run
// of the same setup gives the same frames. Paced (the window, the page, or --realtime),
// the same clock is held back to the host's.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "host/run/control.h"
#include "host/run/output.h"
#include "host/run/pacer.h"
#include "host/run/setup.h"
#include "host/run/stats.h"
#include "host/views/study.h"
#include "pc/pc.h"

namespace host {

using pc::escapeKey;

// SIGINT, SIGTERM and SIGHUP set this to their number; the runner then presses a key, so
// the program leaves through its own shut-down, and the process exits with 128 + it. The
// same signal again, half a second or more later, ends the process at once. SIGPIPE is
// ignored, and an output whose reader is gone says so with readerGone(): the run ends as
// if SIGPIPE had come, and its other files are finished.
extern volatile std::sig_atomic_t stopSignalled;
void installStopSignals();
void readerGone();

struct RunResult {
    int exitCode = 0;     // the program's
    pc::RunStatus status; // how the program ended: by itself, or stopped by the machine
    std::string error;    // the host's own failure (an output that could not be written)
    Stats stats;
    // The outputs are written (and in place) only when this holds.
    bool ok() const { return error.empty() && status.end == pc::RunEnd::Exited; }
};

class Runner final : public RunControl {
  public:
    // Makes an output of every request of the setup.
    explicit Runner(RunSetup setup);
    ~Runner();

    // One more output, beside those the setup asks for (the page, a test's), before prepare.
    void add(std::unique_ptr<Output> output);

    // Prepares every output in order, so that a bad path fails before the run; on a
    // failure every output is discarded again, and *unavailable says whether the one
    // that failed only found no such thing on this host (no display for a window).
    bool prepare(std::string* error, bool* unavailable = nullptr);
    RunResult run();

    void pressKey(uint16_t key) override;
    void requestStop() override;
    bool stopRequested() const override { return stopRequested_; }
    void setPaced(bool paced) override;
    void heldUntilNow() override;
    bool showRasterBars(bool shown) override;
    bool rasterBarsShown() const override { return rasterBars_; }

    uint64_t displayed() const { return stats_.displayed; }
    pc::Pc& pc() { return *pc_; }

  private:
    struct Slot {
        std::unique_ptr<Output> output;
        Needs needs;
        bool failed = false; // handed nothing more
    };
    void onFrame(const pc::Frame& f);
    void displayed(const pc::Frame& f);
    void fail(const std::string& error);
    void fail(Slot& slot, const std::string& error);
    void finishOutputs(bool programEnded);
    void studyAsNeeded();

    RunSetup setup_;
    std::vector<Slot> slots_;
    bool prepared_ = false;
    bool pictured_ = false; // an output takes the picture: compose it
    bool paced_ = false;
    bool live_ = false; // an output shows the frames as they come: each waits for its time
    std::unique_ptr<pc::Pc> pc_;
    pc::TimingFacts timing_{};
    RealtimePacer pacer_;
    // The study views' reading of the bus, frame by frame, when an output takes it.
    std::unique_ptr<Study> busStudy_;
    FrameStudy study_;        // the frame being handed over
    bool studied_ = false;    // study_ is the frame's being handed over, not an earlier one's
    bool rasterBars_ = false; // an output draws them
    std::deque<uint16_t> keys_;
    bool stopRequested_ = false;
    bool limitReached_ = false;
    std::string error_;

    Stats stats_;
    uint16_t lastStart_ = 0;
    ShowClock shown_; // the displayed frames, on the host's clock
};

// Prepares and runs in one call.
RunResult runProgram(const RunSetup& setup);

} // namespace host

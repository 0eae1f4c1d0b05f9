// The runner: one machine, one run of a program's main on it, and what the host does
// with the frames that come out (count, hash, record, keep the last, present).
//
// "Displayed frames" are the frames the adapter finished while in a graphics mode,
// numbered from 0 at the first of them. The text-mode frames before the program's mode
// set and after its shut-down are not displayed frames: they are neither counted,
// hashed, recorded nor presented.
//
// Headless, the machine runs on its virtual clock as fast as the host can; every run
// of the same setup gives the same frames. Paced (the window, or --realtime), the same
// clock is held back to the host's.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "host/outputs/blend.h"
#include "host/outputs/gif.h"
#include "host/cli/options.h"
#include "host/outputs/output_file.h"
#include "host/run/pacer.h"
#include "host/views/study.h"
#include "host/outputs/video.h"
#include "host/outputs/wav.h"
#include "pc/pc.h"

namespace host {

using pc::escapeKey;

// SIGINT and SIGTERM set this; the runner then presses a key, so the program leaves
// through its own shut-down. The same signal again, half a second or more later, ends
// the process at once.
extern volatile std::sig_atomic_t stopSignalled;
void installStopSignals();

class Runner;

struct RunSetup {
    pc::Adapter adapter = pc::Adapter::VGA;
    pc::Beam beam = pc::Beam::Accelerated;
    pc::Program program = nullptr;
    std::vector<std::string> args;  // the program's arguments after its name
    int64_t frames = unlimited;     // displayed frames, then a key
    bool realtime = false;

    std::string screenshot;         // PNG of the last displayed frame
    int screenshotScale = 1;
    bool aspect = true;             // for an enlarged screenshot
    std::string record;             // GIF of every second displayed frame, or a video (.mp4, .mkv)
    int recordScale = defaultRecordScale; // H.264: 320N x 240N
    bool lossless = false;          // .mp4 as RGB at qp 0
    int fps = 0;                    // a video's frames per second; 0: the adapter's own
    bool recordSound = false;       // a video with the machine's sound as a track
    std::ostream* hashes = nullptr; // one line per displayed frame
    std::string timeline;           // PNG: displayed frame timelineFrame as a chart against the beam
    int64_t timelineFrame = defaultStudyFrame;
    bool rasterBars = false;        // the strip at the left of every picture presented or recorded
    std::string pages;              // PNG: both pages and the back page's planes at pagesFrame
    int64_t pagesFrame = defaultStudyFrame;
    uint16_t delayTime = 5200, bottomTime = 10400; // the demo's counts, for the timeline's words
    bool fm = true;                 // the machine has an AdLib card
    uint64_t keyGrace = pc::defaultKeyGrace; // machine time to end after the frame limit's key
    std::string wav;                // the run's sound
    // The sound as the machine makes it, block by block (the window's audio device).
    std::function<void(const pc::AudioBlock&)> audio;

    // A window: presents one displayed frame, true when it reached the screen.
    std::function<bool(const pc::Frame&)> present;
    // Called once per frame the adapter finishes (displayed or not): the host's events.
    std::function<void(Runner&)> poll;
};

struct Stats {
    bool window = false;
    uint64_t displayed = 0;
    uint64_t presented = 0;
    uint64_t flips = 0;          // changes of the shown start address between displayed frames
    double elapsed = 0;          // host seconds, the whole run
    double machineSeconds = 0;   // the machine's clock over the run
    double rate = 0;             // presented (window) or displayed frames per host second
    double longestGap = 0;       // host seconds between two presented (displayed) frames
};
std::string formatStats(const Stats& s);

struct RunResult {
    int exitCode = 0;  // the program's
    pc::RunStatus status; // how the program ended: by itself, or stopped by the machine
    std::string error;    // the host's own failure (a capture that could not be written)
    Stats stats;
    // The outputs are written (and in place) only when this holds.
    bool ok() const { return error.empty() && status.end == pc::RunEnd::Exited; }
};

class Runner {
  public:
    explicit Runner(RunSetup setup);
    ~Runner();

    // Creates the capture files' temporary files, so that a bad path fails before the
    // run; they are put in place at its end only when the whole run succeeded.
    bool prepare(std::string* error);
    RunResult run();

    void pressKey(uint16_t key); // into the BIOS buffer, as soon as it has room
    void requestStop();          // one key, once: the program shuts itself down
    bool stopRequested() const { return stopRequested_; }
    pc::Pc& pc() { return *pc_; }

  private:
    void onFrame(const pc::Frame& f);
    void displayed(const pc::Frame& f);
    void fail(const std::string& error);
    void writeOutputs(bool programEnded);
    bool openVideo(std::string* error);
    bool openWav(std::string* error);
    void recordVideo(const pc::Frame& f);
    void feedSound(bool all = false);

    RunSetup setup_;
    std::unique_ptr<pc::Pc> pc_;
    pc::TimingFacts timing_{};
    RealtimePacer pacer_;
    OutputFile gifFile_, pngFile_, wavFile_, timelineFile_, pagesFile_;
    GifRecorder gif_; // writes into gifFile_, and is closed before it
    VideoWriter video_; // the same, for a video file
    std::unique_ptr<FrameBlender> blender_; // --fps: output frames from the adapter's
    // Sound on its way to a file: the samples from the first one kept, handed on as far
    // as the displayed frames have come, and dropped once handed on.
    struct SoundSpan {
        std::vector<int16_t> samples; // interleaved, from sample number `from`
        uint64_t from = 0;
        void add(const pc::AudioBlock& b);
        // Samples [first, end) of what is kept, to out(samples, count); those before end
        // dropped. False when out fails.
        template <class Out> bool take(uint64_t first, uint64_t end, Out out);
    };
    WavWriter wav_;          // writes into wavFile_
    SoundSpan wavSound_, videoSound_;
    bool recordingSound_ = false; // the video has a sound track
    std::vector<uint32_t> last_;  // the last displayed frame, for the screenshot
    // The study views: the bus read back frame by frame, and the pictures made of it.
    bool studying() const { return !setup_.timeline.empty() || !setup_.pages.empty() || setup_.rasterBars; }
    void writePngFile(OutputFile& file, const Image& image, const std::string& missing);
    std::unique_ptr<Study> busStudy_;
    FrameStudy study_;   // the frame being handed over
    Image timelineImage_, pagesImage_;
    std::deque<uint16_t> keys_;
    bool stopRequested_ = false;
    bool limitReached_ = false;
    std::string error_;
    uint64_t shownFrom_ = 0, shownTo_ = 0;  // master ticks of the displayed frames

    Stats stats_;
    uint16_t lastStart_ = 0;
    using Clock = std::chrono::steady_clock;
    Clock::time_point firstShown_{}, lastShown_{};
    uint64_t shownCount_ = 0; // presented frames in a window, displayed ones headless
};

// Prepares and runs in one call.
RunResult runProgram(const RunSetup& setup);

} // namespace host

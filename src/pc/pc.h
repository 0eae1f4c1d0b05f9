// The face of the machine that hosts see, and all they see: make a PC with a VGA or an
// EGA, feed it keys, run a program on it for a number of frames or to its end, and take
// its finished frames as values, with the exact timing facts of its adapter. The chips
// stay inside; a host never reaches a register, a plane or the clock's internals.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <numeric>
#include <span>
#include <string>
#include <vector>

#include "pc/frame.h"
#include "pc/trace.h"

namespace pc {

class Machine;

// The master clock that every time of the machine counts in (Frame::endTick, now()):
// the PC's crystal.
inline constexpr uint64_t masterClockHz = 14'318'180;

// A program of the machine: its main, called with the DOS command line.
using Program = int (*)(int argc, char** argv);

// Real-time pacing: told the machine's time now and then, it sleeps until the host's
// clock has caught up.
class Pacer {
  public:
    virtual ~Pacer() = default;
    virtual void sync(uint64_t machineTicks) = 0;
    // The program's own flow (no handler running) halts at machineTicks, and the machine
    // is about to jump its clock to wakeTick, its next event. The one shallow point at
    // which a host whose sleep must unwind the program's stack can sleep; others need not.
    virtual void idle(uint64_t /*machineTicks*/, uint64_t /*wakeTick*/) {}
};

// A rate as an exact fraction (per second): num / den.
struct Rational {
    uint64_t num = 0, den = 1;
    double value() const { return double(num) / double(den); }
    friend bool operator==(Rational, Rational) = default;
};

// The adapter's beam, as its crystal gives it. A frame starts when the vertical retrace
// starts; line 0 is the first line of the retrace.
struct TimingFacts {
    uint64_t clockHz;       // masterClockHz
    uint64_t ticksPerFrame; // master clock ticks from one retrace start to the next
    Rational frameRate;     // clockHz / ticksPerFrame, in lowest terms
    int linesPerFrame;      // scan lines, retrace and border included
    int retraceLines;       // the vertical retrace pulse: lines 0 .. retraceLines - 1
    int firstShownLine;     // the scan line that shows pixel row 0
    int shownLines;         // 400 on a VGA (each row twice), 200 on an EGA
    int rowRepeat;          // scan lines per pixel row
    friend bool operator==(const TimingFacts&, const TimingFacts&) = default;
};

// The facts of an adapter's beam, known before any machine is made; Pc::timing() gives
// the same for the machine's adapter.
constexpr TimingFacts timingFacts(Adapter a) {
    const Timing& t = timingOf(a);
    const uint64_t perFrame = t.ticksPerFrame();
    const uint64_t g = std::gcd(masterClockHz, perFrame);
    return {masterClockHz,   perFrame,       {masterClockHz / g, perFrame / g},
            t.linesPerFrame, t.retraceLines, t.firstShown,
            t.shownLines(),  t.rowRepeat};
}

// How a run of a program ended. The machine stops a program that would take it down
// with it: one whose stack has no room left for the next interrupt's frame (on a real
// PC it would overwrite what lies below and crash), and one that has not ended within
// its key grace of machine time after the key the machine pressed at its frame limit,
// or that has not shown the limit's frames in a graphics mode when the machine time of
// that many frames and the grace are over (one stuck before its mode set, which
// without this would have no end).
enum class RunEnd : uint8_t { Exited, StackOverflow, NoEnd, FramesNotShown };

struct RunStatus {
    RunEnd end = RunEnd::Exited;
    int exitCode = 0;           // main's return value; -1 when the machine stopped the program
    int64_t graphicsFrames = 0; // the frames it showed in a graphics mode (counted under a frame limit)
    // StackOverflow: the vector of the interrupt that found no room, and how many
    // interrupt frames were on the stack then.
    int vector = -1;
    int depth = 0;
};

// Machine time a program has to end after the key that a frame limit presses, unless
// the options say otherwise. Generous: with counts that keep its timer handler nested
// the demo may take a minute and more of machine time to reach its key check; ten
// minutes cost a few seconds of the host headless.
inline constexpr uint64_t defaultKeyGrace = 600 * masterClockHz;

struct PcOptions {
    Adapter adapter = Adapter::VGA;
    Beam beam = Beam::Accelerated;       // the reference beam: slower, for debugging the other
    bool fm = true;                      // an AdLib card: the FM chip at ports 0x388/0x389
    uint64_t keyGrace = defaultKeyGrace; // master clock ticks
    // On an EGA, the palette's six bits in mode 0Dh too, as a 350-line display reads
    // them; without it the monitor shows that mode's sixteen RGBI colours, as it does.
    bool egaColours64 = false;
};

// The FM chip makes one sample every 288 master clock ticks: its clock is the master
// clock divided by 4, and a sample takes 72 of its cycles. Sample n is the one it
// makes over ticks [288 n, 288 (n + 1)).
inline constexpr uint64_t ticksPerSample = 288;
constexpr uint64_t sampleAt(uint64_t tick) { return tick / ticksPerSample; } // the sample under way at tick
constexpr uint64_t sampleStart(uint64_t sample) { return sample * ticksPerSample; }
// 49,715.9 Hz, in lowest terms.
inline constexpr Rational audioRate{masterClockHz / std::gcd(masterClockHz, ticksPerSample),
                                    ticksPerSample / std::gcd(masterClockHz, ticksPerSample)};

// The FM chip's sound: 16-bit stereo, interleaved (left, right), at audioRate, and
// firstSample places a block exactly in the machine's time.
struct AudioBlock {
    uint64_t firstSample = 0;
    std::vector<int16_t> samples;
    size_t frames() const { return samples.size() / 2; }
};
using AudioSink = std::function<void(const AudioBlock&)>;
// The machine's records (pc/trace.h) that began since the last finished frame and
// before the end of this one (Frame::endTick), in time order.
using TraceSink = std::function<void(const Frame&, std::span<const Record>)>;

class Pc {
  public:
    explicit Pc(PcOptions options = {});
    ~Pc();
    Pc(const Pc&) = delete;
    Pc& operator=(const Pc&) = delete;

    TimingFacts timing() const;
    uint64_t now() const; // the master clock

    // Every frame the adapter finishes (in text mode too) goes to the sink, in order,
    // on the thread that runs the program. A frame stays valid after the call.
    void onFrame(FrameSink sink);
    void setPacer(Pacer* pacer); // null: as fast as the host can
    // The FM chip's samples, in blocks as the machine's time passes: at every frame the
    // adapter finishes and at the end of a run. Without a chip nothing comes.
    void onAudio(AudioSink sink);
    // Every record of the run (the bus operations, the interrupts taken, the register
    // writes decoded and the phases the program names), handed over frame by frame,
    // each share just before the frame sink sees its frame. Off (null) unless asked
    // for: then nothing is recorded, and the bus pays one test per operation for it.
    // Set or cleared from the frame sink during a run, the records start (or stop) with
    // the next frame's first operation.
    void onTrace(TraceSink sink);

    // The adapter's four planes as they are now, 64 KiB each, plane 0 first: a copy, for
    // a frame sink that wants the memory behind the frame it was handed (at the frame's
    // end both pages hold what the next frame starts from).
    std::vector<uint8_t> snapshotPlanes() const;

    // A keystroke into the BIOS keyboard buffer (scan code << 8 | ASCII); false when
    // the buffer is full, as the BIOS drops a key then.
    bool pushKey(uint16_t key);

    // Loads the program afresh and runs its main with argv[0] = its name followed by
    // args; returns its exit code. With frameLimit, the machine presses Escape once
    // after that many frames in a graphics mode, so that a program that ends on a key
    // leaves through its own shut-down; one that has not ended its key grace after it
    // is stopped. How the run ended is lastRun().
    static constexpr int64_t untilEnd = -1;
    int run(Program program, const std::vector<std::string>& args = {}, int64_t frameLimit = untilEnd);
    const RunStatus& lastRun() const;

  private:
    friend Machine& machineOf(Pc& pc);
    std::unique_ptr<Machine> machine_;
    void handTrace(const Frame& f);
    FrameSink sink_;
    TraceSink traceSink_;
    bool audio_ = false;
    uint64_t keyGrace_;
    int64_t frameLimit_ = untilEnd;
    bool running_ = false;
    int64_t graphicsFrames_ = 0;
    bool keyPressed_ = false;
    uint64_t limitTick_ = 0; // when the frame limit was reached (its key asked for)
    bool notShown_ = false;  // stopped for want of its frames
    RunStatus status_;
};

inline constexpr uint16_t escapeKey = 0x011B; // scan code 1, ASCII 27

} // namespace pc

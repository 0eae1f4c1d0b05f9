#include "pc/pc.h"

#include <algorithm>

#include "pc/machine.h"

namespace pc {

static_assert(masterClockHz == crystalHz);

Pc::Pc(PcOptions options)
    : machine_(std::make_unique<Machine>(options.adapter, options.beam, options.fm)), keyGrace_(options.keyGrace) {
    chips(*machine_).vga.egaColours64 = options.egaColours64;
}

Pc::~Pc() = default;

Machine& machineOf(Pc& pc) { return *pc.machine_; }

TimingFacts Pc::timing() const { return timingFacts(chips(*machine_).vga.adapter); }

const RunStatus& Pc::lastRun() const { return status_; }
uint64_t Pc::now() const { return machine_->now(); }
void Pc::onFrame(FrameSink sink) { sink_ = std::move(sink); }
void Pc::onAudio(AudioSink sink) {
    audio_ = bool(sink);
    machine_->setAudioSink(std::move(sink));
}
void Pc::onTrace(TraceSink sink) {
    const bool was = bool(traceSink_);
    traceSink_ = std::move(sink);
    if (!running_ || was == bool(traceSink_)) return;
    if (traceSink_) {
        machine_->trace.start();
    } else {
        machine_->trace.stop();
        machine_->trace.log.clear();
    }
}

std::vector<uint8_t> Pc::snapshotPlanes() const { return chips(*machine_).vga.planeCopy(); }

// The records before the frame's end go with it; any that began after it (none, as
// the frame is finished before the next operation begins) wait for the next frame.
void Pc::handTrace(const Frame& f) {
    std::vector<Record>& log = machine_->trace.log;
    const auto end = std::partition_point(log.begin(), log.end(), [&](const Record& r) { return r.tick < f.endTick; });
    traceSink_(f, std::span<const Record>(log.data(), size_t(end - log.begin())));
    log.erase(log.begin(), end);
}

void Pc::setPacer(Pacer* pacer) { machine_->setPacer(pacer); }
bool Pc::pushKey(uint16_t key) { return machine_->pushKey(key); }

int Pc::run(Program program, const std::vector<std::string>& args, int64_t frameLimit) {
    frameLimit_ = frameLimit;
    graphicsFrames_ = 0;
    keyPressed_ = false;
    limitTick_ = 0;
    notShown_ = false;
    const uint64_t start = machine_->now();
    // The limit's frames and the grace in machine time, held at the clock's end for a
    // limit too large to have one.
    const uint64_t perFrame = timing().ticksPerFrame, never = ~uint64_t(0);
    const uint64_t showBy = frameLimit == untilEnd ? never
                            : uint64_t(frameLimit) > (never - keyGrace_) / perFrame
                                ? never
                                : uint64_t(frameLimit) * perFrame + keyGrace_;
    // With nobody to see the frames, the adapter may pass over those that are gone.
    if (traceSink_) machine_->trace.start();
    if (sink_ || frameLimit != untilEnd || audio_ || traceSink_)
        machine_->setFrameSink([this, start, showBy](const Frame& f) {
            if (audio_) machine_->flushAudio();
            if (traceSink_) handTrace(f);
            if (f.graphics) ++graphicsFrames_;
            if (sink_) sink_(f);
            // Pressed once the limit is reached; again at the next frames while the
            // keyboard buffer is full.
            if (frameLimit_ == untilEnd) return;
            if (graphicsFrames_ < frameLimit_) {
                if (f.endTick - start > showBy && !notShown_) {
                    notShown_ = true;
                    machine_->requestStop();
                }
                return;
            }
            if (!limitTick_) limitTick_ = f.endTick;
            if (!keyPressed_) keyPressed_ = machine_->pushKey(escapeKey);
            if (f.endTick - limitTick_ > keyGrace_) machine_->requestStop();
        });
    running_ = true;
    const int code = machine_->run(program, args);
    running_ = false;
    status_ = machine_->lastRun();
    status_.graphicsFrames = graphicsFrames_;
    if (notShown_ && status_.end == RunEnd::NoEnd) status_.end = RunEnd::FramesNotShown;
    machine_->flushAudio();
    machine_->setFrameSink(nullptr);
    if (traceSink_) {
        machine_->trace.stop();
        machine_->trace.log.clear();
    }
    return code;
}

} // namespace pc

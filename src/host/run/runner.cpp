#include "host/run/runner.h"
#include "host/outputs/wav.h"

#include <algorithm>
#include <numeric>
#include <time.h>

#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/outputs/hash.h"
#include "host/outputs/png.h"
#include "host/outputs/scale.h"

namespace host {

volatile std::sig_atomic_t stopSignalled = 0;

namespace {

int64_t monotonicMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

volatile std::sig_atomic_t firstSignalMs = 0; // wraps after 24 days; only differences count

// The first signal asks the program to shut down. One that comes again later ends the
// process at once (the program may be stuck); one that comes with it, as `timeout`
// sends it to the child and then to the whole group, does not.
void onStopSignal(int sig) {
    const auto now = std::sig_atomic_t(monotonicMs());
    if (!stopSignalled) {
        stopSignalled = 1;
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
}

std::string formatStats(const Stats& s) {
    const char* shown = s.window ? "presented" : "displayed";
    char text[512];
    std::snprintf(text, sizeof text,
                  "displayed frames: %llu\n"
                  "frames presented: %llu%s\n"
                  "flips:            %llu\n"
                  "elapsed:          %.3f s (machine %.3f s)\n"
                  "average rate:     %.2f %s frames/s\n"
                  "longest gap:      %.1f ms between %s frames\n",
                  (unsigned long long)s.displayed, (unsigned long long)s.presented,
                  s.window ? "" : " (headless)", (unsigned long long)s.flips, s.elapsed, s.machineSeconds,
                  s.rate, shown, s.longestGap * 1000, shown);
    return text;
}

Runner::Runner(RunSetup setup) : setup_(std::move(setup)) {}
Runner::~Runner() = default;

// The video's frame rate, the machine's exact one or the one asked for, and for the
// latter a blender from the adapter's frames to it.
bool Runner::openVideo(std::string* error) {
    VideoSetup v;
    videoCodecFor(setup_.record, setup_.lossless, &v.codec);
    v.scale = setup_.recordScale;
    v.audio = setup_.recordSound && setup_.fm;
    const uint64_t ticks = (setup_.adapter == pc::Adapter::EGA ? pc::egaTiming : pc::vgaTiming).ticksPerFrame();
    const uint64_t common = std::gcd(pc::masterClockHz, ticks);
    v.frameRate = pc::Rational{pc::masterClockHz / common, ticks / common};
    if (setup_.fps > 0) {
        v.frameRate = pc::Rational{uint64_t(setup_.fps), 1};
        blender_ = std::make_unique<FrameBlender>(ticks * uint64_t(setup_.fps), pc::masterClockHz);
    }
    return video_.open(gifFile_.releaseFd(), setup_.record, v, error);
}

bool Runner::prepare(std::string* error) {
    VideoCodec codec;
    if (!setup_.record.empty() && videoCodecFor(setup_.record, setup_.lossless, &codec)) {
        if (!gifFile_.create(setup_.record, error)) return false;
        if (!openVideo(error)) {
            gifFile_.discard();
            return false;
        }
    } else if (!setup_.record.empty()) {
        if (!gifFile_.create(setup_.record, error)) return false;
        if (!gif_.open(gifFile_.releaseFd(), setup_.record, pc::screenWidth, pc::screenHeight, error)) {
            gifFile_.discard();
            return false;
        }
    }
    // Made now, written at the end: a path that cannot be written fails before the run.
    // The WAV is written as the sound comes; the PNG at the end.
    if ((!setup_.screenshot.empty() && !pngFile_.create(setup_.screenshot, error)) ||
        (!setup_.wav.empty() && !openWav(error)) ||
        (!setup_.timeline.empty() && !timelineFile_.create(setup_.timeline, error)) ||
        (!setup_.pages.empty() && !pagesFile_.create(setup_.pages, error))) {
        gif_.close(nullptr);
        video_.close(nullptr);
        for (OutputFile* f : {&gifFile_, &pngFile_, &wavFile_, &timelineFile_, &pagesFile_}) f->discard();
        return false;
    }
    return true;
}

// At the chip's rate, 49,715.9 Hz, as the nearest whole number a WAV header holds.
bool Runner::openWav(std::string* error) {
    if (!wavFile_.create(setup_.wav, error)) return false;
    if (!wavFile_.stream()) {
        if (error) *error = setup_.wav + ": " + std::strerror(errno);
        return false;
    }
    return wav_.open(wavFile_.stream(), setup_.wav, uint32_t(pc::audioRate.value() + 0.5), error);
}

void Runner::pressKey(uint16_t key) {
    keys_.push_back(key);
    if (pc_)
        while (!keys_.empty() && pc_->pushKey(keys_.front())) keys_.pop_front();
}

void Runner::requestStop() {
    if (stopRequested_) return;
    stopRequested_ = true;
    pressKey(escapeKey);
}

void Runner::fail(const std::string& error) {
    if (error_.empty()) error_ = error;
    requestStop();
}

void Runner::onFrame(const pc::Frame& f) {
    // Paced, a frame is finished when the host's clock reaches its end, not before.
    if (setup_.realtime) pacer_.waitUntil(f.endTick);
    if (setup_.poll) setup_.poll(*this);
    if (stopSignalled) requestStop();
    if (f.graphics && !limitReached_) displayed(f);
    while (!keys_.empty() && pc_->pushKey(keys_.front())) keys_.pop_front();
}

void Runner::displayed(const pc::Frame& f) {
    const uint64_t index = stats_.displayed++;
    if (index == 0) shownFrom_ = f.endTick - timing_.ticksPerFrame;
    shownTo_ = f.endTick;
    const uint16_t start = f.startAddress[timing_.firstShownLine];
    if (index > 0 && start != lastStart_) ++stats_.flips;
    lastStart_ = start;

    // The views of the study, and the picture with the strip for everything that shows
    // it; the hashes stay those of the adapter's own frame.
    if (!setup_.timeline.empty() && int64_t(index) == setup_.timelineFrame)
        timelineImage_ = drawTimeline(study_, timing_, ViewNotes{}, int64_t(index));
    if (!setup_.pages.empty() && int64_t(index) == setup_.pagesFrame)
        pagesImage_ = drawPages(f, pc_->snapshotPlanes(), timing_, int64_t(index), flippedTo(study_));
    const bool pictured = gif_.isOpen() || video_.isOpen() || !setup_.screenshot.empty() || setup_.present;
    const pc::Frame shownFrame = setup_.rasterBars && pictured ? withStrip(f, study_, timing_) : f;

    if (setup_.hashes && !(*setup_.hashes << frameHashLine(index, frameHash(f.rgb())) << '\n')) {
        // Standard output is full or gone: nobody gets the rest, so the run ends.
        fail(std::string("standard output: ") + std::strerror(errno ? errno : EIO));
        setup_.hashes = nullptr;
    }
    if (gif_.isOpen() && index % gifFrameStep == 0) {
        std::string e;
        if (!gif_.add(shownFrame.rgb(), gifDelay(index / gifFrameStep, timing_.ticksPerFrame), &e))
            fail(e);
    }
    if (video_.isOpen()) recordVideo(shownFrame);
    if (!setup_.screenshot.empty()) last_.assign(shownFrame.rgb(), shownFrame.rgb() + pc::screenWidth * pc::screenHeight);

    bool shown = true;
    if (setup_.present) {
        shown = setup_.present(shownFrame);
        if (shown) ++stats_.presented;
    }
    if (shown) {
        const auto now = Clock::now();
        if (shownCount_ == 0) firstShown_ = now;
        else stats_.longestGap = std::max(stats_.longestGap, std::chrono::duration<double>(now - lastShown_).count());
        lastShown_ = now;
        ++shownCount_;
    }

    // The machine presses a key after the last of them; frames after it are not displayed.
    if (setup_.frames != unlimited && int64_t(stats_.displayed) >= setup_.frames) limitReached_ = true;
}

void Runner::recordVideo(const pc::Frame& f) {
    std::string e;
    if (blender_) {
        if (!blender_->add(f.rgb(), [&](const uint32_t* rgb) { return video_.addFrame(rgb, &e); })) fail(e);
    } else if (!video_.addFrame(f.rgb(), &e)) {
        fail(e);
    }
    feedSound();
}

void Runner::SoundSpan::add(const pc::AudioBlock& b) {
    if (samples.empty()) from = b.firstSample;
    samples.insert(samples.end(), b.samples.begin(), b.samples.end());
}

template <class Out> bool Runner::SoundSpan::take(uint64_t first, uint64_t end, Out out) {
    const uint64_t have = from + samples.size() / 2;
    const uint64_t a = std::clamp(first, from, have), z = std::clamp(end, a, have);
    const bool ok = z == a || out(samples.data() + 2 * (a - from), size_t(z - a));
    samples.erase(samples.begin(), samples.begin() + long(2 * (z - from)));
    from = z;
    return ok;
}

// The sound goes into the files as far as the picture has come: from the first
// displayed frame's start to the last one's end, so that it lasts as long as the
// picture does. all: a run that displayed no frame keeps the whole of its sound.
void Runner::feedSound(bool all) {
    if (stats_.displayed == 0 && !all) return;
    const uint64_t from = stats_.displayed ? shownFrom_ / 288 : 0;
    const uint64_t to = stats_.displayed ? shownTo_ / 288 : UINT64_MAX;
    std::string e;
    if (recordingSound_ &&
        !videoSound_.take(from, to, [&](const int16_t* p, size_t n) { return video_.addAudio(p, n, &e); }))
        fail(e);
    if (wav_.isOpen() && !wavSound_.take(from, to, [&](const int16_t* p, size_t n) { return wav_.add(p, n, &e); }))
        fail(e);
}

RunResult Runner::run() {
    const auto begin = Clock::now();
    pc_ = std::make_unique<pc::Pc>(pc::PcOptions{setup_.adapter, setup_.beam, setup_.fm, setup_.keyGrace});
    recordingSound_ = video_.isOpen() && setup_.recordSound && setup_.fm;
    if (setup_.audio || wav_.isOpen() || recordingSound_)
        pc_->onAudio([this](const pc::AudioBlock& b) {
            if (setup_.audio) setup_.audio(b);
            if (wav_.isOpen()) wavSound_.add(b);
            if (recordingSound_) videoSound_.add(b);
            if (!limitReached_) feedSound();
        });
    timing_ = pc_->timing();
    if (studying()) {
        busStudy_ = std::make_unique<Study>(timing_);
        pc_->onTrace([this](const pc::Frame& f, std::span<const pc::Record> records) {
            study_ = busStudy_->frame(f, records);
        });
    }
    if (setup_.realtime) pc_->setPacer(&pacer_);
    pc_->onFrame([this](const pc::Frame& f) { onFrame(f); });
    // Keys pressed before the machine existed, and a stop asked for already.
    while (!keys_.empty() && pc_->pushKey(keys_.front())) keys_.pop_front();

    RunResult r;
    r.exitCode = pc_->run(setup_.program, setup_.args, setup_.frames == unlimited ? pc::Pc::untilEnd : setup_.frames);
    const double ticks = double(pc_->now());
    pc_->onFrame(nullptr);
    pc_->onTrace(nullptr);
    pc_->setPacer(nullptr);

    r.status = pc_->lastRun();
    writeOutputs(r.status.end == pc::RunEnd::Exited);
    stats_.window = bool(setup_.present);
    stats_.elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
    stats_.machineSeconds = ticks / double(timing_.clockHz);
    if (shownCount_ > 1) {
        const double span = std::chrono::duration<double>(lastShown_ - firstShown_).count();
        stats_.rate = span > 0 ? double(shownCount_ - 1) / span : 0;
    }
    r.stats = stats_;
    r.error = error_;
    return r;
}

// Both outputs are finished before either is put in place, so that a run that fails
// anywhere leaves every file as it was.
void Runner::writeOutputs(bool programEnded) {
    std::string e;
    if (!gif_.close(&e)) fail(e);
    feedSound(true);
    if (video_.isOpen()) {
        if (!video_.close(error_.empty() && programEnded ? &e : nullptr)) fail(e);
    }
    if (programEnded) {
        Image shot;
        if (!last_.empty())
            shot = setup_.screenshotScale > 1 ? enlarge(last_.data(), pc::screenWidth, pc::screenHeight,
                                                        setup_.screenshotScale, setup_.aspect)
                                              : Image{pc::screenWidth, pc::screenHeight, std::move(last_)};
        writePngFile(pngFile_, shot, setup_.screenshot + ": no frame was displayed");
    }
    if (wav_.isOpen() && error_.empty() && programEnded && !wav_.finish(&e)) fail(e);
    if (programEnded) {
        auto never = [&](const char* option, int64_t frame) {
            return std::string(option) + ": displayed frame " + std::to_string(frame) + " never came (the run displayed " +
                   std::to_string(stats_.displayed) + ")";
        };
        writePngFile(timelineFile_, timelineImage_, never("--timeline", setup_.timelineFrame));
        writePngFile(pagesFile_, pagesImage_, never("--pages", setup_.pagesFrame));
    }
    if (!error_.empty() || !programEnded) {
        for (OutputFile* f : {&gifFile_, &pngFile_, &wavFile_, &timelineFile_, &pagesFile_}) f->discard();
        return;
    }
    for (OutputFile* f : {&gifFile_, &pngFile_, &wavFile_, &timelineFile_, &pagesFile_})
        if (f->isOpen() && error_.empty() && !f->commit(&e)) fail(e);
}

// A PNG output asked for: the image, or the failure `missing` when the run never made it.
void Runner::writePngFile(OutputFile& file, const Image& image, const std::string& missing) {
    if (!file.isOpen() || !error_.empty()) return;
    std::string e;
    if (image.rgb.empty()) fail(missing);
    else if (!file.stream()) fail(file.path() + ": " + std::strerror(errno));
    else if (!writePng(file.stream(), file.path(), image.rgb.data(), image.width, image.height, &e)) fail(e);
}

RunResult runProgram(const RunSetup& setup) {
    Runner runner(setup);
    RunResult r;
    if (!runner.prepare(&r.error)) return r;
    return runner.run();
}

} // namespace host

#include "host/run/runner.h"

namespace host {

Runner::Runner(RunSetup setup) : setup_(std::move(setup)) {
    for (const auto& request : setup_.outputs)
        if (std::unique_ptr<Output> output = request->make(setup_)) add(std::move(output));
}

Runner::~Runner() = default;

void Runner::add(std::unique_ptr<Output> output) { slots_.push_back({std::move(output), {}, false}); }

bool Runner::prepare(std::string* error, bool* unavailable) {
    if (unavailable) *unavailable = false;
    if (!setup_.song.empty() && !setup_.program.mainWithSong) {
        if (error) *error = "--music: this program plays no song";
        return false;
    }
    const RunContext context{setup_, pc::timingFacts(setup_.adapter)};
    for (size_t i = 0; i < slots_.size(); ++i) {
        std::string e;
        if (!slots_[i].output->prepare(context, &e)) {
            if (error) *error = e;
            if (unavailable) *unavailable = slots_[i].output->unavailable();
            for (size_t j = 0; j <= i; ++j) slots_[j].output->discard();
            return false;
        }
        slots_[i].needs = slots_[i].output->needs();
    }
    prepared_ = true;
    return true;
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

void Runner::setPaced(bool paced) {
    if (paced == paced_) return;
    paced_ = paced;
    live_ = live_ || paced;      // an output that asks for pacing shows the frames as they come
    if (paced) pacer_.restart(); // the machine's time has run ahead meanwhile
    if (pc_) pc_->setPacer(paced ? &pacer_ : nullptr);
}

void Runner::heldUntilNow() { pacer_.restart(); }

// The first output that draws the raster bars takes the key (the raster bars' own, or
// else the window's); the machine's trace runs only while some output needs its study.
bool Runner::showRasterBars(bool shown) {
    for (Slot& s : slots_) {
        if (s.failed || !s.output->showRasterBars(shown)) continue;
        s.needs = s.output->needs();
        rasterBars_ = shown;
        pictured_ = pictured_ || s.needs.picture || s.needs.rasterBars;
        studyAsNeeded();
        return true;
    }
    return false;
}

// The trace on when an output needs the study and off when none does. Turned on from a
// frame's poll, it records from the next frame's first operation: that frame's study is
// whole, and the one being handed over has none.
void Runner::studyAsNeeded() {
    bool study = false;
    for (const Slot& s : slots_) study = study || (!s.failed && s.needs.study);
    if (study == bool(busStudy_)) return;
    studied_ = false;
    if (!study) {
        busStudy_.reset();
        pc_->onTrace(nullptr);
        return;
    }
    busStudy_ = std::make_unique<Study>(timing_);
    pc_->onTrace([this](const pc::Frame& f, std::span<const pc::Record> ops) {
        study_ = busStudy_->frame(f, ops);
        studied_ = true;
    });
}

void Runner::fail(const std::string& error) {
    if (error_.empty()) error_ = error;
    requestStop();
}

void Runner::fail(Slot& slot, const std::string& error) {
    slot.failed = true;
    fail(error);
}

void Runner::onFrame(const pc::Frame& f) {
    // Paced for an output that shows frames as they come, a frame is finished when the
    // host's clock reaches its end, not before. With none (--realtime headless, files
    // and pipes), the pacer's slack holds the machine back: the frames come at the
    // demo's pace a few at a time, for one wake-up of the host instead of one a frame.
    if (paced_ && live_) pacer_.waitUntil(f.endTick);
    for (Slot& s : slots_) s.output->poll(*this);
    if (stopSignalled) requestStop();
    if (f.graphics && !limitReached_) displayed(f);
    while (!keys_.empty() && pc_->pushKey(keys_.front())) keys_.pop_front();
}

void Runner::displayed(const pc::Frame& f) {
    const uint64_t index = stats_.displayed++;
    const uint16_t start = f.startAddress[timing_.firstShownLine];
    if (index > 0 && start != lastStart_) ++stats_.flips;
    lastStart_ = start;
    // The machine presses a key after the last of them; frames after it are not displayed.
    const bool last = setup_.frames != unlimited && int64_t(index) + 1 >= setup_.frames;

    // The picture with what is drawn over it, once for every output that shows it; the
    // hashes stay those of the adapter's own frame.
    pc::Frame picture = f;
    const Displayed d{index, f, picture, studied_ ? &study_ : nullptr, last, *pc_};
    if (pictured_)
        for (Slot& s : slots_)
            if (!s.failed) s.output->compose(d, picture);
    for (Slot& s : slots_) {
        std::string e;
        if (!s.failed && !s.output->frame(d, &e)) fail(s, e);
    }
    shown_.shown(ShowClock::Clock::now());
    if (last) limitReached_ = true;
}

RunResult Runner::run() {
    const auto begin = ShowClock::Clock::now();
    RunResult r;
    if (!prepared_) {
        r.error = "the run's outputs were not prepared";
        return r;
    }
    pc::PcOptions machine{setup_.adapter, setup_.beam, setup_.fm, setup_.keyGrace};
    machine.egaColours64 = setup_.egaColours64;
    pc_ = std::make_unique<pc::Pc>(machine);
    timing_ = pc_->timing();
    bool sound = false, study = false, paced = setup_.realtime;
    for (const Slot& s : slots_) {
        sound = sound || s.needs.sound;
        study = study || s.needs.study;
        live_ = live_ || s.needs.pacing;
        pictured_ = pictured_ || s.needs.picture;
        rasterBars_ = rasterBars_ || s.needs.rasterBars;
    }
    // The machine's one sound sink, to every output that takes sound.
    if (sound)
        pc_->onAudio([this](const pc::AudioBlock& b) {
            for (Slot& s : slots_) {
                std::string e;
                if (s.needs.sound && !s.failed && !s.output->sound(b, &e)) fail(s, e);
            }
        });
    studyAsNeeded();
    paced_ = paced || live_;
    if (paced_) pc_->setPacer(&pacer_);
    pc_->onFrame([this](const pc::Frame& f) { onFrame(f); });
    // Keys pressed before the machine existed, and a stop asked for already.
    while (!keys_.empty() && pc_->pushKey(keys_.front())) keys_.pop_front();

    // With a song, the program's main with a song: the song's file and subsong before its
    // own arguments.
    const bool song = !setup_.song.empty();
    std::vector<std::string> args = setup_.args;
    if (song) args.insert(args.begin(), {setup_.song, std::to_string(setup_.subsong)});
    r.exitCode = pc_->run(song ? setup_.program.mainWithSong : setup_.program.main, args,
                          setup_.frames == unlimited ? pc::Pc::untilEnd : setup_.frames);
    // A run paced by the slack alone ends no sooner than its machine time on the host's.
    if (paced_ && !live_) pacer_.waitUntil(pc_->now());
    const double ticks = double(pc_->now());
    pc_->onFrame(nullptr);
    pc_->onTrace(nullptr);
    busStudy_.reset();
    pc_->onAudio(nullptr);
    pc_->setPacer(nullptr);

    r.status = pc_->lastRun();
    finishOutputs(r.status.end == pc::RunEnd::Exited);
    stats_.elapsed = std::chrono::duration<double>(ShowClock::Clock::now() - begin).count();
    stats_.machineSeconds = ticks / double(timing_.clockHz);
    stats_.rate = shown_.rate();
    stats_.longestGap = shown_.longestGap();
    for (const Slot& s : slots_) s.output->addStats(stats_);
    r.stats = stats_;
    r.error = error_;
    return r;
}

// Every output is finished before any is put in place, so that a run that fails
// anywhere leaves every file as it was.
void Runner::finishOutputs(bool programEnded) {
    for (Slot& s : slots_) {
        std::string e;
        if (!s.output->finish(Ending{programEnded && error_.empty(), stats_.displayed}, &e)) fail(s, e);
    }
    for (Slot& s : slots_) {
        std::string e;
        if (!error_.empty() || !programEnded)
            s.output->discard();
        else if (!s.output->commit(&e))
            fail(s, e);
    }
}

RunResult runProgram(const RunSetup& setup) {
    Runner runner(setup);
    RunResult r;
    if (!runner.prepare(&r.error)) return r;
    return runner.run();
}

} // namespace host

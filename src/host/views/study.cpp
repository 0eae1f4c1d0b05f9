// Reading the bus back: which context each operation belongs to (the frame loop or one
// of the handler's two phases, nested as the interrupts nest), what it was doing there,
// and the register writes that shape the picture.
#include "host/views/study.h"

#include <algorithm>

namespace host {

namespace {

using pc::Access;

constexpr uint32_t videoStart = 0xA0000, videoEnd = 0xB0000;
bool isVideo(uint32_t a) { return a >= videoStart && a < videoEnd; }

// What an operation costs on the machine's bus, as far as the trace needs it: the time
// the operation itself holds the processor. Anything between it and the next one is
// the interrupt's own entry, or the frame loop asleep in HLT.
uint64_t costOf(const Access& a) {
    switch (a.kind) {
    case Access::In:
    case Access::Out: return 14;
    case Access::Int: return 140;
    default: return isVideo(a.address) ? (a.width == 16 ? 14 : 7) : 3;
    }
}
// The processor's half of taking an interrupt (flags, CS, IP pushed): before the
// handler's first operation.
constexpr uint64_t entryTicks = 70; // and as much again for IRET

bool isEndOfInterrupt(const Access& a) { return a.kind == Access::Out && a.address == 0x20 && (a.value & 0xFF) == 0x20; }

} // namespace

const char* activityName(Activity a) {
    switch (a) {
    case Activity::Startup: return "start-up";
    case Activity::Clear: return "frame loop: clear the 3D area";
    case Activity::Torus: return "frame loop: draw the torus";
    case Activity::Wait: return "frame loop: wait for the flip";
    case Activity::Split: return "interrupt: split phase";
    case Activity::BottomFlip: return "interrupt: bottom phase (pulse, flip)";
    case Activity::BottomWait: return "interrupt: bottom phase waits for the retrace";
    case Activity::Scroller: return "interrupt: bottom phase draws the scroller";
    }
    return "?";
}

uint32_t activityColour(Activity a) {
    switch (a) {
    case Activity::Startup: return 0x505050;
    case Activity::Clear: return 0x3C7DD8;
    case Activity::Torus: return 0x3FBF4F;
    case Activity::Wait: return 0x8A8A8A;
    case Activity::Split: return 0xFFE030;
    case Activity::BottomFlip: return 0xFF8C1A;
    case Activity::BottomWait: return 0xD23C3C;
    case Activity::Scroller: return 0xC65AE0;
    }
    return 0;
}

Activity BusStudy::activityNow() const {
    const Context& c = stack_.back();
    switch (c.kind) {
    case Context::Main: return c.step == 0 ? Activity::Startup : c.step == 3 ? Activity::Torus : Activity::Clear;
    case Context::Split: return Activity::Split;
    case Context::Bottom:
        return c.step == 0 ? Activity::BottomFlip : c.step == 1 ? Activity::BottomWait : Activity::Scroller;
    }
    return Activity::Startup;
}

// Time that no operation accounts for: the frame loop sleeps between interrupts only
// while it waits for the flip; inside a handler it is the handler's own.
Activity BusStudy::gapActivity() const {
    const Context& c = stack_.back();
    if (c.kind == Context::Main) return c.step == 0 ? Activity::Startup : Activity::Wait;
    return activityNow();
}

void BusStudy::add(FrameStudy& out, uint64_t from, uint64_t to, Activity what) {
    if (to <= from) return;
    const uint16_t face = what == Activity::Torus ? uint16_t(face_) : 0;
    if (!out.stretches.empty()) {
        Stretch& last = out.stretches.back();
        if (last.what == what && last.face == face && last.to == from) {
            last.to = to;
            return;
        }
    }
    out.stretches.push_back({from, to, what, face});
}

// A handler returns: IRET's time is still its own.
void BusStudy::leave(Activity what) {
    stack_.pop_back();
    returning_ = true;
    returnedFrom_ = what;
}

// The context's next step, and what this operation was doing in it.
void BusStudy::advance(const Access& a, Activity& what) {
    Context& c = stack_.back();
    switch (c.kind) {
    case Context::Main:
        // Each frame of the loop begins with its keyboard poll.
        if (a.kind == Access::Int && a.address == 0x16) {
            c.step = 1;
            face_ = 0;
            lastColour_ = lastRow_ = -1;
            what = Activity::Clear;
            return;
        }
        if (c.step == 0) {
            what = Activity::Startup;
            return;
        }
        if (c.step == 1 || c.step == 2) {
            // The clear is one run of word stores into the 3D area of the back page.
            const bool store = a.kind == Access::Write && a.width == 16 && isVideo(a.address);
            if (store && c.step == 1) {
                c.step = 2;
                pageBase_ = a.address - videoStart >= 0x1F40 ? 0x1F40 : 0;
            }
            if (store || c.step == 1) {
                what = Activity::Clear;
                return;
            }
            c.step = 3;
        }
        // The torus: a face is filled row by row downwards in its one colour (write
        // mode 2: the byte written is the colour).
        if (a.kind == Access::Write && isVideo(a.address) && a.address - videoStart >= pageBase_) {
            const int row = int((a.address - videoStart - pageBase_) / 40);
            const int colour = int(a.value & 0x0F);
            if (lastColour_ >= 0 && (colour != lastColour_ || row < lastRow_ || row > lastRow_ + 1)) ++face_;
            lastColour_ = colour;
            lastRow_ = row;
        }
        what = Activity::Torus;
        return;
    case Context::Split:
        what = Activity::Split;
        // Over after its Colour Select pair.
        if (a.kind == Access::Out && a.address == 0x3C0 && ++c.step == 2) leave(what);
        return;
    case Context::Bottom:
        switch (c.step) {
        case 0: // up to the first poll that finds the display outside the retrace
            what = Activity::BottomFlip;
            if (a.kind == Access::In && a.address == 0x3DA) {
                if (a.value & 0x08) what = Activity::BottomWait; // it began inside a retrace
                else c.step = 1;
            }
            return;
        case 1: // the flip, then polls until the retrace begins
            what = Activity::BottomFlip;
            if (a.kind == Access::In && a.address == 0x3DA) {
                what = Activity::BottomWait;
                if (a.value & 0x08) c.step = 2;
            }
            return;
        case 2: // the timer, the bank, the latch save, the scroller's first pass
            what = Activity::Scroller;
            if (a.kind == Access::Read && isVideo(a.address)) c.step = 3;
            return;
        case 3: // the second pass reads what it writes; then the map mask is put back
            what = Activity::Scroller;
            if (a.kind == Access::Out && a.address == 0x3C4) c.step = 4;
            return;
        default: // the read that loads the latches back ends the phase
            what = Activity::Scroller;
            if (a.kind == Access::Read && isVideo(a.address)) leave(what);
            return;
        }
    }
}

void BusStudy::portWrite(uint64_t tick, uint16_t port, uint8_t v, Activity by, FrameStudy& out) {
    RegisterEvent e{tick, RegisterEvent::ColourSelect, 0, by, {0, 0, 0}};
    switch (port) {
    case 0x3C0: // the attribute controller: index, then data
        if (!attrData_) {
            attrIndex_ = v;
            attrData_ = true;
            return;
        }
        attrData_ = false;
        if ((attrIndex_ & 0x1F) != 0x14) return;
        e.value = v & 0x0F;
        break;
    case 0x3C8:
        dacIndex_ = v;
        dacStep_ = 0;
        return;
    case 0x3C9:
        if (dacStep_ < 0) dacStep_ = 0;
        dacRgb_[dacStep_++] = v & 0x3F;
        if (dacStep_ < 3) return;
        e.kind = RegisterEvent::Dac;
        e.value = uint32_t(dacIndex_);
        std::copy(dacRgb_, dacRgb_ + 3, e.rgb);
        dacIndex_ = (dacIndex_ + 1) & 0xFF;
        dacStep_ = 0;
        break;
    case 0x3D4: crtcIndex_ = v; return;
    case 0x3D5: // start address high (0x0C), then low (0x0D)
        if (crtcIndex_ == 0x0C) startAddress_ = uint16_t((startAddress_ & 0x00FF) | v << 8);
        if (crtcIndex_ != 0x0D) return;
        startAddress_ = uint16_t((startAddress_ & 0xFF00) | v);
        e.kind = RegisterEvent::StartAddress;
        e.value = startAddress_;
        break;
    case 0x43: // channel 0, low byte then high byte: a count follows
        if ((v & 0xC0) == 0) pitBytes_ = (v & 0x30) == 0x30 ? 0 : (v & 0x30) == 0 ? pitBytes_ : -1;
        return;
    case 0x40:
        if (pitBytes_ == 0) {
            pitLow_ = v;
            pitBytes_ = 1;
            return;
        }
        if (pitBytes_ != 1) return;
        pitBytes_ = -1;
        armedAt_ = tick;
        armedCount_ = uint32_t(pitLow_ | v << 8);
        if (armedCount_ == 0) armedCount_ = 65536;
        e.kind = RegisterEvent::TimerArmed;
        e.value = armedCount_;
        break;
    default: return;
    }
    out.events.push_back(e);
}

void BusStudy::registers(const Access& a, Activity by, FrameStudy& out) {
    if (a.kind == Access::In && a.address == 0x3DA) attrData_ = false; // the flip-flop back to index
    if (a.kind != Access::Out) return;
    portWrite(a.tick, uint16_t(a.address), uint8_t(a.value), by, out);
    if (a.width == 16) portWrite(a.tick, uint16_t(a.address + 1), uint8_t(a.value >> 8), by, out);
}

void BusStudy::take(const Access& a, FrameStudy& out) {
    // A cost taken too long for the last operation ends where this one begins.
    if (timedTo_ > a.tick) {
        timedTo_ = a.tick;
        if (!out.stretches.empty() && out.stretches.back().to > a.tick)
            out.stretches.back().to = std::max(out.stretches.back().from, a.tick);
    }
    const bool entry = isEndOfInterrupt(a);
    const uint64_t gapEnd = entry ? std::max(timedTo_, a.tick > entryTicks ? a.tick - entryTicks : 0) : a.tick;
    if (returning_) {
        const uint64_t back = std::min(gapEnd, timedTo_ + entryTicks);
        add(out, timedTo_, back, returnedFrom_);
        timedTo_ = std::max(timedTo_, back);
        returning_ = false;
    }
    add(out, timedTo_, gapEnd, gapActivity());
    timedTo_ = gapEnd;

    // The operation after a handler's end-of-interrupt says which phase it is: the split
    // phase arms the timer at once, the bottom phase selects its bank first. Anything
    // else is another handler (the BIOS's), gone again.
    if (entryPending_) {
        entryPending_ = false;
        Context& c = stack_.back();
        const bool split = a.kind == Access::Out && a.address == 0x43;
        const bool bottom = a.kind == Access::Out && a.address == 0x3C0;
        const Activity guessed = activityNow();
        if (!split && !bottom) stack_.pop_back();
        else c.kind = split ? Context::Split : Context::Bottom;
        if (split || bottom) lastWasSplit_ = split;
        const Activity actual = activityNow();
        if (actual != guessed && entryInFrame_)
            for (size_t i = entryStretch_; i < out.stretches.size(); ++i)
                if (out.stretches[i].what == guessed) out.stretches[i].what = actual;
    }

    Activity what;
    if (entry) {
        // Guessed from the alternation until the next operation tells.
        stack_.push_back({lastWasSplit_ ? Context::Bottom : Context::Split, 0});
        entryPending_ = true;
        entryStretch_ = out.stretches.size();
        entryInFrame_ = true;
        what = activityNow();
        add(out, timedTo_, a.tick, what);
    } else {
        advance(a, what);
    }
    registers(a, what, out);
    add(out, std::max(timedTo_, a.tick), a.tick + costOf(a), what);
    timedTo_ = std::max(timedTo_, a.tick + costOf(a));
}

FrameStudy BusStudy::frame(const pc::Frame& f, std::span<const Access> ops) {
    FrameStudy out;
    out.frame = f;
    out.startTick = f.endTick - timing_.ticksPerFrame;
    out.armedAt = armedAt_;
    out.armedCount = armedCount_;
    entryInFrame_ = false;
    // An operation that began in the last frame and ended in this one.
    if (carried_.to > carried_.from) out.stretches.push_back(carried_);
    carried_ = {};
    for (const Access& a : ops)
        if (a.busOperation()) take(a, out);
    if (!out.stretches.empty() && out.stretches.back().to > f.endTick) {
        Stretch& last = out.stretches.back();
        carried_ = {f.endTick, last.to, last.what, last.face};
        last.to = f.endTick;
    }
    if (timedTo_ < f.endTick) {
        add(out, timedTo_, f.endTick, gapActivity());
        timedTo_ = f.endTick;
    }
    int lastFace = -1;
    for (const Stretch& s : out.stretches)
        if (s.what == Activity::Torus && s.to > out.startTick && s.face != lastFace) {
            ++out.faces;
            lastFace = s.face;
        }
    return out;
}

std::vector<std::array<uint32_t, activityCount>> lineTimes(const FrameStudy& s, const pc::TimingFacts& t) {
    std::vector<std::array<uint32_t, activityCount>> lines(size_t(t.linesPerFrame), std::array<uint32_t, activityCount>{});
    const uint64_t perLine = t.ticksPerFrame / uint64_t(t.linesPerFrame);
    const uint64_t start = s.startTick, end = start + t.ticksPerFrame;
    for (const Stretch& st : s.stretches) {
        uint64_t from = std::max(st.from, start), to = std::min(st.to, end);
        while (from < to) {
            const uint64_t line = (from - start) / perLine;
            const uint64_t lineEnd = std::min(to, start + (line + 1) * perLine);
            lines[line][size_t(st.what)] += uint32_t(lineEnd - from);
            from = lineEnd;
        }
    }
    return lines;
}

// The activity with the most time; a split phase, a few microseconds long, is shown
// wherever it is, or it would never be seen.
Activity dominant(const std::array<uint32_t, activityCount>& time) {
    if (time[size_t(Activity::Split)]) return Activity::Split;
    size_t best = size_t(Activity::Wait);
    for (size_t i = 0; i < time.size(); ++i)
        if (time[i] > time[best]) best = i;
    return Activity(best);
}

std::vector<Activity> lineActivities(const FrameStudy& s, const pc::TimingFacts& t) {
    std::vector<Activity> out;
    for (const auto& line : lineTimes(s, t)) out.push_back(dominant(line));
    return out;
}

std::vector<Activity> rowActivities(const FrameStudy& s, const pc::TimingFacts& t) {
    const auto lines = lineTimes(s, t);
    std::vector<Activity> rows(pc::screenHeight, Activity::Wait);
    for (int y = 0; y < pc::screenHeight; ++y) {
        std::array<uint32_t, activityCount> sum{};
        for (int k = 0; k < t.rowRepeat; ++k) {
            const size_t line = size_t(t.firstShownLine + y * t.rowRepeat + k);
            if (line >= lines.size()) continue;
            for (size_t i = 0; i < sum.size(); ++i) sum[i] += lines[line][i];
        }
        rows[size_t(y)] = dominant(sum);
    }
    return rows;
}

} // namespace host

// The fold: the machine's records of a frame, one after another, into stretches of
// phases in contexts, and register events.
//
// The contexts are a stack: the main flow at the bottom, one more for every interrupt
// taken (Enter) and one less for every return (Return). Each context is in one phase
// at a time, the last that it named; until it names its first, it stands under a
// placeholder, and once it does, the time it spent before (the entry, an end of
// interrupt) is given to that first phase. Every record's cost is charged to the
// context on top, Enter's to the context it opens and Return's to the one it closes;
// the time between two records that none accounts for (HLT, the clock jumping to an
// event) is the context on top's too, in its phase of the moment.
#include "host/views/study.h"

#include <algorithm>
#include <cstdio>

namespace host {

namespace {

using pc::Record;

constexpr uint32_t mainFlowColour = 0x606060, unnamedInterruptColour = 0xA08060;

} // namespace

PhaseId FrameStudy::phaseNamed(std::string_view name) const {
    if (phases)
        for (size_t i = 0; i < phases->size(); ++i)
            if ((*phases)[i].name == name) return PhaseId(i);
    return noPhase;
}

Study::Study(const pc::TimingFacts& t) : timing_(t), phases_(std::make_shared<std::vector<PhaseInfo>>()) {
    const PhaseId main = placeholder("main flow", mainFlowColour);
    stack_.push_back({serials_++, 0, 0, main, main});
}

// A phase is known by its name and colour; the same PhaseName met again is found by
// its address.
PhaseId Study::intern(const PhaseName* name) {
    for (const auto& [p, id] : known_)
        if (p == name) return id;
    const std::string text = name && name->name ? name->name : "?";
    const uint32_t colour = name ? name->colour & 0xFFFFFF : 0;
    PhaseId id = noPhase;
    for (size_t i = 0; i < phases_->size(); ++i)
        if ((*phases_)[i].named && (*phases_)[i].name == text && (*phases_)[i].colour == colour) id = PhaseId(i);
    if (id == noPhase) {
        // Copied on change: frames already handed out keep the table they were made with.
        phases_ = std::make_shared<std::vector<PhaseInfo>>(*phases_);
        phases_->push_back({text, colour, true});
        id = PhaseId(phases_->size() - 1);
    }
    known_.emplace_back(name, id);
    return id;
}

PhaseId Study::placeholder(std::string name, uint32_t colour) {
    for (size_t i = 0; i < phases_->size(); ++i)
        if (!(*phases_)[i].named && (*phases_)[i].name == name) return PhaseId(i);
    phases_ = std::make_shared<std::vector<PhaseInfo>>(*phases_);
    phases_->push_back({std::move(name), colour, false});
    return PhaseId(phases_->size() - 1);
}

// [from, to) to the context on top, in its phase of the moment.
void Study::charge(FrameStudy& out, uint64_t from, uint64_t to) {
    Context& c = stack_.back();
    if (to <= from) return;
    if (!out.stretches.empty()) {
        Stretch& last = out.stretches.back();
        if (last.to == from && last.context == c.serial && last.phase == c.phase && last.part == c.part) {
            last.to = to;
            if (c.marks) {
                last.marks = uint16_t(last.marks + c.marks);
                last.mark = c.mark;
            }
            c.marks = 0;
            return;
        }
    }
    out.stretches.push_back({from, to, c.phase, c.part, c.serial, c.marks, c.marks ? c.mark : noPhase, c.depth});
    c.marks = 0;
}

// The context names its first phase: what it did before is that phase's, in this frame
// (an earlier frame has been handed out as it was).
void Study::named(Context& c, PhaseId phase, FrameStudy& out) {
    const PhaseId was = c.phase;
    c.name = phase;
    for (Stretch& s : out.stretches)
        if (s.context == c.serial && s.phase == was) s.phase = phase;
    for (RegisterEvent& e : out.events)
        if (e.context == c.serial) {
            e.contextName = phase;
            if (e.phase == was) e.phase = phase;
        }
    if (c.begin >= 0) out.interrupts[size_t(c.begin)].phase = phase;
}

void Study::enter(const Record& r, FrameStudy& out) {
    char name[24];
    std::snprintf(name, sizeof name, "interrupt %02Xh", unsigned(r.address & 0xFF));
    const PhaseId unnamed = placeholder(name, unnamedInterruptColour);
    Context c{serials_++, r.address, uint8_t(std::min<uint32_t>(r.value, 255)), unnamed, unnamed};
    c.begin = int(out.interrupts.size());
    out.interrupts.push_back({r.tick, UINT64_MAX, c.serial, r.address, c.depth, unnamed});
    stack_.push_back(c);
    charge(out, r.tick, r.tick + r.cost);
}

void Study::leave(const Record& r, FrameStudy& out) {
    // A return closes the context of its depth; any deeper one that never returned (a
    // handler that left by another way) closes with it.
    while (stack_.size() > 1 && stack_.back().depth > r.value) stack_.pop_back();
    charge(out, r.tick, r.tick + r.cost);
    const Context& c = stack_.back();
    if (stack_.size() == 1 || c.depth != r.value) return; // entered before the records began
    if (c.begin >= 0) out.interrupts[size_t(c.begin)].end = r.tick + r.cost;
    stack_.pop_back();
}

void Study::take(const Record& r, FrameStudy& out) {
    // A cost that ran past the next piece of work ends where that one begins. A record
    // of no cost (a register decoded, a phase named) may fall inside the operation that
    // carried it, and takes nothing from it.
    if (timedTo_ > r.tick && r.cost) {
        timedTo_ = r.tick;
        if (!out.stretches.empty() && out.stretches.back().to > r.tick)
            out.stretches.back().to = std::max(out.stretches.back().from, r.tick);
    }
    charge(out, timedTo_, r.tick);
    timedTo_ = std::max(timedTo_, r.tick);
    Context& c = stack_.back();
    switch (r.kind) {
    case Record::Enter: enter(r, out); break;
    case Record::Return: leave(r, out); break;
    case Record::Phase: {
        const PhaseId p = intern(r.phase);
        const bool first = !(*phases_)[c.phase].named && c.phase == c.name;
        c.part = r.width == 1 ? int32_t(r.value) : -1;
        if (first) named(c, p, out);
        c.phase = p;
        break;
    }
    case Record::Mark:
        ++c.marks;
        c.mark = intern(r.phase);
        break;
    case Record::Register:
        if (r.reg == pc::Reg::TimerCount && r.index == 0) {
            armedAt_ = r.tick;
            armedCount_ = r.value;
        }
        if (r.reg == pc::Reg::TimerMode && r.index == 0) armedMode_ = r.value >> 1 & 7;
        out.events.push_back({r, c.serial, c.name, c.phase, c.depth});
        break;
    default: charge(out, r.tick, r.tick + r.cost); break;
    }
    timedTo_ = std::max(timedTo_, r.tick + r.cost);
}

FrameStudy Study::frame(const pc::Frame& f, std::span<const Record> records) {
    FrameStudy out;
    out.frame = f;
    out.startTick = f.endTick - timing_.ticksPerFrame;
    out.armedAt = armedAt_;
    out.armedCount = armedCount_;
    out.armedMode = armedMode_;
    for (Context& c : stack_) c.begin = -1;
    // A record's work that began in the last frame and ended in this one.
    if (carried_.to > carried_.from) out.stretches.push_back(carried_);
    carried_ = {};
    for (const Record& r : records) take(r, out);
    if (!out.stretches.empty() && out.stretches.back().to > f.endTick) {
        Stretch& last = out.stretches.back();
        carried_ = last;
        carried_.from = f.endTick;
        carried_.marks = 0;
        last.to = f.endTick;
    }
    if (timedTo_ < f.endTick) {
        charge(out, timedTo_, f.endTick);
        timedTo_ = f.endTick;
    }
    out.phases = phases_;
    return out;
}

int flippedTo(const FrameStudy& s) {
    int to = -1;
    for (const RegisterEvent& e : s.events)
        if (e.record.reg == pc::Reg::StartAddress && e.tick() >= s.startTick) to = int(e.record.value);
    return to;
}

} // namespace host

// The timeline's words: what each register write that shapes the picture did, on the
// line where it landed, and each run of work a line or longer with its length. The
// names of the work are the program's phases; the names of values are its notes.
#include <algorithm>
#include <cstdio>

#include "host/views/study.h"

namespace host {

namespace {

constexpr uint32_t ink = 0xE8E8E8;

std::string format(const char* f, auto... args) {
    char b[320];
    std::snprintf(b, sizeof b, f, args...);
    return b;
}

struct Frame {
    const FrameStudy& s;
    const pc::TimingFacts& t;
    const ViewNotes& notes;
    bool vga;
    int lines;
    uint64_t perLine, start, end;
    int lineOf(uint64_t tick) const { return int((tick - start) / perLine); }
    // Who wrote: an interrupt by the name of its context, the main flow by what it was doing.
    std::string who(const RegisterEvent& e) const { return shortName(s.phase(e.depth ? e.contextName : e.phase).name); }
};

std::string pageWords(const ViewNotes& notes, uint32_t address) {
    const ViewNotes::Word* w = wordFor(notes.startAddresses, address);
    return w ? format("%s (start address %04X)", w->name.c_str(), address) : format("start address %04X", address);
}

// The interrupt the timer's count brings: the first taken within a line of its end.
std::string firedBy(const Frame& f, uint64_t fires) {
    const int at = f.lineOf(fires);
    if (at >= f.lines) return format("the timer's interrupt at line %d of the next frame", at - f.lines);
    for (const ContextBegin& c : f.s.interrupts)
        if (c.tick >= fires && c.tick < fires + f.perLine)
            return format("%s at line %d", shortName(f.s.phase(c.phase).name).c_str(), at);
    return format("the timer's interrupt at line %d", at);
}

void registerWords(const Frame& f, std::vector<TimelineLabel>& labels) {
    const std::vector<RegisterEvent>& events = f.s.events;
    for (size_t i = 0; i < events.size(); ++i) {
        const RegisterEvent& e = events[i];
        const pc::Record& r = e.record;
        if (r.tick < f.start || r.tick >= f.end) continue;
        const int line = f.lineOf(r.tick);
        const int64_t tick = int64_t(r.tick);
        switch (r.reg) {
        case pc::Reg::ColourSelect: {
            const uint32_t bank = r.value & 0x0F;
            const ViewNotes::Word* w = wordFor(f.notes.banks, bank);
            labels.push_back({line, tick,
                              format("line %d, %s: Colour Select %u, DAC %u-%u%s%s", line, f.who(e).c_str(), bank,
                                     bank * 16, bank * 16 + 15, w ? (": " + w->name).c_str() : "",
                                     f.vga ? "" : " (no such register on an EGA)"),
                              0x7FE0FF});
            break;
        }
        case pc::Reg::Dac: {
            const ViewNotes::Word* w = wordFor(f.notes.dacEntries, r.index);
            labels.push_back({line, tick,
                              format("line %d, %s: DAC %u = %u,%u,%u%s%s", line, f.who(e).c_str(), unsigned(r.index),
                                     r.value >> 16 & 0x3F, r.value >> 8 & 0x3F, r.value & 0x3F,
                                     w ? (" (" + w->name + ")").c_str() : "", f.vga ? "" : " (no DAC on an EGA)"),
                              0xFF9AD0});
            break;
        }
        case pc::Reg::StartAddress: {
            // The two halves of one change are one write: it is told at its second.
            auto next = std::find_if(events.begin() + long(i) + 1, events.end(),
                                     [](const RegisterEvent& n) { return n.record.reg == pc::Reg::StartAddress; });
            if (next != events.end() && next->context == e.context && next->record.index != r.index) continue;
            const ViewNotes::Word* w = wordFor(f.notes.startAddresses, r.value);
            labels.push_back({line, tick,
                              format("line %d: start address %04X written%s", line, r.value,
                                     w ? (" (the flip to " + w->name + ")").c_str() : ""),
                              0xFFFFFF});
            labels.push_back({f.lines - 1, -1,
                              format("%04X is taken over at the next retrace %s", r.value,
                                     f.vga ? "start (line 0 of the next frame)" : "end (line 3 of the next frame)"),
                              0xFFFFFF});
            break;
        }
        case pc::Reg::TimerCount: {
            if (r.index != 0) break;
            const ViewNotes::Word* w = wordFor(f.notes.counts, r.value);
            const uint64_t fires = r.tick + uint64_t(r.value) * 12;
            labels.push_back(
                {line, tick,
                 format("line %d: timer armed with %s%u = %.1f lines: %s", line, w ? (w->name + " ").c_str() : "",
                        r.value, double(r.value) * 12 / double(f.perLine), firedBy(f, fires).c_str()),
                 0xFFE030});
            break;
        }
        default: break;
        }
    }
}

// Runs of one phase (and part) of one context. A run goes on across what nests in it
// for less than a line (a split phase of a few microseconds inside the torus); nested
// work of a line or more ends it, and it begins again after. The runs of one phase's
// parts that follow each other in a context (the torus's depth groups) are also told
// as one, before them.
void runWords(const Frame& f, std::vector<TimelineLabel>& labels) {
    struct Run {
        bool open = false;
        PhaseId phase = 0, mark = noPhase;
        int32_t part = -1;
        uint32_t context = 0;
        uint64_t from = 0, to = 0;
        int marks = 0;
        int32_t lastPart = -1; // a series of parts: the first is part, the last this
        int parts = 0;
    };
    struct Told {
        bool series;
        TimelineLabel label;
    };
    std::vector<Told> told;
    const double usPerTick = 1e6 / double(f.t.clockHz);
    auto tell = [&](const Run& r, bool series) {
        if (r.to - r.from < f.perLine || (series && r.parts < 2)) return;
        std::string text = f.s.phase(r.phase).name;
        if (series)
            text += format(" %d to %d (%d parts)", r.part, r.lastPart, r.parts);
        else if (r.part >= 0)
            text += format(" %d", r.part);
        if (r.marks) text += format(", %d %ss", r.marks, f.s.phase(r.mark).name.c_str());
        text += format(": %.1f lines, %.0f us", double(r.to - r.from) / double(f.perLine),
                       double(r.to - r.from) * usPerTick);
        told.push_back({series, {f.lineOf(r.from), int64_t(r.from), text, f.s.phase(r.phase).colour}});
    };
    std::vector<Run> open, series;
    auto close = [&](size_t depth) {
        Run& r = open[depth];
        if (!r.open) return;
        r.open = false;
        tell(r, false);
        Run& g = series[depth];
        if (g.open && (r.part < 0 || r.phase != g.phase || r.context != g.context)) {
            tell(g, true);
            g.open = false;
        }
        if (r.part < 0) return;
        if (!g.open) {
            g = r;
            g.open = true;
            g.parts = 0;
            g.marks = 0;
        }
        g.to = r.to;
        if (g.parts == 0 || r.part != g.lastPart) ++g.parts;
        g.lastPart = r.part;
        g.marks += r.marks;
        if (r.marks) g.mark = r.mark;
    };
    for (const Stretch& st : f.s.stretches) {
        const uint64_t from = std::max(st.from, f.start), to = std::min(st.to, f.end);
        if (from >= to) continue;
        if (open.size() <= st.depth) {
            open.resize(size_t(st.depth) + 1);
            series.resize(open.size());
        }
        for (size_t d = size_t(st.depth) + 1; d < open.size(); ++d) close(d);
        Run& r = open[st.depth];
        const bool same = r.open && r.context == st.context && r.phase == st.phase && r.part == st.part;
        if (same && from - r.to < f.perLine) {
            r.to = to;
            r.marks += st.marks;
            if (st.marks) r.mark = st.mark;
            continue;
        }
        close(st.depth);
        r = {true, st.phase, st.marks ? st.mark : noPhase, st.part, st.context, from, to, st.marks};
    }
    for (size_t d = 0; d < open.size(); ++d) {
        close(d);
        if (series[d].open) tell(series[d], true);
    }
    std::stable_sort(told.begin(), told.end(), [](const Told& a, const Told& b) {
        return a.label.tick != b.label.tick ? a.label.tick < b.label.tick : a.series > b.series;
    });
    for (const Told& t : told) labels.push_back(t.label);
}

} // namespace

const ViewNotes::Word* wordFor(const std::vector<ViewNotes::Word>& words, uint32_t value) {
    for (const ViewNotes::Word& w : words)
        if (w.value == value) return &w;
    return nullptr;
}

std::string shortName(std::string_view name) {
    if (const size_t colon = name.rfind(": "); colon != std::string_view::npos) name.remove_prefix(colon + 2);
    if (!name.empty() && name.back() == ')')
        if (const size_t open = name.rfind(" ("); open != std::string_view::npos) name = name.substr(0, open);
    return std::string(name);
}

std::vector<TimelineLabel> timelineLabels(const FrameStudy& s, const pc::TimingFacts& t, const ViewNotes& notes) {
    const Frame f{s,
                  t,
                  notes,
                  t.linesPerFrame == pc::vgaTiming.linesPerFrame,
                  t.linesPerFrame,
                  t.ticksPerFrame / uint64_t(t.linesPerFrame),
                  s.startTick,
                  s.startTick + t.ticksPerFrame};
    std::vector<TimelineLabel> labels;
    const uint16_t shown = s.frame.startAddress ? s.frame.startAddress[t.firstShownLine] : 0;
    labels.push_back({0, -1, "line 0: the retrace begins; the picture shows " + pageWords(notes, shown), ink});
    registerWords(f, labels);
    runWords(f, labels);
    return labels;
}

} // namespace host

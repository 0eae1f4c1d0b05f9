// The timeline: one frame as a chart against the beam. Time runs down the page as the
// beam does, one band of pixels per scan line; lanes side by side show the screen
// band, the picture, what the processor did across each line, the timer's count, and
// the register writes with what they mean.
#include <algorithm>
#include <cstdio>

#include "host/views/study.h"

namespace host {

namespace {

constexpr uint32_t background = 0x14141C, ink = 0xE8E8E8, dim = 0x9090A0, rule = 0x303040;
constexpr uint32_t retraceColour = 0x5A1E1E, borderColour = 0x202028;

std::string format(const char* f, auto... args) {
    char b[256];
    std::snprintf(b, sizeof b, f, args...);
    return b;
}

// A band's colour when the notes give none: dim, one per Colour Select value.
uint32_t bankColour(const ViewNotes& notes, uint32_t v) {
    if (const ViewNotes::Word* w = wordFor(notes.banks, v); w && w->colour) return w->colour;
    static constexpr uint32_t dimColours[8] = {0x2F6B3A, 0x2F4F7A, 0x6B4A2F, 0x4A4A18,
                                               0x5B3A7A, 0x2F6B6B, 0x7A2F4A, 0x505050};
    return dimColours[v % 8];
}

// A phase given in parts shows every other part darker, so that the parts tell apart.
uint32_t darker(uint32_t c) {
    return (((c >> 16 & 0xFF) * 7 / 10) << 16) | (((c >> 8 & 0xFF) * 7 / 10) << 8) | ((c & 0xFF) * 7 / 10);
}

constexpr uint32_t countColours[4] = {0xC8A020, 0x20A0C8, 0xB060D0, 0x60C060};

struct Label {
    int want;  // the chart row it belongs to
    int markX; // where its mark is, in the processor lane (-1: none)
    std::string text;
    uint32_t colour;
};

} // namespace

// The header's lines: two of the chart's own, then the program's.
TimelineLayout timelineLayout(const pc::TimingFacts& t, const ViewNotes& notes) {
    const int headerLines = 2 + int(notes.about.size());
    return {32 + headerLines * 12 + 20, std::max(2, 900 / t.linesPerFrame), 196 + pc::screenWidth + 12, 228};
}

int TimelineLayout::xOf(uint64_t tick, uint64_t startTick, uint64_t ticksPerLine) const {
    return laneX + int((tick - startTick) % ticksPerLine * uint64_t(laneWidth) / ticksPerLine);
}

Image drawTimeline(const FrameStudy& s, const pc::TimingFacts& t, const ViewNotes& notes, int64_t displayed) {
    const bool vga = t.linesPerFrame == pc::vgaTiming.linesPerFrame;
    const int lines = t.linesPerFrame;
    const uint64_t perLine = t.ticksPerFrame / uint64_t(lines);
    const TimelineLayout layout = timelineLayout(t, notes);
    const int P = layout.pixelsPerLine;
    const double usPerTick = 1e6 / double(t.clockHz);
    const uint64_t start = s.startTick, end = start + t.ticksPerFrame;

    // The header: what the chart is, then what the program says of itself.
    std::vector<std::string> header = {
        format("Time runs down the page as the beam does: %d px per scan line, %d lines of %llu crystal ticks "
               "(%.1f us) each.",
               P, lines, (unsigned long long)perLine, double(perLine) * usPerTick)};
    std::string lane = "The processor lane shows each line's time from left to right.";
    if (!notes.counts.empty()) {
        lane += " The program's counts:";
        for (size_t i = 0; i < notes.counts.size(); ++i)
            lane += format("%s %s %u", i ? "," : "", notes.counts[i].name.c_str(), notes.counts[i].value);
        lane += " (PIT clocks of 12 ticks).";
    }
    header.push_back(lane);
    header.insert(header.end(), notes.about.begin(), notes.about.end());

    // Columns.
    const int rulerX = 8, bandX = 56, bandW = 132, picX = 196, picW = pc::screenWidth, cpuX = layout.laneX,
              cpuW = layout.laneWidth, pitX = cpuX + cpuW + 12, pitW = 120, eventX = pitX + pitW + 16;
    const int chartY = layout.chartY, chartH = lines * P;
    auto xOfTick = [&](uint64_t tick) { return layout.xOf(tick, s.startTick, perLine); };

    // The phases of the frame with their time: the main flow's first, then the
    // interrupts', each in the order the frame met them.
    std::vector<uint64_t> total(s.phases ? s.phases->size() : 0);
    std::vector<bool> parted(total.size());
    std::vector<std::pair<int, PhaseId>> order; // (depth, phase), by first time in the frame
    for (const Stretch& st : s.stretches) {
        const uint64_t from = std::max(st.from, start), to = std::min(st.to, end);
        if (to <= from) continue;
        if (!total[st.phase]) order.emplace_back(st.depth, st.phase);
        total[st.phase] += to - from;
        if (st.part >= 0) parted[st.phase] = true;
    }
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const int shown = int(order.size());
    // The counts channel 0 ran down in the frame, each with its colour.
    std::vector<uint32_t> counts;
    auto countIndex = [&](uint32_t value) {
        for (size_t i = 0; i < notes.counts.size(); ++i)
            if (notes.counts[i].value == value) return i;
        auto at = std::find(counts.begin(), counts.end(), value);
        if (at == counts.end()) at = counts.insert(at, value);
        return notes.counts.size() + size_t(at - counts.begin());
    };
    std::vector<uint32_t> laneCounts; // in order of first sight, for the legend
    auto see = [&](uint32_t value) {
        if (value && std::find(laneCounts.begin(), laneCounts.end(), value) == laneCounts.end())
            laneCounts.push_back(value);
    };
    for (const RegisterEvent& e : s.events)
        if (e.record.reg == pc::Reg::TimerCount && e.record.index == 0 && e.tick() >= start) see(e.record.value);
    see(s.armedCount);

    // ---- the labels, placed first: they decide the picture's height ----
    std::vector<Label> labels;
    for (const TimelineLabel& l : timelineLabels(s, t, notes))
        labels.push_back({chartY + l.line * P, l.tick >= 0 ? xOfTick(uint64_t(l.tick)) : -1, l.text, l.colour});
    std::stable_sort(labels.begin(), labels.end(), [](const Label& a, const Label& b) { return a.want < b.want; });
    std::vector<int> placed;
    int next = chartY;
    for (const Label& l : labels) {
        const int y = std::max(l.want, next);
        placed.push_back(y);
        next = y + 10;
    }
    const int chartBottom = std::max(chartY + chartH, next);
    const int legendY = chartBottom + 16;
    const int legendRows = (shown + 1) / 2 + (int(laneCounts.size()) + 1) / 2;
    const int height = legendY + 14 + legendRows * 14 + 6 + 2 * 12 + 16;
    int width = 8 + 940;
    for (const Label& l : labels) width = std::max(width, eventX + 10 + textWidth(l.text) + 8);

    Canvas c(width, height, background);

    // ---- header ----
    c.text(8, 8,
           format("Displayed frame %lld on the %s: where the time goes", (long long)displayed, vga ? "VGA" : "EGA"),
           ink, 2);
    for (size_t i = 0; i < header.size(); ++i) c.text(8, 32 + int(i) * 12, header[i], dim);
    c.text(rulerX, chartY - 14, "line", dim);
    c.text(bandX, chartY - 14, "screen band", dim);
    c.text(picX, chartY - 14, "what the beam shows", dim);
    c.text(cpuX, chartY - 14, "processor, time ->", dim);
    c.text(pitX, chartY - 14, "PIT count", dim);
    c.text(eventX, chartY - 14, "register writes and the work, as they land", dim);

    // ---- the ruler and the bands ----
    for (int line = 0; line < lines; ++line) {
        const int y = chartY + line * P;
        if (line % 10 == 0) c.fill(bandX - 10, y, line % 50 == 0 ? 8 : 4, 1, dim);
        if (line % 50 == 0) c.text(rulerX, y - 3, format("%3d", line), dim);
    }
    // The Colour Select in force per line, and who wrote it; the last write of the frame
    // was in force at its start too.
    std::vector<const RegisterEvent*> bank(size_t(lines), nullptr);
    {
        std::vector<const RegisterEvent*> writes;
        for (const RegisterEvent& e : s.events)
            if (e.record.reg == pc::Reg::ColourSelect && e.tick() >= start && e.tick() < end) writes.push_back(&e);
        const RegisterEvent* b = writes.empty() ? nullptr : writes.back();
        size_t e = 0;
        for (int line = 0; line < lines; ++line) {
            const uint64_t lineStart = start + uint64_t(line) * perLine;
            while (e < writes.size() && writes[e]->tick() <= lineStart) b = writes[e++];
            bank[size_t(line)] = b;
        }
    }
    const int shownEnd = t.firstShownLine + t.shownLines;
    auto bandOf = [&](int line) -> std::pair<std::string, uint32_t> {
        if (line < t.retraceLines) return {"retrace", retraceColour};
        if (line < t.firstShownLine || line >= shownEnd) return {"border", borderColour};
        const RegisterEvent* b = bank[size_t(line)];
        if (!b) return {"picture", 0x404040};
        const uint32_t v = b->record.value & 0x0F;
        // An EGA has no Colour Select: its bands are only where the writes fall.
        if (!vga) return {"from the " + shortName(s.phase(b->contextName).name), bankColour(notes, v)};
        const ViewNotes::Word* w = wordFor(notes.banks, v);
        return {w ? (w->shortName.empty() ? w->name : w->shortName) : format("Colour Select %u", v),
                bankColour(notes, v)};
    };
    for (int line = 0; line < lines;) {
        auto [name, colour] = bandOf(line);
        int to = line;
        while (to < lines && bandOf(to).first == name) ++to;
        const int y = chartY + line * P, h = (to - line) * P;
        c.fill(bandX, y, bandW, h, colour);
        c.fill(bandX, y, bandW, 1, rule);
        std::string text = name;
        if (line >= t.firstShownLine && to <= shownEnd && name != "border")
            text = format("rows %d-%d", (line - t.firstShownLine) / t.rowRepeat,
                          (to - t.firstShownLine) / t.rowRepeat - 1);
        if (h >= 10) c.text(bandX + 4, y + 2, text, ink);
        if (h >= 20 && text != name) c.text(bandX + 4, y + 12, name, dim);
        line = to;
    }

    // ---- the picture, line by line as the beam drew it ----
    const uint32_t* picture = s.frame.image ? s.frame.lines() : nullptr;
    for (int line = 0; line < lines; ++line) {
        const int y = chartY + line * P;
        if (line < t.retraceLines) {
            c.fill(picX, y, picW, P, retraceColour);
            continue;
        }
        if (line < t.firstShownLine || line >= shownEnd || !picture) {
            c.fill(picX, y, picW, P, borderColour);
            continue;
        }
        const uint32_t* src = picture + size_t(line - t.firstShownLine) * pc::screenWidth;
        for (int k = 0; k < P; ++k) std::copy_n(src, pc::screenWidth, &c.image.rgb[size_t(y + k) * width + picX]);
    }
    if (t.retraceLines * P >= 8) c.text(picX + 4, chartY, "vertical retrace", ink);

    // ---- the processor lane: each stretch in its phase's colour, where it fell ----
    // The parts of a phase alternate in shade in the order they come, whatever their numbers.
    c.fill(cpuX, chartY, cpuW, chartH, borderColour);
    std::vector<int32_t> lastPart(total.size(), -1);
    std::vector<bool> shaded(total.size());
    for (const Stretch& st : s.stretches) {
        uint64_t from = std::max(st.from, start);
        const uint64_t to = std::min(st.to, end);
        uint32_t colour = s.phase(st.phase).colour;
        if (st.part >= 0 && st.part != lastPart[st.phase]) {
            if (lastPart[st.phase] >= 0) shaded[st.phase] = !shaded[st.phase];
            lastPart[st.phase] = st.part;
        }
        if (st.part >= 0 && shaded[st.phase]) colour = darker(colour);
        while (from < to) {
            const uint64_t line = (from - start) / perLine;
            const uint64_t lineEnd = std::min(to, start + (line + 1) * perLine);
            const int x0 = xOfTick(from);
            const int x1 = lineEnd == start + (line + 1) * perLine ? cpuX + cpuW : xOfTick(lineEnd);
            c.fill(x0, chartY + int(line) * P, std::max(1, x1 - x0), P, colour);
            from = lineEnd;
        }
    }

    // ---- the timer's count: the bar shrinks as channel 0 counts down ----
    {
        uint64_t armedAt = s.armedAt;
        uint32_t count = s.armedCount;
        uint8_t mode = s.armedMode;
        size_t e = 0;
        const double full = double(t.ticksPerFrame) / 12;
        for (int line = 0; line < lines; ++line) {
            const uint64_t at = start + uint64_t(line) * perLine;
            for (; e < s.events.size() && s.events[e].tick() <= at; ++e) {
                const pc::Record& r = s.events[e].record;
                if (r.reg == pc::Reg::TimerMode && r.index == 0) mode = r.value >> 1 & 7;
                if (r.reg == pc::Reg::TimerCount && r.index == 0) {
                    armedAt = r.tick;
                    count = r.value;
                }
            }
            if (!count || at < armedAt) continue;
            // Modes 2 and 3 load the count again when it runs out; the others count once.
            const uint64_t clocks = (at - armedAt) / 12;
            const bool periodic = mode & 2;
            if (!periodic && clocks >= count) continue;
            const uint64_t left = count - clocks % count;
            const int w = std::max(1, int(double(left) / full * pitW));
            c.fill(pitX, chartY + line * P, std::min(w, pitW), P, countColours[countIndex(count) % 4]);
        }
        c.fill(pitX, chartY, 1, chartH, rule);
    }

    // ---- the labels with their marks ----
    for (size_t i = 0; i < labels.size(); ++i) {
        const Label& l = labels[i];
        const int y = placed[i];
        if (l.markX >= 0) {
            c.fill(l.markX - 1, l.want - 1, 3, P + 2, 0xFFFFFF);
            c.fill(l.markX, l.want, 1, P, l.colour);
            c.fill(cpuX + cpuW + 1, l.want + P / 2, pitW + 8, 1, 0x505060);
        }
        // A leader from the lane to the label, bent down when the label had to move.
        c.fill(eventX - 8, l.want + P / 2, 4, 1, 0x505060);
        if (y != l.want) c.fill(eventX - 4, l.want + P / 2, 1, y + 4 - l.want - P / 2, 0x505060);
        c.fill(eventX - 4, y + 4, 3, 1, 0x505060);
        c.fill(eventX, y, 6, 7, l.colour);
        c.text(eventX + 10, y, l.text, ink);
    }

    // ---- the legend: the phases of the frame, each with its share ----
    c.text(8, legendY, "Processor lane:", ink);
    int i = 0;
    for (const auto& [depth, p] : order) {
        const int x = 8 + (i % 2) * 470, y = legendY + 14 + (i / 2) * 14;
        const PhaseInfo& info = s.phase(PhaseId(p));
        c.fill(x, y, 20, 8, info.colour);
        if (parted[p]) c.fill(x + 10, y, 10, 8, darker(info.colour));
        const double share = 100.0 * double(total[p]) / double(t.ticksPerFrame);
        c.text(x + 28, y, info.name + (share < 0.5 ? std::string("  <1%") : format("  %.0f%%", share)), ink);
        ++i;
    }
    int ky = legendY + 14 + ((i + 1) / 2) * 14 + 6;
    for (size_t k = 0; k < laneCounts.size(); ++k) {
        const int x = 8 + int(k % 2) * 470, y = ky + int(k / 2) * 14;
        const ViewNotes::Word* w = wordFor(notes.counts, laneCounts[k]);
        c.fill(x, y, 20, 8, countColours[countIndex(laneCounts[k]) % 4]);
        c.text(x + 28, y,
               w ? format("PIT counting down %s (%u)", w->name.c_str(), laneCounts[k])
                 : format("PIT counting down %u", laneCounts[k]),
               ink);
    }
    ky += int((laneCounts.size() + 1) / 2) * 14;
    c.text(8, ky, "The bar is one frame's worth of PIT clocks. A phase given in numbered parts shows every other part",
           dim);
    c.text(8, ky + 12, "darker. A white mark in the processor lane is the moment of a write.", dim);
    return c.image;
}

} // namespace host

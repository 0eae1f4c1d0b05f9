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

std::string bankName(uint32_t v) {
    switch (v) {
    case 0: return "torus shading ramp";
    case 4: return "logo colours";
    case 8: return "black and the pulse colour";
    default: return "bank " + std::to_string(v * 16);
    }
}

std::string bankShort(uint32_t v) {
    switch (v) {
    case 0: return "torus ramp";
    case 4: return "logo colours";
    case 8: return "scroller bank";
    default: return "bank " + std::to_string(v * 16);
    }
}

uint32_t bankColour(uint32_t v) {
    switch (v) {
    case 0: return 0x2F6B3A;
    case 4: return 0x5B3A7A;
    case 8: return 0x4A4A18;
    default: return 0x404040;
    }
}

struct Label {
    int want;       // the chart row it belongs to
    int markX;      // where its mark is, in the processor lane (-1: none)
    std::string text;
    uint32_t colour;
};

} // namespace

std::vector<TimelineLabel> timelineLabels(const FrameStudy& s, const pc::TimingFacts& t) {
    const bool vga = t.linesPerFrame == pc::vgaTiming.linesPerFrame;
    const int lines = t.linesPerFrame;
    const uint64_t perLine = t.ticksPerFrame / uint64_t(lines);
    const double usPerTick = 1e6 / double(t.clockHz);
    const uint64_t start = s.startTick, end = start + t.ticksPerFrame;
    auto lineOf = [&](uint64_t tick) { return int((tick - start) / perLine); };
    std::vector<TimelineLabel> labels;
    const uint16_t shownStart = s.frame.startAddress ? s.frame.startAddress[t.firstShownLine] : 0;
    labels.push_back({0, -1,
                      format("line 0: the retrace begins; the picture shows page %d (start address %04X)", shownStart ? 1 : 0,
                             shownStart),
                      ink});
    for (const RegisterEvent& e : s.events) {
        if (e.tick < start || e.tick >= end) continue;
        const int line = lineOf(e.tick), y = line;
        const int64_t x = int64_t(e.tick);
        const char* phase = e.by == Activity::Split ? "split phase" : "bottom phase";
        switch (e.kind) {
        case RegisterEvent::ColourSelect:
            labels.push_back({y, x,
                              format("line %d, %s: Colour Select %u, DAC %u-%u: %s%s", line, phase, e.value,
                                     e.value * 16, e.value * 16 + 15, bankName(e.value).c_str(),
                                     vga ? "" : " (no such register on an EGA)"),
                              0x7FE0FF});
            break;
        case RegisterEvent::Dac:
            labels.push_back({y, x,
                              format("line %d, %s: DAC %u = %u,%u,%u%s%s", line, phase, e.value, e.rgb[0], e.rgb[1],
                                     e.rgb[2], e.value == 143 ? " (the pulse colour)" : "",
                                     vga ? "" : " (no DAC on an EGA)"),
                              0xFF9AD0});
            break;
        case RegisterEvent::StartAddress:
            labels.push_back({y, x,
                              format("line %d: start address %04X written (the flip to page %d)", line, e.value,
                                     e.value ? 1 : 0),
                              0xFFFFFF});
            labels.push_back({lines - 1, -1,
                              format("%04X is taken over at the next retrace %s", e.value,
                                     vga ? "start (line 0 of the next frame)" : "end (line 3 of the next frame)"),
                              0xFFFFFF});
            break;
        case RegisterEvent::TimerArmed: {
            const bool delay = e.by != Activity::Split;
            const uint64_t fires = e.tick + uint64_t(e.value) * 12;
            const int at = lineOf(fires);
            const std::string where = at < lines ? format("line %d", at) : format("line %d of the next frame", at - lines);
            labels.push_back({y, x,
                              format("line %d: timer armed with %s %u = %.1f lines: %s at %s", line,
                                     delay ? "delayTime" : "bottomTime", e.value,
                                     double(e.value) * 12 / double(perLine), delay ? "split phase" : "bottom phase",
                                     where.c_str()),
                              0xFFE030});
            break;
        }
        }
    }
    // Runs of one activity, with their lengths.
    {
        Activity run = Activity::Startup;
        uint64_t runFrom = 0;
        int faces = 0, lastFace = -1;
        bool open = false;
        auto close = [&](uint64_t to) {
            if (!open || to - runFrom < perLine) return;
            std::string text = activityName(run);
            if (run == Activity::Torus) text += format(", %d faces", faces);
            text += format(": %.1f lines, %.0f us", double(to - runFrom) / double(perLine),
                           double(to - runFrom) * usPerTick);
            labels.push_back({lineOf(runFrom), int64_t(runFrom), text, activityColour(run)});
        };
        for (const Stretch& st : s.stretches) {
            const uint64_t from = std::max(st.from, start), to = std::min(st.to, end);
            // The split phase is a few microseconds inside whatever it interrupts; its
            // writes have labels of their own.
            if (from >= to || (st.what == Activity::Split && open)) continue;
            if (!open || st.what != run) {
                close(from);
                run = st.what;
                runFrom = from;
                faces = 0;
                lastFace = -1;
                open = true;
            }
            if (st.what == Activity::Torus && st.face != lastFace) {
                ++faces;
                lastFace = st.face;
            }
        }
        close(end);
    }
    return labels;
}

Image drawTimeline(const FrameStudy& s, const pc::TimingFacts& t, uint16_t delayTime, uint16_t bottomTime,
                   int64_t displayed) {
    const bool vga = t.linesPerFrame == pc::vgaTiming.linesPerFrame;
    const int lines = t.linesPerFrame;
    const uint64_t perLine = t.ticksPerFrame / uint64_t(lines);
    const int P = std::max(2, 900 / lines); // chart pixels per scan line
    const double usPerTick = 1e6 / double(t.clockHz);

    // Columns.
    const int rulerX = 8, bandX = 56, bandW = 132, picX = 196, picW = pc::screenWidth, cpuX = picX + picW + 12,
              cpuW = 228, pitX = cpuX + cpuW + 12, pitW = 120, eventX = pitX + pitW + 16;
    const int chartY = 112, chartH = lines * P;
    auto xOfTick = [&](uint64_t tick) { return cpuX + int((tick - s.startTick) % perLine * uint64_t(cpuW) / perLine); };
    const uint64_t start = s.startTick, end = start + t.ticksPerFrame;

    // ---- the labels, placed first: they decide the picture's height ----
    std::vector<Label> labels;
    for (const TimelineLabel& l : timelineLabels(s, t))
        labels.push_back({chartY + l.line * P, l.tick >= 0 ? xOfTick(uint64_t(l.tick)) : -1, l.text, l.colour});
    uint32_t bankAtStart = 0;
    bool anyBank = false;
    for (const RegisterEvent& e : s.events)
        if (e.kind == RegisterEvent::ColourSelect) {
            bankAtStart = e.value; // the last one of the frame was in force at its start too
            anyBank = true;
        }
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
    const int height = legendY + 7 * 14 + 24;
    int width = 8 + 940;
    for (const Label& l : labels) width = std::max(width, eventX + 10 + textWidth(l.text) + 8);

    Canvas c(width, height, background);

    // ---- header ----
    c.text(8, 8,
           format("Displayed frame %lld on the %s: where the time goes", (long long)displayed, vga ? "VGA" : "EGA"),
           ink, 2);
    c.text(8, 32,
           format("Time runs down the page as the beam does: %d px per scan line, %d lines of %llu crystal ticks "
                  "(%.1f us) each.",
                  P, lines, (unsigned long long)perLine, double(perLine) * usPerTick),
           dim);
    c.text(8, 44,
           format("The processor lane shows each line's time from left to right. The handler's counts: delayTime %u, "
                  "bottomTime %u",
                  delayTime, bottomTime),
           dim);
    c.text(8, 56, "(PIT clocks of 12 ticks, from the retrace to the split phase and on to the bottom phase).", dim);
    c.text(8, 68,
           "The timer interrupt comes twice a frame: the split phase switches the colour bank below the logo; the bottom "
           "phase",
           dim);
    c.text(8, 80,
           "pulses a colour, flips the pages, waits for the retrace, re-arms the timer and draws the scroller. The frame "
           "loop clears and draws.",
           dim);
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
    // Bank in force per line, from the trace's Colour Select writes.
    std::vector<uint32_t> bank(size_t(lines), bankAtStart);
    {
        uint32_t b = bankAtStart;
        size_t e = 0;
        std::vector<const RegisterEvent*> cs;
        for (const RegisterEvent& ev : s.events)
            if (ev.kind == RegisterEvent::ColourSelect && ev.tick >= start && ev.tick < end) cs.push_back(&ev);
        for (int line = 0; line < lines; ++line) {
            const uint64_t lineStart = start + uint64_t(line) * perLine;
            while (e < cs.size() && cs[e]->tick <= lineStart) b = cs[e++]->value;
            bank[size_t(line)] = b;
        }
    }
    const int shownEnd = t.firstShownLine + t.shownLines;
    auto bandOf = [&](int line) -> std::pair<std::string, uint32_t> {
        if (line < t.retraceLines) return {"retrace", retraceColour};
        if (line < t.firstShownLine || line >= shownEnd) return {"border", borderColour};
        if (!anyBank) return {"picture", 0x404040};
        const uint32_t b = bank[size_t(line)];
        // An EGA has no Colour Select: its bands are only where the handler's writes fall.
        if (!vga) return {b == 4 ? "from the retrace" : b == 0 ? "from the split" : "from the bottom", bankColour(b)};
        return {bankShort(b), bankColour(b)};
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
            text = format("rows %d-%d", (line - t.firstShownLine) / t.rowRepeat, (to - t.firstShownLine) / t.rowRepeat - 1);
        if (h >= 10) c.text(bandX + 4, y + 2, text, ink);
        if (h >= 20 && text != name) c.text(bandX + 4, y + 12, name, dim);
        line = to;
    }

    // ---- the picture, line by line as the beam drew it ----
    const uint32_t* shown = s.frame.image ? s.frame.lines() : nullptr;
    for (int line = 0; line < lines; ++line) {
        const int y = chartY + line * P;
        if (line < t.retraceLines) {
            c.fill(picX, y, picW, P, retraceColour);
            continue;
        }
        if (line < t.firstShownLine || line >= shownEnd || !shown) {
            c.fill(picX, y, picW, P, borderColour);
            continue;
        }
        const uint32_t* src = shown + size_t(line - t.firstShownLine) * pc::screenWidth;
        for (int k = 0; k < P; ++k) std::copy_n(src, pc::screenWidth, &c.image.rgb[size_t(y + k) * width + picX]);
    }
    if (t.retraceLines * P >= 8) c.text(picX + 4, chartY, "vertical retrace", ink);

    // ---- the processor lane ----
    c.fill(cpuX, chartY, cpuW, chartH, activityColour(Activity::Wait));
    for (const Stretch& st : s.stretches) {
        uint64_t from = std::max(st.from, start);
        const uint64_t to = std::min(st.to, end);
        uint32_t colour = activityColour(st.what);
        if (st.what == Activity::Torus && (st.face & 1)) colour = 0x27873A; // faces alternate in shade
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
        bool delay = true;
        size_t e = 0;
        const double full = double(t.ticksPerFrame) / 12;
        for (int line = 0; line < lines; ++line) {
            const uint64_t at = start + uint64_t(line) * perLine;
            while (e < s.events.size() && s.events[e].tick <= at) {
                if (s.events[e].kind == RegisterEvent::TimerArmed) {
                    armedAt = s.events[e].tick;
                    count = s.events[e].value;
                    delay = s.events[e].by != Activity::Split;
                }
                ++e;
            }
            if (!count || at < armedAt) continue;
            const uint64_t left = count - ((at - armedAt) / 12) % count; // mode 2 reloads at 0
            const int w = std::max(1, int(double(left) / full * pitW));
            c.fill(pitX, chartY + line * P, std::min(w, pitW), P, delay ? 0xC8A020 : 0x20A0C8);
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

    // ---- the legend, with each activity's share of the frame ----
    std::array<uint64_t, activityCount> total{};
    for (const Stretch& st : s.stretches) {
        const uint64_t from = std::max(st.from, start), to = std::min(st.to, end);
        if (to > from) total[size_t(st.what)] += to - from;
    }
    c.text(8, legendY, "Processor lane:", ink);
    int i = 0;
    for (int a = 1; a < activityCount; ++a) {
        const int x = 8 + (i % 2) * 470, y = legendY + 14 + (i / 2) * 14;
        c.fill(x, y, 20, 8, activityColour(Activity(a)));
        if (Activity(a) == Activity::Torus) c.fill(x + 10, y, 10, 8, 0x27873A);
        c.text(x + 28, y,
               format("%s  %.0f%%", activityName(Activity(a)), 100.0 * double(total[size_t(a)]) / double(t.ticksPerFrame)),
               ink);
        ++i;
    }
    const int ky = legendY + 14 + ((i + 1) / 2) * 14 + 6;
    c.fill(8, ky, 20, 8, 0xC8A020);
    c.text(36, ky, "PIT counting down delayTime", ink);
    c.fill(300, ky, 20, 8, 0x20A0C8);
    c.text(328, ky, "PIT counting down bottomTime (bar: one frame's worth of clocks)", ink);
    c.text(8, ky + 14,
           "Torus faces alternate in shade (a face: stores of one colour down consecutive rows; the depth groups leave no",
           dim);
    c.text(8, ky + 26, "mark on the bus). A white mark in the processor lane is the moment of a write.", dim);
    return c.image;
}

} // namespace host

// What the beam tests share: the two adapters' timing in mode 0x0D, every finished
// frame copied out of the sink, the timer armed by hand, and the trace's writes by port.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/runtime.h"
#include "support/machine_fixture.h"
#include "video/graphics.h"

namespace beam_fixture {

// The timing table of the two adapters in mode 0x0D.
struct Beam {
    pc::Adapter adapter;
    uint64_t ticksPerLine;
    int lines;
    int retraceLines;
    int firstShown;
    int rowRepeat;
    double hz;
    uint64_t frameTicks() const { return ticksPerLine * uint64_t(lines); }
    int shownLines() const { return 200 * rowRepeat; }
};
constexpr Beam vga{pc::Adapter::VGA, 455, 449, 2, 37, 2, 70.086};
constexpr Beam ega{pc::Adapter::EGA, 912, 262, 3, 37, 1, 59.923};

inline const char* name(const Beam& b) { return b.adapter == pc::Adapter::VGA ? "VGA" : "EGA"; }

// Every finished frame, copied out of the sink.
struct Captured {
    uint64_t number = 0, endTick = 0;
    std::vector<uint8_t> colourSelect;
    std::vector<uint16_t> startAddress;
    std::vector<uint32_t> lines; // 320 per shown scan line
    std::vector<uint32_t> rgb;   // 320 x 200
    uint32_t lineColour(int shownLine, int x = 0) const { return lines[size_t(shownLine) * 320 + size_t(x)]; }
    uint32_t pixel(int x, int y) const { return rgb[size_t(y) * 320 + size_t(x)]; }
};
struct FrameLog {
    std::map<uint64_t, Captured> frames;
    explicit FrameLog(pc::Machine& m) {
        m.setFrameSink([this](const pc::Frame& f) {
            Captured c;
            c.number = f.number;
            c.endTick = f.endTick;
            c.colourSelect.assign(f.colourSelect, f.colourSelect + f.linesPerFrame);
            c.startAddress.assign(f.startAddress, f.startAddress + f.linesPerFrame);
            c.lines.assign(f.lines(), f.lines() + size_t(f.shownLines) * 320);
            c.rgb.assign(f.rgb(), f.rgb() + 320 * 200);
            frames[f.number] = std::move(c);
        });
    }
    const Captured& at(uint64_t n) const { return frames.at(n); }
};

inline uint64_t nextFrameStart(pc::Machine& m, const Beam& b) {
    return (m.now() / b.frameTicks() + 1) * b.frameTicks();
}

// Channel 0 as a rate generator of `count` clocks; returns the tick the count loaded.
inline uint64_t arm(pc::Machine& m, uint16_t count) {
    disable();
    outp(0x43, 0x34);
    outp(0x40, uint8_t(count));
    uint64_t at = m.now();
    outp(0x40, uint8_t(count >> 8));
    enable();
    return at;
}
inline void stopTimer() {
    disable();
    outp(0x43, 0x32);
    outp(0x40, 0);
    outp(0x40, 0);
    enable();
}

// The tick of the last write of `value` to `port` in the trace.
inline uint64_t lastWrite(const pc::Trace& t, uint16_t port, int value = -1) {
    uint64_t at = 0;
    for (const auto& a : t.log)
        if (a.kind == pc::Access::Out && a.address == port && (value < 0 || a.value == uint32_t(value))) at = a.tick;
    return at;
}
inline uint64_t firstWrite(const pc::Trace& t, uint16_t port, int value = -1) {
    for (const auto& a : t.log)
        if (a.kind == pc::Access::Out && a.address == port && (value < 0 || a.value == uint32_t(value))) return a.tick;
    return 0;
}

// Colour 1 everywhere in page 0.
inline void fillPageWithColour1() {
    enablePlanes(0x01);
    fmemset(Far<void>(0xA000, 0), 0xFF, 8000);
    enablePlanes(0x0F);
}

constexpr uint32_t red = 0xFF0000, green = 0x00FF00, blue = 0x0000FF;

} // namespace beam_fixture

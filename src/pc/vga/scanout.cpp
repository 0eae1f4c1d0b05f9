// The beam. Lines are rendered in order, each once it has begun, with the registers
// and memory as they stand at that moment; rendering is driven by catchUp() before
// every write to the adapter and by the machine at every frame start.
#include <array>
#include <cstring>

#include "pc/vga/vga.h"

namespace pc {

namespace {
// For a plane byte, eight bytes holding its pixels' bits, leftmost pixel first.
constexpr std::array<uint64_t, 256> makeSpread() {
    std::array<uint64_t, 256> t{};
    for (int b = 0; b < 256; ++b) {
        uint64_t v = 0;
        for (int j = 0; j < 8; ++j)
            if (b & (0x80 >> j)) v |= uint64_t(1) << (8 * j);
        t[size_t(b)] = v;
    }
    return t;
}
constexpr std::array<uint64_t, 256> spread = makeSpread();
} // namespace

uint32_t egaColourRgb(uint8_t v) {
    auto level = [v](int twoThirds, int oneThird) {
        int l = ((v >> twoThirds) & 1) * 2 + ((v >> oneThird) & 1);
        return uint32_t(l * 85);
    };
    return level(2, 5) << 16 | level(1, 4) << 8 | level(0, 3);
}

Vga::Vga(Adapter a)
    : adapter(a), timing(a == Adapter::VGA ? vgaTiming : egaTiming),
      planeMemory(new uint8_t[4u << 16]()), nextFrame_(timing.ticksPerFrame()),
      lines_(new uint32_t[size_t(screenWidth) * timing.shownLines()]()),
      rgb_(new uint32_t[size_t(screenWidth) * screenHeight]()),
      doneLines_(new uint32_t[size_t(screenWidth) * timing.shownLines()]()),
      cs_(new uint8_t[timing.linesPerFrame]()), doneCs_(new uint8_t[timing.linesPerFrame]()),
      start_(new uint16_t[timing.linesPerFrame]()),
      doneStart_(new uint16_t[timing.linesPerFrame]()) {
    crtc.reg[0x13] = 0x28;
    last_ = Frame{0, 0, false, rgb_.get(), doneLines_.get(), timing.shownLines(), doneCs_.get(),
                  doneStart_.get(), timing.linesPerFrame};
}

uint8_t Vga::inputStatus(uint64_t now) const {
    uint64_t pos = now % timing.ticksPerFrame();
    uint64_t line = pos / timing.ticksPerLine;
    uint64_t x = pos % timing.ticksPerLine;
    bool retrace = line < timing.retraceLines;
    bool shown = line >= timing.firstShown && line < uint64_t(timing.firstShown) + timing.shownLines();
    bool blank = !shown || x >= timing.activeTicks;
    return uint8_t((retrace ? 0x08 : 0) | (blank ? 0x01 : 0));
}

void Vga::renderLines(uint64_t now) {
    const uint64_t tpl = timing.ticksPerLine;
    // Nothing of the adapter changes between the lines of one call, except through the
    // frame sink at a frame's end: within a run of lines the colours are resolved once,
    // and a second scan line of a pixel row is a copy of the first.
    sameState_ = false;
    // Without a sink only the last finished frame can be seen: after a long jump of the
    // clock, rendering starts with the frame before the one `now` falls in. The state
    // is the same for all of them, so that frame comes out as it would have anyway.
    const uint64_t lpf = timing.linesPerFrame;
    const uint64_t frameOfNow = now / tpl / lpf;
    if (!sink_ && frameOfNow >= 2 && nextLine_ < (frameOfNow - 1) * lpf) {
        const uint64_t target = (frameOfNow - 1) * lpf;
        // A start address take-over passed over still happens.
        const uint64_t latchLine = isVga() ? 0 : timing.retraceLines;
        uint64_t firstLatch = nextLine_ - nextLine_ % lpf + latchLine;
        if (firstLatch < nextLine_) firstLatch += lpf;
        if (firstLatch < target) shownStart_ = crtc.startAddress();
        nextLine_ = target;
        nextLineTick_ = nextLine_ * tpl;
    }
    while (nextLineTick_ <= now) {
        renderLine(nextLine_++);
        nextLineTick_ += tpl;
    }
    nextFrame_ = (nextLine_ + lpf - 1) / lpf * lpf * tpl;
}

void Vga::renderLine(uint64_t absolute) {
    const uint64_t lpf = timing.linesPerFrame;
    const uint64_t frame = absolute / lpf;
    const int line = int(absolute % lpf);
    if (line == 0) {
        if (frame > 0) {
            deliver(frame - 1, absolute * timing.ticksPerLine);
            sameState_ = false; // the sink may have changed anything
        }
        // The VGA takes the start address over when the retrace begins...
        if (isVga()) shownStart_ = crtc.startAddress();
    }
    // ...the EGA when it ends.
    if (!isVga() && line == timing.retraceLines) shownStart_ = crtc.startAddress();
    cs_[line] = isVga() ? attr.reg[0x14] : 0;
    start_[line] = shownStart_;
    int shown = line - timing.firstShown;
    if (shown < 0 || shown >= timing.shownLines()) return;
    uint32_t* out = lines_.get() + size_t(shown) * screenWidth;
    if (sameState_ && shown % timing.rowRepeat != 0) {
        std::memcpy(out, out - screenWidth, screenWidth * sizeof(uint32_t));
        return;
    }
    if (!sameState_) resolveColours(colours_);
    sameState_ = true;
    drawPixels(shown, out);
}

uint32_t Vga::dacColour(uint8_t index) const {
    const uint8_t* c = dac.rgb[index & dac.pelMask];
    // 6-bit components to 8 bits, the top bits repeated below: 63 is 255. The DAC keeps
    // 6 bits, but a component poked into it directly is masked to them here.
    auto eight = [](uint8_t six) { return uint32_t(((six & 0x3F) << 2) | ((six & 0x3F) >> 4)); };
    return eight(c[0]) << 16 | eight(c[1]) << 8 | eight(c[2]);
}

// The attribute controller's path from a 4-bit pixel to a colour on this line.
void Vga::resolveColours(uint32_t* colours) const {
    const uint8_t enable = attr.reg[0x12] & 0x0F;
    const uint8_t cs = attr.reg[0x14];
    const bool p54 = attr.reg[0x10] & 0x80;
    for (int i = 0; i < 16; ++i) {
        uint8_t pal = attr.reg[i & enable];
        if (!isVga()) {
            colours[i] = egaColourRgb(pal);
            continue;
        }
        uint8_t index = p54 ? uint8_t((pal & 0x0F) | (cs & 0x03) << 4) : uint8_t(pal & 0x3F);
        index |= uint8_t((cs & 0x0C) << 4);
        colours[i] = dacColour(index);
    }
}

void Vga::drawPixels(int shownLine, uint32_t* out) {
    const int row = shownLine / timing.rowRepeat;
    const bool graphics = attr.reg[0x10] & 0x01;
    if (!attr.displayOn() || !graphics) {
        // Palette being loaded: the border colour only. Text is not drawn by this
        // machine; a text screen shows its border.
        uint8_t o = attr.reg[0x11];
        uint32_t c = isVga() ? dacColour(o) : egaColourRgb(o);
        for (int x = 0; x < screenWidth; ++x) out[x] = c;
        return;
    }
    graphicsThisFrame_ = true;
    if (isVga() && (attr.reg[0x10] & 0x40)) {
        // 256 colours, chain 4: pixel x of a row lies in plane x & 3.
        for (int x = 0; x < screenWidth; ++x) {
            uint16_t a = uint16_t(shownStart_ * 4 + row * screenWidth + x);
            out[x] = dacColour(plane(a & 3)[a & 0xFFFC]);
        }
        return;
    }
    const uint32_t* colours = colours_;
    const uint16_t base = uint16_t(shownStart_ + row * crtc.rowBytes());
    const uint8_t *p0 = plane(0), *p1 = plane(1), *p2 = plane(2), *p3 = plane(3);
    // The eight 4-bit pixels of one byte column, leftmost in the low byte.
    auto column = [&](int i) {
        uint16_t a = uint16_t(base + i);
        return spread[p0[a]] | spread[p1[a]] << 1 | spread[p2[a]] << 2 | spread[p3[a]] << 3;
    };
    const int pan = attr.reg[0x13] & 7;
    if (pan == 0) {
        for (int i = 0; i < 40; ++i, out += 8) {
            uint64_t v = column(i);
            for (int j = 0; j < 8; ++j) out[j] = colours[(v >> (8 * j)) & 0x0F];
        }
        return;
    }
    // Panned: the row starts `pan` pixels into its first byte and takes one byte more.
    uint8_t pix[8 * 41];
    for (int i = 0; i < 41; ++i) {
        uint64_t v = column(i);
        std::memcpy(pix + 8 * i, &v, 8);
    }
    for (int x = 0; x < screenWidth; ++x) out[x] = colours[pix[x + pan]];
}

void Vga::deliver(uint64_t number, uint64_t endTick) {
    const int repeat = timing.rowRepeat;
    // Each pixel row from its first scan line. With one scan line per row the lines
    // are the rows already.
    if (repeat > 1)
        for (int y = 0; y < screenHeight; ++y)
            std::memcpy(rgb_.get() + size_t(y) * screenWidth,
                        lines_.get() + size_t(y) * repeat * screenWidth, screenWidth * sizeof(uint32_t));
    std::swap(lines_, doneLines_);
    std::swap(cs_, doneCs_);
    std::swap(start_, doneStart_);
    last_ = Frame{number, endTick, graphicsThisFrame_, repeat > 1 ? rgb_.get() : doneLines_.get(), doneLines_.get(),
                  timing.shownLines(), doneCs_.get(), doneStart_.get(), timing.linesPerFrame};
    graphicsThisFrame_ = false;
    if (sink_) sink_(last_);
}

} // namespace pc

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

void Vga::catchUp(uint64_t now) {
    const uint64_t tpl = timing.ticksPerLine;
    if (nextLine_ * tpl > now) return;
    while (nextLine_ * tpl <= now) renderLine(nextLine_++);
    uint64_t lpf = timing.linesPerFrame;
    nextFrame_ = (nextLine_ + lpf - 1) / lpf * lpf * tpl;
}

void Vga::renderLine(uint64_t absolute) {
    const uint64_t lpf = timing.linesPerFrame;
    const uint64_t frame = absolute / lpf;
    const int line = int(absolute % lpf);
    if (line == 0) {
        if (frame > 0) deliver(frame - 1, absolute * timing.ticksPerLine);
        // The VGA takes the start address over when the retrace begins...
        if (isVga()) shownStart_ = crtc.startAddress();
    }
    // ...the EGA when it ends.
    if (!isVga() && line == timing.retraceLines) shownStart_ = crtc.startAddress();
    cs_[line] = isVga() ? attr.reg[0x14] : 0;
    start_[line] = shownStart_;
    int shown = line - timing.firstShown;
    if (shown >= 0 && shown < timing.shownLines())
        drawPixels(shown, lines_.get() + size_t(shown) * screenWidth);
}

uint32_t Vga::dacColour(uint8_t index) const {
    const uint8_t* c = dac.rgb[index & dac.pelMask];
    auto eight = [](uint8_t six) { return uint32_t((six << 2) | (six >> 4)); };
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
    uint32_t colours[16];
    resolveColours(colours);
    const uint16_t base = uint16_t(shownStart_ + row * crtc.rowBytes());
    const int pan = attr.reg[0x13] & 7;
    uint8_t pix[8 * 41];
    const int bytes = pan ? 41 : 40;
    for (int i = 0; i < bytes; ++i) {
        uint16_t a = uint16_t(base + i);
        uint64_t v = spread[plane(0)[a]] | spread[plane(1)[a]] << 1 | spread[plane(2)[a]] << 2 |
                     spread[plane(3)[a]] << 3;
        std::memcpy(pix + 8 * i, &v, 8);
    }
    for (int x = 0; x < screenWidth; ++x) out[x] = colours[pix[x + pan]];
}

void Vga::deliver(uint64_t number, uint64_t endTick) {
    const int repeat = timing.rowRepeat;
    for (int y = 0; y < screenHeight; ++y)
        std::memcpy(rgb_.get() + size_t(y) * screenWidth,
                    lines_.get() + size_t(y) * repeat * screenWidth, screenWidth * sizeof(uint32_t));
    std::swap(lines_, doneLines_);
    std::swap(cs_, doneCs_);
    std::swap(start_, doneStart_);
    last_ = Frame{number, endTick, graphicsThisFrame_, rgb_.get(), doneLines_.get(),
                  timing.shownLines(), doneCs_.get(), doneStart_.get(), timing.linesPerFrame};
    graphicsThisFrame_ = false;
    if (sink_) sink_(last_);
}

} // namespace pc

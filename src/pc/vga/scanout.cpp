// The beam. Lines are rendered in order, each once it has begun, with the registers
// and memory as they stand at that moment; rendering is driven by catchUp() before
// every write to the adapter and by the machine at every frame start.
#include <array>
#include <bit>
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

// The same in pairs: byte k holds the bits of pixels 2k (bit 0) and 2k + 1 (bit 4).
constexpr std::array<uint32_t, 256> makeSpreadPairs() {
    std::array<uint32_t, 256> t{};
    for (int b = 0; b < 256; ++b) {
        uint32_t v = 0;
        for (int j = 0; j < 8; ++j)
            if (b & (0x80 >> j)) v |= uint32_t(1) << (8 * (j / 2) + 4 * (j % 2));
        t[size_t(b)] = v;
    }
    return t;
}
constexpr std::array<uint32_t, 256> spreadPairs = makeSpreadPairs();

// Two 0x00RRGGBB pixels as they lie in memory, left then right.
constexpr uint64_t pixelPair(uint32_t left, uint32_t right) {
    if constexpr (std::endian::native == std::endian::little) return left | uint64_t(right) << 32;
    else return uint64_t(left) << 32 | right;
}
} // namespace

// Compared as bytes: the record has no padding, and a line's record is cleared first.
bool Vga::LineInputs::operator==(const LineInputs& o) const {
    static_assert(sizeof(LineInputs) == sizeof colours + sizeof bytes + 4);
    return std::memcmp(this, &o, sizeof o) == 0;
}

uint32_t egaColourRgb(uint8_t v) {
    auto level = [v](int twoThirds, int oneThird) {
        int l = ((v >> twoThirds) & 1) * 2 + ((v >> oneThird) & 1);
        return uint32_t(l * 85);
    };
    return level(2, 5) << 16 | level(1, 4) << 8 | level(0, 3);
}

Vga::Vga(Adapter a)
    : adapter(a), timing(a == Adapter::VGA ? vgaTiming : egaTiming),
      planeMemory(new uint8_t[4u << 16]()), nextFrame_(timing.ticksPerFrame()) {
    crtc.reg[0x13] = 0x28;
    const size_t shown = timing.shownLines();
    for (FrameStore& s : store_) {
        s.lines.reset(new uint32_t[size_t(screenWidth) * shown]());
        if (timing.rowRepeat > 1) s.rgb.reset(new uint32_t[size_t(screenWidth) * screenHeight]());
        s.inputs.reset(new LineInputs[shown]()); // kind None: nothing rendered yet
        s.drawn.reset(new bool[shown]());
        s.cs.reset(new uint8_t[timing.linesPerFrame]());
        s.start.reset(new uint16_t[timing.linesPerFrame]());
    }
    last_ = frameOf(store_[1], 0, 0, false);
}

Frame Vga::frameOf(const FrameStore& s, uint64_t number, uint64_t endTick, bool graphics) const {
    return Frame{number, endTick, graphics, timing.shownLines(), s.cs.get(), s.start.get(), timing.linesPerFrame,
                 this, int(&s - store_)};
}

const uint32_t* Frame::rgb() const { return source->framePixels(store, false); }
const uint32_t* Frame::lines() const { return source->framePixels(store, true); }

const uint32_t* Vga::framePixels(int store, bool everyLine) const {
    const FrameStore& s = store_[store];
    // With one scan line per row the lines are the rows already.
    return everyLine || timing.rowRepeat == 1 ? s.lines.get() : s.rgb.get();
}

uint8_t Vga::inputStatus(uint64_t now) const {
    const uint64_t tpl = timing.ticksPerLine;
    if (now - statusLineTick_ >= tpl) { // another line (unsigned: also one before it)
        const uint64_t absolute = now / tpl;
        statusLineTick_ = absolute * tpl;
        statusLine_ = uint16_t(absolute % timing.linesPerFrame);
    }
    const uint64_t line = statusLine_;
    const uint64_t x = now - statusLineTick_;
    bool retrace = line < timing.retraceLines;
    bool shown = line >= timing.firstShown && line < uint64_t(timing.firstShown) + timing.shownLines();
    bool blank = !shown || x >= timing.activeTicks;
    return uint8_t((retrace ? 0x08 : 0) | (blank ? 0x01 : 0));
}

void Vga::renderLines(uint64_t now) {
    const uint64_t tpl = timing.ticksPerLine;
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
        if (frame > 0) deliver(frame - 1, absolute * timing.ticksPerLine);
        // The VGA takes the start address over when the retrace begins...
        if (isVga()) shownStart_ = crtc.startAddress();
    }
    // ...the EGA when it ends.
    if (!isVga() && line == timing.retraceLines) shownStart_ = crtc.startAddress();
    FrameStore& s = store_[scanning_];
    s.cs[line] = isVga() ? attr.reg[0x14] : 0;
    s.start[line] = shownStart_;
    int shown = line - timing.firstShown;
    if (shown >= 0 && shown < timing.shownLines()) renderShownLine(shown);
}

void Vga::renderShownLine(int shown) {
    FrameStore& s = store_[scanning_];
    uint32_t* out = s.lines.get() + size_t(shown) * screenWidth;
    LineInputs& last = s.inputs[shown];
    const bool graphics = attr.reg[0x10] & 0x01;
    if (graphics && attr.displayOn()) graphicsThisFrame_ = true;
    if (isVga() && graphics && attr.displayOn() && (attr.reg[0x10] & 0x40)) {
        last.kind = LineInputs::None;
        s.drawn[shown] = true;
        drawChained(shown, out);
        return;
    }
    if (paletteChanged_) resolveColours();
    LineInputs in;
    std::memset(&in, 0, sizeof in);
    if (!attr.displayOn() || !graphics) {
        // Palette being loaded: the border colour only. Text is not drawn by this
        // machine; a text screen shows its border.
        const uint8_t o = attr.reg[0x11];
        in.kind = LineInputs::Border;
        in.colours[0] = isVga() ? dacColour(o) : egaColourRgb(o);
    } else {
        in.kind = LineInputs::Planar;
        std::memcpy(in.colours, colours_, sizeof in.colours);
        in.pan = attr.reg[0x13] & 7;
        const int row = shown / timing.rowRepeat;
        const uint16_t base = uint16_t(shownStart_ + row * crtc.rowBytes());
        const int n = in.pan ? 41 : 40; // panned: the row takes one byte more
        for (int p = 0; p < 4; ++p) {
            const uint8_t* plane = this->plane(p);
            if (base + n <= 0x10000) std::memcpy(in.bytes[p], plane + base, size_t(n));
            else
                for (int i = 0; i < n; ++i) in.bytes[p][i] = plane[uint16_t(base + i)];
        }
    }
    if (in == last) return; // the line already shows this
    last = in;
    s.drawn[shown] = true;
    // A second scan line of a pixel row with the same inputs as the first is a copy.
    if (shown % timing.rowRepeat != 0 && s.inputs[shown - 1] == in)
        std::memcpy(out, out - screenWidth, screenWidth * sizeof(uint32_t));
    else
        drawPixels(in, out);
}

uint32_t Vga::dacColour(uint8_t index) const {
    const uint8_t* c = dac.rgb[index & dac.pelMask];
    // 6-bit components to 8 bits, the top bits repeated below: 63 is 255. The DAC keeps
    // 6 bits, but a component poked into it directly is masked to them here.
    auto eight = [](uint8_t six) { return uint32_t(((six & 0x3F) << 2) | ((six & 0x3F) >> 4)); };
    return eight(c[0]) << 16 | eight(c[1]) << 8 | eight(c[2]);
}

// The attribute controller's path from a 4-bit pixel to a colour.
void Vga::resolveColours() {
    const uint8_t enable = attr.reg[0x12] & 0x0F;
    const uint8_t cs = attr.reg[0x14];
    const bool p54 = attr.reg[0x10] & 0x80;
    for (int i = 0; i < 16; ++i) {
        uint8_t pal = attr.reg[i & enable];
        if (!isVga()) {
            colours_[i] = egaColourRgb(pal);
            continue;
        }
        uint8_t index = p54 ? uint8_t((pal & 0x0F) | (cs & 0x03) << 4) : uint8_t(pal & 0x3F);
        index |= uint8_t((cs & 0x0C) << 4);
        colours_[i] = dacColour(index);
    }
    for (int v = 0; v < 256; ++v) pairColours_[v] = pixelPair(colours_[v & 15], colours_[v >> 4]);
    paletteChanged_ = false;
}

void Vga::drawPixels(const LineInputs& in, uint32_t* out) const {
    if (in.kind == LineInputs::Border) {
        for (int x = 0; x < screenWidth; ++x) out[x] = in.colours[0];
        return;
    }
    if (in.pan == 0) {
        // Eight pixels of one byte column as four pairs.
        for (int i = 0; i < 40; ++i, out += 8) {
            const uint32_t v = spreadPairs[in.bytes[0][i]] | spreadPairs[in.bytes[1][i]] << 1 |
                               spreadPairs[in.bytes[2][i]] << 2 | spreadPairs[in.bytes[3][i]] << 3;
            for (int k = 0; k < 4; ++k) {
                const uint64_t pair = pairColours_[(v >> (8 * k)) & 0xFF];
                std::memcpy(out + 2 * k, &pair, sizeof pair);
            }
        }
        return;
    }
    // Panned: the row starts `pan` pixels into its first byte.
    uint8_t pix[8 * 41];
    for (int i = 0; i < 41; ++i) {
        const uint64_t v = spread[in.bytes[0][i]] | spread[in.bytes[1][i]] << 1 | spread[in.bytes[2][i]] << 2 |
                           spread[in.bytes[3][i]] << 3;
        std::memcpy(pix + 8 * i, &v, 8);
    }
    for (int x = 0; x < screenWidth; ++x) out[x] = in.colours[pix[x + in.pan]];
}

// 256 colours, chain 4: pixel x of a row lies in plane x & 3.
void Vga::drawChained(int shownLine, uint32_t* out) const {
    const int row = shownLine / timing.rowRepeat;
    for (int x = 0; x < screenWidth; ++x) {
        uint16_t a = uint16_t(shownStart_ * 4 + row * screenWidth + x);
        out[x] = dacColour(plane(a & 3)[a & 0xFFFC]);
    }
}

void Vga::deliver(uint64_t number, uint64_t endTick) {
    FrameStore& s = store_[scanning_];
    const int repeat = timing.rowRepeat;
    // Each pixel row from its first scan line; a row whose first line was left as it
    // was is in the store's rows already.
    for (int y = 0; y < screenHeight && repeat > 1; ++y)
        if (s.drawn[y * repeat])
            std::memcpy(s.rgb.get() + size_t(y) * screenWidth, s.lines.get() + size_t(y) * repeat * screenWidth,
                        screenWidth * sizeof(uint32_t));
    std::memset(s.drawn.get(), 0, size_t(timing.shownLines()));
    last_ = frameOf(s, number, endTick, graphicsThisFrame_);
    scanning_ ^= 1;
    graphicsThisFrame_ = false;
    if (sink_) sink_(last_);
}

} // namespace pc

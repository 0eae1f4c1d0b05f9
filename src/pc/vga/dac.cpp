#include "pc/vga/dac.h"

namespace pc {

namespace {
uint8_t& component(DacEntry& e, int c) { return c == 0 ? e.red : c == 1 ? e.green : e.blue; }
} // namespace

uint8_t Dac::readData() {
    const uint8_t v = component(entry[readIndex], readComponent);
    if (++readComponent == 3) {
        readComponent = 0;
        ++readIndex;
    }
    return v;
}

// The card keeps the three components and loads the entry with the third.
bool Dac::writeData(uint8_t value) {
    component(pending, writeComponent) = value & 0x3F;
    if (++writeComponent < 3) return false;
    entry[writeIndex] = pending;
    writeComponent = 0;
    ++writeIndex;
    return true;
}

uint32_t Dac::colour(uint8_t index) const {
    const DacEntry& e = entry[index & pelMask];
    // 6-bit components to 8 bits, the top bits repeated below: 63 is 255. The DAC keeps
    // 6 bits, but a component poked into it directly is masked to them here.
    auto eight = [](uint8_t six) { return uint32_t(((six & 0x3F) << 2) | ((six & 0x3F) >> 4)); };
    return eight(e.red) << 16 | eight(e.green) << 8 | eight(e.blue);
}

} // namespace pc

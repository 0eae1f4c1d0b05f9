// The sequencer: which planes a processor write reaches and how the processor's
// addresses map onto the planes. Index at 0x3C4, data at 0x3C5.
#pragma once

#include <cstdint>

namespace pc {

// Map Mask (index 2): Memory Plane Write Enable, plane p in bit p.
struct MapMask {
    uint8_t value = 0x0F;
    uint8_t planes() const { return value & 0x0F; }
    bool operator==(const MapMask&) const = default;
};

// Memory Mode (index 4).
struct MemoryMode {
    uint8_t value = 0x06;
    bool extendedMemory() const { return value & 0x02; }
    // Odd/Even: bit 2 clear sends even addresses to planes 0 and 2, odd ones to 1 and 3.
    bool oddEven() const { return !(value & 0x04); }
    // Chain 4: the low two address bits select the plane (the 256-colour mode).
    bool chain4() const { return value & 0x08; }
    bool operator==(const MemoryMode&) const = default;
};

struct Sequencer {
    uint8_t index = 0;
    uint8_t reset = 0x03;
    uint8_t clockingMode = 0x09; // dot clock and character width: the beam's timing is fixed
    MapMask mapMask;
    uint8_t characterMapSelect = 0; // fonts: text is not drawn by this machine
    MemoryMode memoryMode;

    void select(uint8_t value) { index = value & 0x07; }
    // The register the index selects; none above Memory Mode.
    [[gnu::always_inline]] uint8_t* selected() {
        switch (index) {
        case 0: return &reset;
        case 1: return &clockingMode;
        case 2: return &mapMask.value;
        case 3: return &characterMapSelect;
        case 4: return &memoryMode.value;
        default: return nullptr;
        }
    }
    bool operator==(const Sequencer&) const = default;
};

} // namespace pc

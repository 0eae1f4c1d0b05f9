// The graphics controller's registers: what a processor write puts into the planes
// (set/reset, rotate, the logical function, the bit mask, the write mode), what a read
// returns (read map, colour compare) and where the planes appear in the address space.
// Index at 0x3CE, data at 0x3CF.
#pragma once

#include <cstdint>

namespace pc {

// Set/Reset (index 0): the value each plane takes where set/reset is used.
struct SetReset {
    uint8_t value = 0;
    uint8_t planes() const { return value & 0x0F; }
    bool operator==(const SetReset&) const = default;
};

// Enable Set/Reset (index 1): in write mode 0, the planes that take set/reset.
struct EnableSetReset {
    uint8_t value = 0;
    uint8_t planes() const { return value & 0x0F; }
    bool operator==(const EnableSetReset&) const = default;
};

// Colour Compare (index 2): the colour read mode 1 looks for.
struct ColourCompare {
    uint8_t value = 0;
    uint8_t colour() const { return value & 0x0F; }
    bool operator==(const ColourCompare&) const = default;
};

// Data Rotate (index 3).
struct DataRotate {
    enum Function : uint8_t { Replace, And, Or, Xor };
    uint8_t value = 0;
    uint8_t rotateCount() const { return value & 0x07; }
    Function functionSelect() const { return Function((value >> 3) & 3); }
    bool operator==(const DataRotate&) const = default;
};

// Read Map Select (index 4): the plane read mode 0 returns.
struct ReadMapSelect {
    uint8_t value = 0;
    uint8_t map() const { return value & 0x03; }
    bool operator==(const ReadMapSelect&) const = default;
};

// Graphics Mode (index 5).
struct GraphicsMode {
    uint8_t value = 0;
    uint8_t writeMode() const { return value & 0x03; }
    uint8_t readMode() const { return (value >> 3) & 1; }
    bool hostOddEven() const { return value & 0x10; }
    // Shift Register: bit 5 interleaved (CGA modes), bit 6 256 colours.
    uint8_t shiftRegister() const { return (value >> 5) & 3; }
    bool operator==(const GraphicsMode&) const = default;
};

// Miscellaneous (index 6).
struct Miscellaneous {
    uint8_t value = 0x05;
    bool graphics() const { return value & 0x01; } // alphanumeric mode disable
    bool chainOddEven() const { return value & 0x02; }
    // Memory Map Select: 0 A0000h 128 KiB, 1 A0000h 64 KiB, 2 B0000h, 3 B8000h.
    uint8_t memoryMapSelect() const { return (value >> 2) & 3; }
    bool operator==(const Miscellaneous&) const = default;
};

// Colour Don't Care (index 7): the planes read mode 1 compares.
struct ColourDontCare {
    uint8_t value = 0x0F;
    uint8_t planes() const { return value & 0x0F; }
    bool operator==(const ColourDontCare&) const = default;
};

// Bit Mask (index 8): the pixels a write changes; the others come from the latches.
struct BitMask {
    uint8_t value = 0xFF;
    uint8_t mask() const { return value; }
    bool operator==(const BitMask&) const = default;
};

// The processor's write as the registers that shape it (all but the bit mask) have it
// decoded: taken from them whenever one is loaded, not on every write.
struct WritePath {
    uint8_t mode = 0, rotate = 0;
    DataRotate::Function function = DataRotate::Replace;
    uint32_t rotatedPlanes = 0xFFFFFFFFu; // write mode 0: the planes that take the rotated byte
    uint32_t setResetBytes = 0;           // set/reset on its planes: those enabled (mode 0), all (3)
    bool operator==(const WritePath&) const = default;
};

struct GraphicsController {
    uint8_t index = 0;
    SetReset setReset;
    EnableSetReset enableSetReset;
    ColourCompare colourCompare;
    DataRotate dataRotate;
    ReadMapSelect readMapSelect;
    GraphicsMode graphicsMode;
    Miscellaneous miscellaneous;
    ColourDontCare colourDontCare;
    BitMask bitMask;

    void select(uint8_t value) { index = value & 0x0F; }
    // The register the index selects; none above Bit Mask. Kept here, inline: a data
    // write to this port comes before nearly every partial byte the demo draws.
    [[gnu::always_inline]] uint8_t* selected() {
        switch (index) {
        case 0: return &setReset.value;
        case 1: return &enableSetReset.value;
        case 2: return &colourCompare.value;
        case 3: return &dataRotate.value;
        case 4: return &readMapSelect.value;
        case 5: return &graphicsMode.value;
        case 6: return &miscellaneous.value;
        case 7: return &colourDontCare.value;
        case 8: return &bitMask.value;
        default: return nullptr;
        }
    }
    WritePath writePath() const;
    bool operator==(const GraphicsController&) const = default;
};

} // namespace pc

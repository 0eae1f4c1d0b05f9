// The VGA's colour DAC: 256 entries of three 6-bit components, a write index that
// advances after every third data byte, a separate read index, and the PEL mask. An
// EGA has none of it: its ports are not decoded. PEL Mask at 0x3C6, read index 0x3C7
// (reads: the DAC state), write index 0x3C8, data 0x3C9.
#pragma once

#include <cstdint>

namespace pc {

struct DacEntry {
    uint8_t red = 0, green = 0, blue = 0; // 6 bits each
    bool operator==(const DacEntry&) const = default;
};

struct Dac {
    uint8_t pelMask = 0xFF; // ANDed with every index the attribute controller sends
    uint8_t writeIndex = 0, readIndex = 0;
    uint8_t writeComponent = 0, readComponent = 0; // 0 red, 1 green, 2 blue: the next data byte's
    DacEntry pending;                              // the components written so far, loaded with the third
    DacEntry entry[256];

    // DAC State: 0 after a write index, 3 after a read index (here: while a read or a
    // write is part way through an entry).
    uint8_t state() const { return readComponent == 0 && writeComponent == 0 ? 0x00 : 0x03; }
    void setReadIndex(uint8_t v) {
        readIndex = v;
        readComponent = 0;
    }
    void setWriteIndex(uint8_t v) {
        writeIndex = v;
        writeComponent = 0;
    }
    uint8_t readData();
    // Returns true when the byte completed an entry.
    bool writeData(uint8_t value);
    // The colour of an index as the DAC puts it out: 0x00RRGGBB.
    uint32_t colour(uint8_t index) const;
    bool operator==(const Dac&) const = default;
};

} // namespace pc

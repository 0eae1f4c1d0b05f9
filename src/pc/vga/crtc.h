// The CRT controller. The beam's timing of the modes this machine knows is fixed (see
// Timing), so of its registers only the start address and the offset shape the
// picture; the others are kept so that they read back as written. Index at 0x3D4,
// data at 0x3D5.
#pragma once

#include <cstdint>

namespace pc {

// Offset (index 0x13): the distance from one pixel row to the next, in words.
struct Offset {
    uint8_t value = 0x28;
    uint16_t rowBytes() const { return uint16_t(value * 2); }
    bool operator==(const Offset&) const = default;
};

// Underline Location (index 0x14).
struct UnderlineLocation {
    uint8_t value = 0;
    uint8_t location() const { return value & 0x1F; }
    bool countBy4() const { return value & 0x20; }
    bool doubleWord() const { return value & 0x40; }
    bool operator==(const UnderlineLocation&) const = default;
};

// Mode Control (index 0x17).
struct CrtcModeControl {
    uint8_t value = 0;
    bool countBy2() const { return value & 0x08; }
    bool addressWrap() const { return value & 0x20; }
    bool byteMode() const { return value & 0x40; } // 0: word mode
    bool timingEnable() const { return value & 0x80; }
    bool operator==(const CrtcModeControl&) const = default;
};

struct Crtc {
    uint8_t index = 0;
    uint8_t horizontalTotal = 0, endHorizontalDisplay = 0, startHorizontalBlanking = 0, endHorizontalBlanking = 0;
    uint8_t startHorizontalRetrace = 0, endHorizontalRetrace = 0, verticalTotal = 0, overflow = 0;
    uint8_t presetRowScan = 0, maximumScanLine = 0, cursorStart = 0, cursorEnd = 0;
    uint8_t startAddressHigh = 0, startAddressLow = 0;
    uint8_t cursorLocationHigh = 0, cursorLocationLow = 0;
    uint8_t verticalRetraceStart = 0, verticalRetraceEnd = 0, verticalDisplayEnd = 0;
    Offset offset;
    UnderlineLocation underlineLocation;
    uint8_t startVerticalBlanking = 0, endVerticalBlanking = 0;
    CrtcModeControl modeControl;
    uint8_t lineCompare = 0;

    // Start Address High and Low: the plane offset of the first pixel row, taken over
    // by the beam once a frame.
    uint16_t startAddress() const { return uint16_t(startAddressHigh << 8 | startAddressLow); }
    void select(uint8_t value) { index = value & 0x1F; }
    // The register the index selects; none above Line Compare.
    uint8_t* selected();
    bool operator==(const Crtc&) const = default;
};

} // namespace pc

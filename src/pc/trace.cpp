// Records in words, for a hover over a view and for the views' labels. Registers are
// named as the card's and the chips' documentation names them.
#include "pc/trace.h"

#include <cstdarg>
#include <cstdio>

namespace pc {

namespace {

[[gnu::format(printf, 1, 2)]] std::string format(const char* f, ...) {
    char text[160];
    va_list args;
    va_start(args, f);
    std::vsnprintf(text, sizeof text, f, args);
    va_end(args);
    return text;
}

const char* sequencerName(uint8_t i) {
    static const char* const names[] = {"Reset", "Clocking Mode", "Map Mask", "Character Map Select", "Memory Mode"};
    return i < 5 ? names[i] : nullptr;
}

const char* graphicsName(uint8_t i) {
    static const char* const names[] = {"Set/Reset",     "Enable Set/Reset",  "Colour Compare",
                                        "Data Rotate",   "Read Map Select",   "Graphics Mode",
                                        "Miscellaneous", "Colour Don't Care", "Bit Mask"};
    return i < 9 ? names[i] : nullptr;
}

const char* crtcName(uint8_t i) {
    static const char* const names[] = {"Horizontal Total",
                                        "End Horizontal Display",
                                        "Start Horizontal Blanking",
                                        "End Horizontal Blanking",
                                        "Start Horizontal Retrace",
                                        "End Horizontal Retrace",
                                        "Vertical Total",
                                        "Overflow",
                                        "Preset Row Scan",
                                        "Maximum Scan Line",
                                        "Cursor Start",
                                        "Cursor End",
                                        "Start Address High",
                                        "Start Address Low",
                                        "Cursor Location High",
                                        "Cursor Location Low",
                                        "Vertical Retrace Start",
                                        "Vertical Retrace End",
                                        "Vertical Display End",
                                        "Offset",
                                        "Underline Location",
                                        "Start Vertical Blanking",
                                        "End Vertical Blanking",
                                        "Mode Control",
                                        "Line Compare"};
    return i < 25 ? names[i] : nullptr;
}

const char* attributeName(uint8_t i) {
    static const char* const names[] = {"Mode Control", "Overscan Colour", "Colour Plane Enable",
                                        "Horizontal PEL Panning", "Colour Select"};
    return i >= 0x10 && i <= 0x14 ? names[i - 0x10] : nullptr;
}

std::string named(const char* unit, const char* name, uint8_t index, uint32_t value) {
    if (name) return format("%s = %02X", name, unsigned(value));
    return format("%s %02X = %02X", unit, unsigned(index), unsigned(value));
}

// A PIT control byte: the channel, how its count is reached, and the counting mode.
std::string timerMode(uint8_t index, uint32_t value) {
    if (index == 3) return format("timer read-back command %02X", unsigned(value));
    const unsigned access = (value >> 4) & 3;
    if (access == 0) return format("timer channel %u latched", unsigned(index));
    static const char* const bytes[] = {"", "low byte", "high byte", "low then high byte"};
    unsigned mode = (value >> 1) & 7;
    if (mode > 5) mode -= 4;
    return format("timer channel %u: mode %u, %s", unsigned(index), mode, bytes[access]);
}

// An 8259 byte. The command port's bytes say what they are; at the data port, outside
// the initialisation sequence that a command byte with bit 4 begins, the byte is the
// mask.
std::string interruptController(uint8_t index, uint32_t value) {
    const char* chip = index < 2 ? "8259" : "second 8259";
    if (index & 1) return format("%s mask %02X", chip, unsigned(value));
    if (value & 0x10) return format("%s initialised (%02X)", chip, unsigned(value));
    if ((value & 0x18) == 0x08) return format("%s read select %02X", chip, unsigned(value));
    if ((value & 0xE0) == 0x20) return format("%s end of interrupt", chip);
    if ((value & 0xE0) == 0x60) return format("%s end of interrupt %u", chip, unsigned(value & 7));
    return format("%s command %02X", chip, unsigned(value));
}

std::string registerWrite(const Record& r) {
    const uint8_t i = r.index;
    const uint32_t v = r.value;
    switch (r.reg) {
    case Reg::Sequencer: return named("sequencer", sequencerName(i), i, v);
    case Reg::Graphics: return named("graphics", graphicsName(i), i, v);
    case Reg::Crtc: return named("CRTC", crtcName(i), i, v);
    case Reg::Attribute:
        if (i < 0x10) return format("palette %u = %02X", unsigned(i), unsigned(v));
        return named("attribute", attributeName(i), i, v);
    case Reg::Misc:
        if (i == 1) return format("PEL mask %02X", unsigned(v));
        if (i == 2) return format("DAC read index %u", unsigned(v));
        return format("Miscellaneous Output %02X", unsigned(v));
    case Reg::ColourSelect: return format("Colour Select %X", unsigned(v));
    case Reg::StartAddress: return format("start address %04X", unsigned(v));
    case Reg::Dac:
        return format("DAC %u = %u,%u,%u", unsigned(i), unsigned(v >> 16 & 0xFF), unsigned(v >> 8 & 0xFF),
                      unsigned(v & 0xFF));
    case Reg::DacIndex: return format("DAC write index %u", unsigned(v));
    case Reg::TimerMode: return timerMode(i, v);
    case Reg::TimerCount: return format("timer channel %u loaded with %u", unsigned(i), unsigned(v));
    case Reg::InterruptController: return interruptController(i, v);
    case Reg::Cmos: return format("CMOS register %02X = %02X", unsigned(i), unsigned(v));
    case Reg::Fm: return format("FM register %02X = %02X", unsigned(i), unsigned(v));
    }
    return "register";
}

} // namespace

std::string describe(const Record& r) {
    const int digits = r.width == 16 ? 4 : 2;
    switch (r.kind) {
    case Record::In: return format("in %03X: %0*X", unsigned(r.address), digits, unsigned(r.value));
    case Record::Out: return format("out %03X: %0*X", unsigned(r.address), digits, unsigned(r.value));
    case Record::Read: return format("read %05X: %0*X", unsigned(r.address), digits, unsigned(r.value));
    case Record::Write: return format("write %05X: %0*X", unsigned(r.address), digits, unsigned(r.value));
    case Record::Int: return format("int %02Xh, AX %04X", unsigned(r.address), unsigned(r.value));
    case Record::Enter: return format("interrupt %02Xh taken, depth %u", unsigned(r.address), unsigned(r.value));
    case Record::Return: return format("interrupt %02Xh returns, depth %u", unsigned(r.address), unsigned(r.value));
    case Record::Register: return registerWrite(r);
    case Record::Phase:
        if (!r.phase) return "phase";
        if (r.width) return format("%s %u", r.phase->name, unsigned(r.value));
        return r.phase->name;
    case Record::Mark: return r.phase ? r.phase->name : "mark";
    }
    return "record";
}

} // namespace pc

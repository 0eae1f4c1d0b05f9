// The machine's record of what it did, where it did it: one stream in time order of
// the bus operations, the interrupts taken and returned from, the register writes as
// the unit that took each one decodes it, and the phases that system code names. Off,
// nothing is recorded and each bus operation pays one test for it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc/frame.h"
#include "pc/phase_name.h"

namespace pc {

// The register a Register record names, by the unit that decoded the write.
enum class Reg : uint8_t {
    Sequencer,
    Graphics,
    Crtc,
    Attribute,           // index: the register's index, value: the byte
    Misc,                // index 0 the Miscellaneous Output, 1 the PEL mask, 2 the DAC read index
    ColourSelect,        // attribute register 0x14: value the byte as stored
    StartAddress,        // a CRTC start address half (index 0x0C or 0x0D): value the whole
                         // 16-bit start address the CRTC holds after the write
    Dac,                 // a DAC entry completed by its third component: index the entry,
                         // value 0x00RRGGBB of the 6-bit components
    DacIndex,            // the DAC write index set: value the index
    TimerMode,           // a PIT control byte: index the channel it selects (3: read-back),
                         // value the byte
    TimerCount,          // a PIT channel's count completely loaded: index the channel, value
                         // the count, 1 to 65536 (a 0 written means 65536)
    InterruptController, // an 8259 write: index 0 and 1 the first chip's two ports, 2 and
                         // 3 the second's; value the byte
    Cmos,                // a CMOS data write: index the register, value the byte
    Fm,                  // an FM chip data write: index the register, value the byte
};

struct Record {
    enum Kind : uint8_t {
        In,
        Out,
        Read,
        Write,
        Int, // bus operations
        Enter,
        Return,   // an interrupt taken through the vector table, and its IRET
        Register, // a register write, decoded by its unit
        Phase,
        Mark, // named by system code
    };
    uint64_t tick = 0;    // the master clock at the start
    uint32_t address = 0; // port, linear address, or vector (Int, Enter, Return)
    // The byte or word moved (Int: AX); Enter and Return: the depth, 1 for the first
    // level of interrupt; Register: see Reg; Phase: the part number, or 0.
    uint32_t value = 0;
    // Ticks the record's work holds the processor: a bus operation its bus cost, Enter
    // the processor's entry before the handler's first operation, Return the IRET's;
    // 0 for the rest.
    uint16_t cost = 0;
    uint16_t line = 0; // the scan line of the frame the beam is on at tick (0: the retrace's first)
    uint8_t width = 0; // bus operations 8 or 16; Phase 1 when a part number is given
    Kind kind = In;
    Reg reg = Reg::Sequencer;         // Register only
    uint8_t index = 0;                // Register only: the register's index within its unit
    const PhaseName* phase = nullptr; // Phase and Mark only

    bool busOperation() const { return kind <= Int; }
    friend bool operator==(const Record&, const Record&) = default;
};
using Access = Record;

// A short decoded text of a record: "Colour Select 4", "timer channel 0 loaded with
// 5200", "interrupt 08h taken, depth 1".
std::string describe(const Record& r);

class Trace {
  public:
    // Lines are counted on the beam of this timing, from the first frame at tick 0.
    explicit Trace(const Timing& beam) : beam_(beam) {}
    bool enabled = false; // set through start() and stop()
    std::vector<Record> log;

    // On every bus operation while recording (each one is attended then).
    void bus(uint64_t tick, Record::Kind kind, uint32_t address, uint32_t value, uint8_t width, uint32_t cost) {
        if (enabled) [[unlikely]]
            append({.tick = tick,
                    .address = address,
                    .value = value,
                    .cost = uint16_t(cost),
                    .width = width,
                    .kind = kind});
    }
    // A register write, as the chip that took it decodes it.
    void registerWrite(uint64_t tick, Reg reg, uint8_t index, uint32_t value) {
        if (enabled) [[unlikely]]
            append({.tick = tick, .value = value, .kind = Record::Register, .reg = reg, .index = index});
    }
    // An interrupt taken through the vector table (Enter) or left by its IRET (Return):
    // its vector, and the depth of the level it enters or leaves.
    void interrupt(uint64_t tick, Record::Kind kind, int vector, int depth, uint32_t cost) {
        if (enabled) [[unlikely]]
            append({.tick = tick,
                    .address = uint32_t(vector),
                    .value = uint32_t(depth),
                    .cost = uint16_t(cost),
                    .kind = kind});
    }
    // A phase or a mark that the program names, with its part number if it has one.
    void named(uint64_t tick, Record::Kind kind, const PhaseName& name, uint32_t part = 0, bool numbered = false) {
        if (enabled) [[unlikely]]
            append({.tick = tick, .value = part, .width = uint8_t(numbered), .kind = kind, .phase = &name});
    }
    void start() {
        log.clear();
        enabled = true;
        if (quietLimit_) *quietLimit_ = 0;
    }
    void stop() { enabled = false; }
    // The machine's limit of quiet operations, which start() takes to 0.
    void watch(uint64_t* quietLimit) { quietLimit_ = quietLimit; }
    uint16_t lineAt(uint64_t tick) const { return uint16_t(tick / beam_.ticksPerLine % beam_.linesPerFrame); }

  private:
    [[gnu::noinline, gnu::cold]] void append(Record r) {
        r.line = lineAt(r.tick);
        log.push_back(r);
    }
    Timing beam_;
    uint64_t* quietLimit_ = nullptr;
};

} // namespace pc

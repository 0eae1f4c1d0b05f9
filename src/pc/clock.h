// The master clock: ticks of the PC's 14,318,180 Hz crystal, and what each bus
// operation costs in them. System code advances time only through the machine.
#pragma once

#include <cstdint>

namespace pc {

inline constexpr uint64_t crystalHz = 14'318'180;
inline constexpr uint64_t ticksPerPitClock = 12; // 1,193,181.67 Hz
inline constexpr uint64_t never = UINT64_MAX;

// Costs of one platform operation, in crystal ticks. A 286 on an 8 MHz ISA bus: an
// I/O cycle about 1 us, a video memory byte about 0.5 us, a RAM cycle a few hundred ns.
namespace cost {
inline constexpr uint32_t ioAccess = 14;       // one IN or OUT, byte or word
inline constexpr uint32_t videoByte = 7;       // one byte cycle to the adapter's memory
inline constexpr uint32_t ramAccess = 3;       // one byte or word cycle to conventional memory
inline constexpr uint32_t cpuOp = 2;           // CLI, STI, NOP
inline constexpr uint32_t softInterrupt = 140; // INT n into the BIOS or DOS and back
inline constexpr uint32_t farCall = 20;        // CALL FAR or RETF, each way
inline constexpr uint32_t modeSet = 14318;     // a BIOS mode set, about 1 ms
} // namespace cost

} // namespace pc

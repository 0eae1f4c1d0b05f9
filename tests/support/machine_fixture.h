// Shared helpers for tests that run code on a machine.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "pc/machine.h"

namespace testing_support {

// A machine that is current for as long as it lives, for tests that call system code on
// it outside run(). Declared as locals, such machines nest as their scopes do.
struct ScopedMachine : pc::Machine {
    template <class... Args>
    explicit ScopedMachine(Args&&... args) : pc::Machine(std::forward<Args>(args)...), scope(*this) {}
    pc::MachineScope scope;
};

// Page byte of a plane: offset within segment 0xA000.
inline uint8_t planeByte(pc::Machine& m, int plane, uint16_t offset) {
    return pc::chips(m).vga.planeByte(plane, offset);
}

// Every byte of the four planes from a seeded sequence (the same seed, the same bytes),
// put past the data path: memory that no two tests fill alike by chance.
inline void fillPlanesWithNoise(pc::Machine& m, uint32_t seed) {
    for (int p = 0; p < 4; ++p)
        for (int i = 0; i < 65536; ++i) {
            seed = seed * 1664525u + 1013904223u;
            pc::chips(m).vga.setPlaneByte(p, uint16_t(i), uint8_t(seed >> 24));
        }
}

// The colour index of pixel (x, y) of the page at byte offset `page`.
inline int pixelIndex(pc::Machine& m, uint16_t page, int x, int y) {
    uint16_t off = uint16_t(page + y * 40 + (x >> 3));
    int bit = 7 - (x & 7);
    int c = 0;
    for (int p = 0; p < 4; ++p) c |= ((pc::chips(m).vga.planeByte(p, off) >> bit) & 1) << p;
    return c;
}

// Only the accesses of one kind.
std::vector<pc::Access> accessesOf(const pc::Trace& t, pc::Access::Kind kind);
// Only the bus operations of a trace, without the records that say what they did.
std::vector<pc::Record> busOperations(const std::vector<pc::Record>& log);

} // namespace testing_support

// The program image: what the registrations next to the program's data collect, and the
// program load that puts it all in place.
#include "pc/image.h"

#include <cstring>
#include <memory>
#include <stdexcept>

#include "pc/machine.h"

namespace pc {

namespace {
struct NearImageEntry {
    void* variable;
    size_t size;
    NearImage::Release release;
    std::unique_ptr<uint8_t[]> bytes; // what the variable held when it was registered
};

// Filled during static initialisation, from every translation unit in any order: a
// function's static is there before its first use.
std::vector<FarImageEntry>& farRegistry() {
    static std::vector<FarImageEntry> entries;
    return entries;
}
std::vector<NearImageEntry>& nearRegistry() {
    static std::vector<NearImageEntry> entries;
    return entries;
}
} // namespace

const std::vector<FarImageEntry>& farImages() { return farRegistry(); }

void Machine::loadProgram() {
    for (const NearImageEntry& e : nearRegistry()) {
        if (e.release) e.release(e.variable);
        std::memcpy(e.variable, e.bytes.get(), e.size);
    }
    uint8_t* ram = memory.bytes();
    for (const FarImageEntry& e : farRegistry()) {
        const uint32_t base = linear(e.seg, 0);
        if (e.seg < Memory::imageSegment || base + e.size > uint32_t(Memory::heapSegment) * 16)
            throw std::logic_error("far image outside the program's image area");
        std::memcpy(ram + base, e.data, e.size);
    }
}

} // namespace pc

FarImage::FarImage(uint16_t segment, const void* data, uint32_t size) : segment_(segment) {
    pc::farRegistry().push_back({segment, data, size});
}

// The variable is only ever copied as bytes, before the program runs; volatile (a flag
// shared with an interrupt handler) has nothing to order then.
NearImage::NearImage(volatile void* variable, size_t size, Release release) {
    void* v = const_cast<void*>(variable);
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size]);
    std::memcpy(bytes.get(), v, size);
    pc::nearRegistry().push_back({v, size, release, std::move(bytes)});
}

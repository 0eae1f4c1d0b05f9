// The 1 MiB real-mode address space. Conventional memory and the BIOS areas are one
// host array; the 64 KiB window at 0xA0000 belongs to the adapter (see vga/), which
// the bus in bus.cpp routes to. The far heap lives between the program image and
// the video memory and can run out as the real one does.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace pc {

inline constexpr uint32_t linear(uint16_t seg, uint16_t off) {
    return ((uint32_t(seg) << 4) + off) & 0xFFFFF; // 20 address lines: wraps at 1 MiB
}

class Memory {
  public:
    static constexpr uint32_t size = 1u << 20;
    // The program image is loaded from here; the far heap follows it.
    static constexpr uint16_t imageSegment = 0x0800;
    static constexpr uint16_t heapSegment = 0x2000;
    static constexpr uint16_t topSegment = 0xA000; // end of conventional memory

    Memory();
    uint8_t* bytes() { return ram_.get(); }
    const uint8_t* bytes() const { return ram_.get(); }
    uint8_t read(uint32_t a) const { return ram_[a & 0xFFFFF]; }
    void write(uint32_t a, uint8_t v) { ram_[a & 0xFFFFF] = v; }

    // Far heap, in paragraphs. Returns the segment of a new block, or 0.
    uint16_t allocate(unsigned long bytes);
    void release(uint16_t seg);
    unsigned long bytesFree() const;
    // The size asked for when the block at seg was allocated; 0 when no block in use
    // starts there.
    uint32_t blockBytes(uint16_t seg) const;

  private:
    struct Block {
        uint16_t seg;
        uint32_t paragraphs;
        bool used;
        uint32_t bytes = 0; // as asked for, while used
    };
    std::unique_ptr<uint8_t[]> ram_;
    std::vector<Block> blocks_;
};

} // namespace pc

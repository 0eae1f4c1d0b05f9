#include "pc/memory.h"

namespace pc {

Memory::Memory() : ram_(new uint8_t[size]()) {
    blocks_.push_back({heapSegment, uint32_t(topSegment - heapSegment), false});
}

uint16_t Memory::allocate(unsigned long bytes) {
    // Requests are rounded up to whole paragraphs; anything beyond conventional
    // memory simply does not fit.
    if (bytes == 0 || bytes > (unsigned long)(topSegment - heapSegment) * 16) return 0;
    uint32_t paras = uint32_t((bytes + 15) / 16);
    for (size_t i = 0; i < blocks_.size(); ++i) {
        Block& b = blocks_[i];
        if (b.used || b.paragraphs < paras) continue;
        if (b.paragraphs > paras) {
            Block rest{uint16_t(b.seg + paras), b.paragraphs - paras, false};
            b.paragraphs = paras;
            blocks_.insert(blocks_.begin() + long(i) + 1, rest);
        }
        blocks_[i].used = true;
        blocks_[i].bytes = uint32_t(bytes);
        return blocks_[i].seg;
    }
    return 0;
}

void Memory::release(uint16_t seg) {
    for (size_t i = 0; i < blocks_.size(); ++i) {
        if (blocks_[i].seg != seg || !blocks_[i].used) continue;
        blocks_[i].used = false;
        // coalesce with free neighbours
        if (i + 1 < blocks_.size() && !blocks_[i + 1].used) {
            blocks_[i].paragraphs += blocks_[i + 1].paragraphs;
            blocks_.erase(blocks_.begin() + long(i) + 1);
        }
        if (i > 0 && !blocks_[i - 1].used) {
            blocks_[i - 1].paragraphs += blocks_[i].paragraphs;
            blocks_.erase(blocks_.begin() + long(i));
        }
        return;
    }
}

uint32_t Memory::blockBytes(uint16_t seg) const {
    for (const Block& b : blocks_)
        if (b.seg == seg && b.used) return b.bytes;
    return 0;
}

unsigned long Memory::bytesFree() const {
    unsigned long best = 0;
    for (const Block& b : blocks_)
        if (!b.used && b.paragraphs * 16ul > best) best = b.paragraphs * 16ul;
    return best;
}

} // namespace pc

// The program image as the machine loads it: the far data segments it places in memory
// and the initialised variables it puts back (see FarImage and NearImage in runtime.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "pc/runtime.h"

namespace pc {

struct FarImageEntry {
    uint16_t seg;
    const void* data;
    uint32_t size;
};
const std::vector<FarImageEntry>& farImages();

struct NearImageEntry {
    void* variable;
    size_t size;
    NearImage::Release release;
    std::unique_ptr<uint8_t[]> bytes; // what the variable held when it was registered
};
const std::vector<NearImageEntry>& nearImages();

} // namespace pc

// The program image as the machine loads it (see FarImage and NearImage in runtime.h):
// the far data segments it places in memory, for tests that check them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/runtime.h"

namespace pc {

struct FarImageEntry {
    uint16_t seg;
    const void* data;
    uint32_t size;
};
const std::vector<FarImageEntry>& farImages();

} // namespace pc

// PNG output of 0x00RRGGBB pixel buffers.
#pragma once

#include <cstdint>
#include <string>

namespace host {
// Writes w x h pixels; on failure returns false and says why in *error.
bool writePng(const std::string& path, const uint32_t* rgb, int w, int h, std::string* error);
} // namespace host

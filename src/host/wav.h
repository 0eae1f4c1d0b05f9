// A WAV file of 16-bit stereo samples, written to a temporary name and renamed into
// place when complete.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

bool writeWav(const std::string& path, const std::vector<int16_t>& interleaved, uint32_t rate, std::string* error);

} // namespace host

// A WAV file of 16-bit stereo samples.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace host {

// Writes the file to out (name: for messages); false, with *error set, when it fails.
bool writeWav(std::FILE* out, const std::string& name, const std::vector<int16_t>& interleaved, uint32_t rate,
              std::string* error);

} // namespace host

// PNG output of 0x00RRGGBB pixel buffers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace host {
class OutputFile;
struct Image;

// Writes w x h pixels; on failure returns false and says why in *error.
bool writePng(const std::string& path, const uint32_t* rgb, int w, int h, std::string* error);
// The same into an open stream, flushed, not closed; name is the file's name in messages.
bool writePng(std::FILE* f, const std::string& name, const uint32_t* rgb, int w, int h, std::string* error);
// A PNG output's file at the end of its run: the image into it, or, when the run never
// made the image (it is empty), the error `missing`.
bool writePngFile(OutputFile& file, const Image& image, const std::string& missing, std::string* error);
} // namespace host

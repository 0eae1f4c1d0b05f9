// The progress of long headless work on a terminal: one line on standard error, written
// over itself a few times a second (frames, percent, rate, time left), and wiped at the
// end. Nothing shows when the descriptor is not a terminal, nor in a run that ends
// within its first half second.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "host/run/output.h"

namespace host {

// "frames 5,230 / 20,000 (26 %), 14,912 frames/s, 1 s left"; total 0: the run has no
// limit, and neither percent nor time left is known.
std::string progressLine(uint64_t done, uint64_t total, double seconds);

// An output that only watches the displayed frames, for the terminal on fd.
std::unique_ptr<Output> makeProgress(int fd);

} // namespace host

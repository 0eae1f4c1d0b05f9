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

// 20000 as 20,000: the thousands grouped as the progress line and the README write them.
std::string grouped(uint64_t n);

// "frames 5,230 / 20,000 (26 %), 14,912 frames/s, 1 s left"; total 0: the run has no
// limit, and neither percent nor time left is known.
std::string progressLine(uint64_t done, uint64_t total, double seconds);

// An output that only watches the displayed frames, for the terminal on fd.
std::unique_ptr<Output> makeProgress(int fd);

} // namespace host

// The figures of a run (--stats): frames displayed and presented, flips, time, rate.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct Stats {
    bool window = false;
    uint64_t displayed = 0;
    uint64_t presented = 0;
    uint64_t flips = 0;             // changes of the shown start address between displayed frames
    double elapsed = 0;             // host seconds, the whole run
    double machineSeconds = 0;      // the machine's clock over the run
    double rate = 0;                // presented (window) or displayed frames per host second
    double longestGap = 0;          // host seconds between two presented (displayed) frames
    std::vector<std::string> lines; // the outputs' own figures, shown first: a line each, '\n' at its end

    // The files the run wrote, as its last words tell them.
    struct Written {
        std::string path;
        uint64_t frames = 0; // the pictures in it, or the displayed frames its sound covers
        double seconds = 0;  // its length in time; 0 for a picture
        int width = 0, height = 0;
    };
    std::vector<Written> written;
};
std::string formatStats(const Stats& s);
// "wrote demo.mp4: 700 frames, 9.99 s, 1280 x 960, 2.1 MB", the size as the file has it
// now (none for a device or a pipe).
std::string formatWritten(const Stats::Written& w);

// When frames were shown on the host's clock: how many, the longest gap between two,
// and the rate from the first to the last.
class ShowClock {
  public:
    using Clock = std::chrono::steady_clock;
    void shown(Clock::time_point at);
    uint64_t count() const { return count_; }
    double longestGap() const { return longestGap_; }
    double rate() const; // 0 before two frames, or when they came at one moment

  private:
    uint64_t count_ = 0;
    Clock::time_point first_{}, last_{};
    double longestGap_ = 0;
};

} // namespace host

#include "host/run/stats.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

namespace host {

std::string formatStats(const Stats& s) {
    const char* shown = s.window ? "presented" : "displayed";
    char text[512];
    std::snprintf(text, sizeof text,
                  "displayed frames: %llu\n"
                  "frames presented: %llu%s\n"
                  "flips:            %llu\n"
                  "elapsed:          %.3f s (machine %.3f s)\n"
                  "average rate:     %.2f %s frames/s\n"
                  "longest gap:      %.1f ms between %s frames\n",
                  (unsigned long long)s.displayed, (unsigned long long)s.presented, s.window ? "" : " (headless)",
                  (unsigned long long)s.flips, s.elapsed, s.machineSeconds, s.rate, shown, s.longestGap * 1000, shown);
    std::string all;
    for (const std::string& line : s.lines) all += line;
    return all + text;
}

std::string formatWritten(const Stats::Written& w) {
    std::string line = "wrote " + w.path + ": " + std::to_string(w.frames) + (w.frames == 1 ? " frame" : " frames");
    char text[64];
    if (w.seconds > 0) {
        std::snprintf(text, sizeof text, ", %.2f s", w.seconds);
        line += text;
    }
    if (w.width > 0) line += ", " + std::to_string(w.width) + " x " + std::to_string(w.height);
    struct stat st {};
    if (::stat(w.path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        const double b = double(st.st_size);
        if (b < 1024)
            std::snprintf(text, sizeof text, ", %lld bytes", (long long)st.st_size);
        else if (b < 1024 * 1024)
            std::snprintf(text, sizeof text, ", %.1f KiB", b / 1024);
        else
            std::snprintf(text, sizeof text, ", %.1f MiB", b / (1024 * 1024));
        line += text;
    }
    return line;
}

void ShowClock::shown(Clock::time_point at) {
    if (count_ == 0)
        first_ = at;
    else
        longestGap_ = std::max(longestGap_, std::chrono::duration<double>(at - last_).count());
    last_ = at;
    ++count_;
}

double ShowClock::rate() const {
    if (count_ < 2) return 0;
    const double span = std::chrono::duration<double>(last_ - first_).count();
    return span > 0 ? double(count_ - 1) / span : 0;
}

} // namespace host

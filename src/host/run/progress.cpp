#include "host/run/progress.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "host/run/setup.h"

namespace host {

std::string grouped(uint64_t n) {
    const std::string digits = std::to_string(n);
    std::string s;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) s += ',';
        s += digits[i];
    }
    return s;
}

namespace {

std::string duration(double s) {
    const auto whole = uint64_t(std::ceil(s));
    if (whole < 60) return std::to_string(whole) + " s";
    char text[32];
    std::snprintf(text, sizeof text, "%llu:%02llu", (unsigned long long)(whole / 60), (unsigned long long)(whole % 60));
    return text;
}

class Progress final : public Output {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds quiet{500}, every{250};

    explicit Progress(int fd) : fd_(fd) {}

    bool prepare(const RunContext& run, std::string*) override {
        shown_ = ::isatty(fd_) == 1;
        total_ = run.setup.frames > 0 ? uint64_t(run.setup.frames) : 0;
        return true;
    }
    Needs needs() const override { return {}; }
    bool frame(const Displayed& d, std::string*) override {
        if (!shown_) return true;
        // The clock is read every 64 frames: a headless frame takes tens of microseconds.
        if (d.index == 0) {
            begin_ = Clock::now();
            next_ = begin_ + quiet;
        }
        if (d.index % 64 != 0) return true;
        const auto now = Clock::now();
        if (now < next_) return true;
        next_ = now + every;
        const double seconds = std::chrono::duration<double>(now - begin_).count();
        std::string line = "\r";
        line += progressLine(d.index + 1, total_, seconds);
        line += "\033[K"; // the rest of an older, longer line cleared
        put(line);
        written_ = true;
        return true;
    }
    bool finish(const Ending&, std::string*) override {
        if (written_) put("\r\033[K");
        written_ = false;
        return true;
    }
    bool commit(std::string*) override { return true; }
    void discard() override { finish({}, nullptr); }

  private:
    void put(const std::string& s) {
        for (size_t at = 0; at < s.size();) {
            const ssize_t n = ::write(fd_, s.data() + at, s.size() - at);
            if (n <= 0) return; // a terminal gone: no progress, and no error for it
            at += size_t(n);
        }
    }

    const int fd_;
    bool shown_ = false, written_ = false;
    uint64_t total_ = 0;
    Clock::time_point begin_{}, next_{};
};

} // namespace

std::string progressLine(uint64_t done, uint64_t total, double seconds) {
    const double rate = seconds > 0 ? double(done) / seconds : 0;
    std::string line = "frames " + grouped(done);
    if (total > 0) {
        line += " / " + grouped(total) + " (" + std::to_string(done * 100 / total) + " %)";
    }
    line += ", " + grouped(uint64_t(rate + 0.5)) + " frames/s";
    if (total > 0 && rate > 0 && done < total) line += ", " + duration(double(total - done) / rate) + " left";
    return line;
}

std::unique_ptr<Output> makeProgress(int fd) { return std::make_unique<Progress>(fd); }

} // namespace host

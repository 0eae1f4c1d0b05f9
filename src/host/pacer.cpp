#include "host/pacer.h"

#include <thread>

namespace host {

RealtimePacer::Clock::time_point RealtimePacer::hostTime(uint64_t ticks) {
    const auto now = Clock::now();
    if (!anchored_ || ticks < originTicks_) {
        anchored_ = true;
        originHost_ = now;
        originTicks_ = ticks;
    }
    auto at = [&] {
        const unsigned __int128 ns = (unsigned __int128)(ticks - originTicks_) * 1'000'000'000u / pc::crystalHz;
        return originHost_ + std::chrono::nanoseconds(int64_t(ns));
    };
    Clock::time_point target = at();
    if (now - target > maxLag) {
        originHost_ = now;
        originTicks_ = ticks;
        target = now;
    }
    return target;
}

void RealtimePacer::sync(uint64_t ticks) {
    const auto target = hostTime(ticks);
    if (target - Clock::now() > slack) {
        ++sleeps_;
        std::this_thread::sleep_until(target);
    }
}

void RealtimePacer::waitUntil(uint64_t ticks) {
    const auto target = hostTime(ticks);
    if (target > Clock::now()) {
        ++sleeps_;
        std::this_thread::sleep_until(target);
    }
}

} // namespace host

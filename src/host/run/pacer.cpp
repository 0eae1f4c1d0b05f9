#include "host/run/pacer.h"

#include <thread>

namespace host {

RealtimePacer::Clock::time_point RealtimePacer::hostTime(uint64_t ticks, Clock::time_point now) {
    if (!anchored_ || ticks < originTicks_) {
        anchored_ = true;
        originHost_ = now;
        originTicks_ = ticks;
    }
    const uint64_t t = ticks - originTicks_;
    const uint64_t ns = t / pc::masterClockHz * 1'000'000'000u + t % pc::masterClockHz * 1'000'000'000u / pc::masterClockHz;
    Clock::time_point target = originHost_ + std::chrono::nanoseconds(int64_t(ns));
    if (now - target > maxLag) {
        originHost_ = now;
        originTicks_ = ticks;
        target = now;
    }
    return target;
}

void RealtimePacer::sync(uint64_t ticks) {
    const auto now = Clock::now();
    const auto target = hostTime(ticks, now);
    if (target - now > slack) {
        ++sleeps_;
        std::this_thread::sleep_until(target);
    }
}

void RealtimePacer::waitUntil(uint64_t ticks) {
    const auto now = Clock::now();
    const auto target = hostTime(ticks, now);
    if (target > now) {
        ++sleeps_;
        std::this_thread::sleep_until(target);
    }
}

} // namespace host

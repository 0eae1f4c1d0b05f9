#include "host/run/pacer.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#else
#include <thread>
#endif

namespace host {

namespace {

void sleepUntil(RealtimePacer::Clock::time_point t) {
#ifdef __EMSCRIPTEN__
    const auto ms = std::chrono::duration<double, std::milli>(t - RealtimePacer::Clock::now()).count();
    if (ms > 0) emscripten_sleep(unsigned(ms + 0.5));
#else
    std::this_thread::sleep_until(t);
#endif
}

} // namespace

RealtimePacer::Clock::time_point RealtimePacer::hostTime(uint64_t ticks, Clock::time_point now) {
    if (!anchored_ || ticks < originTicks_) {
        anchored_ = true;
        originHost_ = now;
        originTicks_ = ticks;
    }
    const uint64_t t = ticks - originTicks_;
    const uint64_t ns =
        t / pc::masterClockHz * 1'000'000'000u + t % pc::masterClockHz * 1'000'000'000u / pc::masterClockHz;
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
        sleepUntil(target);
    }
}

void RealtimePacer::waitUntil(uint64_t ticks) {
    const auto now = Clock::now();
    const auto target = hostTime(ticks, now);
    if (target > now) {
        ++sleeps_;
        sleepUntil(target);
    }
}

} // namespace host

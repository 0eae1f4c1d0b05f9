#include "pc/rtc.h"

#include <chrono>
#include <ctime>

namespace pc {

Rtc::Reading Rtc::hostLocalTime() {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    return {uint8_t(tm.tm_hour), uint8_t(tm.tm_min), uint8_t(tm.tm_sec), uint8_t(ms / 4)};
}

uint8_t Rtc::read(uint16_t port) const {
    Reading r = source();
    switch (port) {
    case 0x343: return r.hours;
    case 0x342: return r.minutes;
    case 0x341: return r.seconds;
    case 0x340: return r.fraction;
    default: return 0xFF;
    }
}

} // namespace pc

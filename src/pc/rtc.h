// The add-on clock card at ports 0x340-0x343: hours, minutes, seconds and a fraction of
// the host's local time, as plain binary bytes. The fourth register must fit a byte,
// so it counts the milliseconds of the second in steps of four (0-249): read with the
// registers above it, the time still rises monotonically through the second.
#pragma once

#include <cstdint>
#include <functional>

namespace pc {

class Rtc {
  public:
    struct Reading {
        uint8_t hours, minutes, seconds, fraction;
    };
    // Where the time comes from; tests replace it.
    std::function<Reading()> source = hostLocalTime;
    uint8_t read(uint16_t port) const;
    static Reading hostLocalTime();
};

} // namespace pc

// The PC BIOS services the system uses: video (int 10h), keyboard (int 16h),
// time of day (int 1Ah), and the system timer handler on interrupt 8. Their state is
// kept where the real BIOS keeps it, in the data area at segment 0x40.
#pragma once

#include <cstdint>

#include "pc/runtime.h"

namespace pc {

class Machine;

namespace bda {
inline constexpr uint32_t shiftFlags = 0x417;
inline constexpr uint32_t keyHead = 0x41A;
inline constexpr uint32_t keyTail = 0x41C;
inline constexpr uint16_t keyBufferStart = 0x1E; // offsets in segment 0x40
inline constexpr uint16_t keyBufferEnd = 0x3E;   // 16 words; one stays free, so 15 keys
inline constexpr uint32_t videoMode = 0x449;
inline constexpr uint32_t columns = 0x44A;
inline constexpr uint32_t tickCount = 0x46C;
inline constexpr uint32_t midnight = 0x470;
inline constexpr uint32_t videoFlags = 0x487; // bit 7: the last mode set kept memory
} // namespace bda

inline constexpr uint32_t ticksPerDay = 0x1800B0;
inline constexpr FarProc biosTimerEntry{0xFEA5, 0xF000};

class Bios {
  public:
    explicit Bios(Machine& m) : m_(m) {}
    void powerOn(); // vectors, data area, timer, mode 3

    // The software interrupts; unknown services leave the registers alone.
    void interrupt(int n, REGS& r);

    bool pushKey(uint16_t key); // as the keyboard handler does; false when full
    bool keyWaiting() const;
    uint16_t peekKey() const;
    uint16_t takeKey();
    uint32_t ticks() const;

  private:
    void video(REGS& r);
    void keyboard(REGS& r);
    void timeOfDay(REGS& r);
    void timerHandler();
    uint16_t word(uint32_t a) const;
    void setWord(uint32_t a, uint16_t v);
    Machine& m_;
};

} // namespace pc

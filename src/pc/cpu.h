// The processor, as far as the system can see it: the interrupt flag, the vector table
// in memory at 0000:0000, and the code behind far addresses. A handler of the program
// is a host function registered behind a far address of the program's code segment, so
// a vector read with getvect and written back with setvect is exactly what it was; a far
// procedure of the program likewise.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>

#include "pc/runtime.h"

namespace pc {

class Machine;

class Cpu {
  public:
    static constexpr uint16_t programCodeSegment = 0x0700;
    static constexpr uint16_t biosSegment = 0xF000;
    static constexpr uint16_t iretStub = 0xFF53; // F000:FF53, the BIOS's lone IRET

    bool interruptFlag = false;
    // The registers of the far call in progress into code of the machine, or null.
    REGS* callRegs = nullptr;

    // The program's stack, SS:SP, as the DOS loader leaves it: a segment of its own
    // below the program's code, SP at its top, growing down. Every interrupt takes its
    // frame from it; the bytes at SS:0000 upward are the last there are.
    static constexpr uint16_t stackSegment = 0x0600;
    static constexpr uint16_t stackBytes = 4096;
    uint16_t sp = stackBytes;

    // Code behind a far address. Calls through an address with nothing behind it do
    // what an IRET there would do: nothing.
    void place(FarProc at, std::function<void()> code);
    FarProc registerHandler(InterruptHandler h); // the same function gets the same address
    FarProc registerProcedure(FarProcedure p);   // likewise, called with the far call's registers
    const std::function<void()>* codeAt(FarProc p) const;

  private:
    std::unordered_map<uint32_t, std::function<void()>> code_;
    std::unordered_map<InterruptHandler, FarProc> handlers_;
    std::unordered_map<FarProcedure, FarProc> procedures_;
    uint16_t nextOffset_ = 0x0100;
};

} // namespace pc

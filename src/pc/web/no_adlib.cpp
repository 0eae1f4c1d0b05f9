// The machine as the browser build makes it: no AdLib card. The FM chip's synthesis
// comes from a library that exists only as a host library, so this build leaves it out;
// its host makes the machine without the card (PcOptions::fm false), which is the PC
// that a demo without music runs on and gives the same frames. The chip is then never
// made; should it be, it reads as a chip that never answers and makes no sound, so the
// player kit finds no chip and a program that looks for music goes on without it.
#include "pc/opl.h"

class CNemuopl {};

namespace pc {

Opl::Opl(Trace* trace) : trace_(trace) {}
Opl::~Opl() = default;
uint8_t Opl::status(uint64_t) { return 0; }
void Opl::writeData(uint8_t value, uint64_t t) {
    traceWrite(value, t);
    regs_[index_] = value;
}
void Opl::flush(uint64_t) {}

} // namespace pc

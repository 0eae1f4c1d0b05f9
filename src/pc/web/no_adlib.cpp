// The machine as the browser build makes it: no AdLib card and no player kit. The FM
// chip's synthesis and the player's song decoder come from a library that exists only
// as a host library, so this build leaves them out; its host makes the machine without
// the card (PcOptions::fm false), which is the PC that a demo without music runs on
// and gives the same frames. The chip is then never made; should it be, it reads as a
// chip that never answers and makes no sound. The player kit refuses every song and
// finds no chip, as it does on a PC without the card, so a program that looks for
// music goes on without it.
#include "pc/opl.h"
#include "pc/player.h"

class CNemuopl {};
class Cd00Player {};

namespace pc {

Opl::Opl(Trace* trace) : trace_(trace) {}
Opl::~Opl() = default;
uint8_t Opl::status(uint64_t) { return 0; }
void Opl::writeData(uint8_t value, uint64_t t) {
    traceWrite(value, t);
    regs_[index_] = value;
}
void Opl::flush(uint64_t) {}

class Player::Chip {};
Player::Player(Memory& memory) : memory_(memory) {}
Player::~Player() = default;

void Player::call(REGS& r) {
    switch (r.h.ah) {
    case 0:
        // Forgetting a song succeeds; taking one does not, and the reason is a null
        // pointer, which a program prints as no reason.
        setCarry(r, r.x.bx != 0 || r.x.cx != 0);
        if (r.x.cflag) r.x.dx = r.x.ax = 0;
        refusal_ = r.x.cflag ? "this machine has no player kit" : "";
        break;
    case 2: case 4: case 6: setCarry(r, true); break;
    case 3: r.x.si = r.x.di = 0xFFFF; break;
    default: break;
    }
}

} // namespace pc

// The keyboard: host key presses as the BIOS keys (scan code << 8 | ASCII) that a PC
// keyboard with a US layout puts into the BIOS buffer through its interrupt 9 handler.
#pragma once

#include <cstdint>

namespace host {

// The BIOS key of an SDL key press, as int 16h reports it; 0 for keys that put nothing
// in the BIOS buffer (Shift, Ctrl, Alt, the locks, keys a PC keyboard does not have).
uint16_t biosKey(int sdlScancode, int sdlKeycode, unsigned sdlModifiers);

} // namespace host

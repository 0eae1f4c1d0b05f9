// The keyboard: host key presses as the BIOS keys (scan code << 8 | ASCII) that a PC
// keyboard with a US layout puts into the BIOS buffer through its interrupt 9 handler.
#pragma once

#include <cstdint>

namespace host {

// The BIOS key of an SDL key press, as int 16h reports it; 0 for keys that put nothing
// in the BIOS buffer (Shift, Ctrl, Alt, the locks, keys a PC keyboard does not have).
uint16_t biosKey(int sdlScancode, int sdlKeycode, unsigned sdlModifiers);

// The host's own keys, held apart from the demo's. They are taken under Right Ctrl, as
// PC emulators reserve one key for the host: held alone it puts nothing in the BIOS
// buffer (the demo never sees it), one hand holds it beside the arrows, and no desktop
// takes it for a shortcut, where Ctrl+Alt with a letter or an arrow often is one.
// Alt+Enter also toggles fullscreen, as PC emulators and games have it.
enum class HostKey { None, Fullscreen, Pause, Step, Screenshot, RasterBars, Blend, Mute, VolumeUp, VolumeDown, Quit };

// The host key of a key press: None for a key that goes to the demo, and for one under
// Right Ctrl that names nothing (swallowed: the demo never sees a key under it).
HostKey hostKey(int sdlScancode, unsigned sdlModifiers);
// Whether Right Ctrl is held in these modifiers: the keys are then the host's.
bool hostModifier(unsigned sdlModifiers);

// The host keys in words: for --help and the window's one-line overlay.
inline constexpr const char* hostKeysLine =
    "Right Ctrl + F fullscreen, P pause, N step, S screenshot, R raster bars, B blend, M mute, -/+ volume, Q quit";

} // namespace host

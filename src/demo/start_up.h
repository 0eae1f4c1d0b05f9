// The name of the main flow's work before its first frame, for a machine that watches:
// the demo's start-up, and the music driver's before it when the driver runs the demo.
#pragma once

#include "pc/runtime.h"

namespace demo {
inline constexpr PhaseName startingUp{"start-up", 0x505050};
} // namespace demo

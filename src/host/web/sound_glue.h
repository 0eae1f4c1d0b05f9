// The page's sound (sound_glue.cpp): the AdLib card and the song in the runs the page
// makes, and their sound handed to the page's script.
#pragma once

#include "host/run/setup.h"

namespace host::web {

// Gives a run the card, the song and the subsong the script chose, and the output that
// hands their sound to the script; with music off, a machine without the card.
void addSound(RunSetup& setup);

} // namespace host::web

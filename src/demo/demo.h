// The demo's entry point. The run-time library calls it with the command line; its
// return value is the exit code.
#pragma once

#include "geometry/mesh.h"

extern Mesh torus; // the only mesh that is drawn; built at start-up

namespace demo {
int main(int argc, char** argv);
// The demo with a song playing: argv[1] the song file, argv[2] the subsong, then the
// demo's own arguments. Why it plays none, if it does not, goes to stderr at once.
int mainWithMusic(int argc, char** argv);
// The DOS program's: the demo with subsong 0 of the song file when an FM chip answers;
// without one, as the demo alone and without a word. Why a song does not play is kept
// for whyNoMusic() (empty when it played or there was no card), to be said once the
// demo has given the screen back.
int mainWithSongBeside(const char* song, int argc, char** argv);
const char* whyNoMusic();

// One frame of the loop up to the flip request: clear the 3D area of the back page
// and draw the torus at the angles the frame counter gives.
void drawFrame();

// A count as the demo reads it from its command line (delayTime, bottomTime).
uint16_t countFromArgument(const char* s);
} // namespace demo

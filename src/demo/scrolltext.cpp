// The scroll text: 48 blanks, the message, 48 blanks. More than a screen width of blanks
// at each end lets the line run empty before the position wraps to the start, and the
// message then enters from the right edge again.
#include "timer/scroller.h"

#define BLANKS48 "                                                "

const char scrollText[] = BLANKS48 "Welcome to EGATORUS!   A flat-shaded torus spins in EGA mode 0Dh: 320x200 "
                                   "pixels, 16 colours, four bit planes and two display pages.   The main loop "
                                   "only clears the back page and draws the torus into it, face by face from the "
                                   "farthest depth group to the nearest, then raises a flag and waits.   "
                                   "Everything else hangs off the timer interrupt, which comes twice in every "
                                   "frame and is locked anew to the vertical retrace each time.   Just below the "
                                   "logo it switches the DAC bank, so the torus gets a ramp of 16 shades...   "
                                   "Near the bottom it shows the finished page, pulses the colour of this text, "
                                   "waits for the retrace and draws this scroller into the page on the screen, "
                                   "one pixel further left in every frame: two passes over 40 byte columns, the "
                                   "graphics controller rotating each glyph byte into place and the latches "
                                   "keeping what the first pass wrote.   On a VGA the logo, the torus and the "
                                   "scroller each show their own 16 colours from the DAC; an EGA has one palette "
                                   "for all.   Press any key to leave...   Thanks for watching, bye!" BLANKS48;

static_assert(sizeof(scrollText) == scrollTextSize, "48 blanks, 1034 characters, 48 blanks, NUL");

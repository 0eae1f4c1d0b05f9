// The scroller: one line of text in an 8x8 font, drawn every frame by the timer
// interrupt into the displayed page, pixel rows 191-198, one pixel further left each time.
#pragma once

#include <array>
#include <cstdint>

#include "pc/runtime.h"

inline constexpr int scrollTextSize = 1131;          // 1130 characters and the NUL
inline constexpr uint16_t scrollBandOffset = 7640;   // row 191, byte 0
inline constexpr uint16_t donutfontSegment = 0x0800; // the font's own segment

// 48 blanks, the message, 48 blanks, NUL. Only codes 0-127 may appear: a code is taken
// as a signed byte when its glyph is looked up.
extern const char scrollText[scrollTextSize];
extern int16_t scrollLength; // characters the scroller uses: 1130
extern int16_t scrollPos;    // first character of the visible window
extern uint8_t scroll;       // pixel phase, 0-7

// 128 glyphs of 8 bytes, glyph c at byte 8c, row 0 first, bit 7 the leftmost pixel. The
// table is loaded with the program image: into segment donutfontSegment on our machine,
// wherever the loader put it on DOS (pCharSet says where).
extern const std::array<uint8_t, 1024> donutfont;
extern Far<uint8_t> pCharSet; // the glyph table in use, at offset 0 of its segment

extern const uint8_t scrollRightMask[8]; // entry s: the right-hand 8 - s pixels of a byte
extern const uint8_t scrollLeftMask[8];  // entry s: the left-hand s pixels of a byte

// One frame of the scroller, from the bottom phase of the timer interrupt: advance by one
// pixel and redraw the band of the displayed page in two rotated passes. Leaves write
// mode 0, map mask 0x0F, data rotate `scroll` and the pass-2 bit mask; the interrupt
// restores the main flow's drawing state afterwards.
void drawScroller();

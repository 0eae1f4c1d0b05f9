// The demo's built-in picture content: the logo and its colours, the torus shading
// ramp, the EGA attribute palette, and two static meshes that nothing draws. The two
// start-up steps that put the content on the screen live here as well.
#pragma once

#include <cstdint>

#include "geometry/mesh.h"
#include "geometry/screen_vertex.h"

// ---- the logo -------------------------------------------------------------------------

inline constexpr int logoWidth = 320;
inline constexpr int logoHeight = 50;
inline constexpr uint16_t logoPlaneBytes = 2000; // 50 rows of 40 bytes

// Four bit planes of 2000 bytes, plane 0 first; each plane is 50 rows of 40 bytes in the
// page layout (bit 7 of a byte is the leftmost pixel). Bit p of a pixel's colour index
// comes from plane p. Generated from assets/logo.png by tools/logo_planes.
extern const uint8_t VantorLogo[4 * logoPlaneBytes];

// The logo's 16 colours, 8-bit red, green, blue. On a VGA the palette step shifts them
// right by two in place: afterwards the table holds the 6-bit values the DAC received.
extern uint8_t logoPal[16][3];

// The torus shading ramp as the palette step computed it on a VGA (6-bit components).
extern uint8_t donutPal[16][3];

// The attribute palette for an EGA: register i (0-10) receives egaAttributePalette[i].
// A value is a 6-bit EGA colour (bits 0-2 blue, green, red at two thirds, bits 3-5 at
// one third). Registers 11-15 keep what the mode set gave them.
inline constexpr int egaAttributeCount = 11;
extern const uint8_t egaAttributePalette[egaAttributeCount];

// ---- the two start-up steps --------------------------------------------------------

// The palette step: the EGA attribute palette on every adapter; on a VGA (isVga != 0)
// also the shading ramp in DAC 0-15, the logo colours in DAC 64-79, an identity attribute
// palette and black in DAC 128. Runs once, before the timer interrupt is installed.
void setupPalettes(int16_t isVga);

// The logo step: write mode 0, then two flips, each followed by a copy of the four
// logo planes into the top of the back page. Leaves page 0 on the screen, pBackBuffer at
// page 1, the bit mask at 0xFF and the map mask at 0x08.
void setupLogo();

// ---- static meshes -------------------------------------------------------------------

// A cube of side 100 model units. Vertex k has a negative x when bit 2 of k is set, a
// negative y for bit 1 and a negative z for bit 0.
extern Vertex object[8];
extern ScreenVertex tlObject[8];
extern int16_t indicesQuad[30]; // six quads
extern uint8_t colorBuffer[6];
extern int16_t indicesTri[48]; // the same cube as twelve triangles
extern Mesh cube;

// An extruded letter: vertex 0 is the origin and belongs to no face; vertices 1-15 are
// its front face (z = 0) and 16-30 the same points at the back (z = 1344).
extern Vertex letterVerts[31];
extern ScreenVertex tlLetter[31];
extern int16_t indicesLetter[150]; // 30 quads
extern uint8_t colorLetter[30];
extern Mesh letter;

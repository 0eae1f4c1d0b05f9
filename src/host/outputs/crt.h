// A CRT's look (--crt): the picture as the adapter's monitor showed it, over the frame
// enlarged 4:3 (host/outputs/scale.h), for the window, the MP4's and the screenshot's
// pictures at a scale of 3 or more, and the page.
//
// A VGA scans mode 0Dh's 200 rows twice each, 400 lines at 31.5 kHz, so close together
// that only fine dark lines part them; an EGA drives a 200-line monitor at 15.7 kHz, whose
// lines stand apart with dark gaps as wide as half a line. Each output row takes the
// beam's profile across the scan line it falls in, averaged over the row (so that a row
// pitch of 1.8 lines at 960 x 720 beats no pattern into the picture), and the gaps are
// filled a little with a glow of the row's light blurred across one pixel either way, as
// a bright spot blooms on the tube. Rows are worked at the frame's 320 columns: the glow is
// a whole source pixel wide, and the columns are widened after, by whoever shows them.
//
// Only the picture changes: the frame hashes are taken of the adapter's own frame.
#pragma once

#include <cstdint>
#include <vector>

#include "host/outputs/scale.h"
#include "pc/pc.h"

namespace host {

// Below three output rows to a pixel row the scan lines cannot be drawn: the look needs
// a picture of 960 x 720 or more.
inline constexpr int crtMinScale = 3;

// The weights of one output row, in 1/256: the row's own light and its glow's.
struct CrtWeights {
    uint16_t beam, glow;
};

// Per output row of a picture `height` rows high (the 200 rows enlarged), the weights
// for the adapter's monitor (`shownLines`: 400 on a VGA, 200 on an EGA).
std::vector<CrtWeights> crtWeights(int shownLines, int height);

// One output row at the frame's width: `row` resampled to its height already, out[x] for
// x in [from, to) (the glow reads row[from - 1] and row[to] where they exist).
void crtRow(const uint32_t* row, int width, uint32_t* out, int from, int to, CrtWeights w);

// The frame (320 x 200) enlarged n times 4:3, n >= crtMinScale, with the look of the
// monitor of an adapter that shows `shownLines` scan lines (pc::TimingFacts::shownLines).
Image enlargeCrt(const uint32_t* rgb, int n, int shownLines);
// The same but only the rows: 320 wide and 240 n high, for a writer that widens them.
Image crtRows(const uint32_t* rgb, int n, int shownLines);

} // namespace host

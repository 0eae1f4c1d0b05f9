// Enlarging a frame for the screen: the window and the enlarged screenshot.
//
// 320 x 200 pixels fill a 4:3 screen, so each is 1.2 times taller than wide. At a
// whole scale n across, a row is then 1.2 n output rows high, which nearest sampling
// can only give as a mix of two heights (rows of 3 and 4 at n = 3). Instead each output
// row is the area-weighted mean of the source rows it covers: every source row keeps
// its exact height, and only the one output row on each boundary mixes two colours.
#pragma once

#include <cstdint>
#include <vector>

namespace host {

// Resamples w x h pixels to w x outHeight, rows as above (outHeight >= 1; a smaller
// height averages the rows it covers). dst has dstStride pixels per row (0: w).
void resampleRows(const uint32_t* src, int w, int h, uint32_t* dst, int outHeight, int dstStride = 0);

// Output row y of the above alone: what resampleRows writes there.
void resampleRow(const uint32_t* src, int w, int h, uint32_t* out, int outHeight, int y);
// ... only its columns [from, to), into out[from, to).
void resampleRow(const uint32_t* src, int w, int h, uint32_t* out, int outHeight, int y, int from, int to);

// The source rows that output row y of outHeight (made from h rows) takes its colour
// from: first to last, both included; first == last for a row that is a plain copy.
struct SourceRows {
    int first, last;
};
SourceRows sourceRows(int h, int outHeight, int y);

struct Image {
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;
};

// A w x h frame enlarged n times: 4:3 with aspect (320 x 200 gives 320n x 240n), else
// n x n blocks.
Image enlarge(const uint32_t* rgb, int w, int h, int n, bool aspect);

} // namespace host

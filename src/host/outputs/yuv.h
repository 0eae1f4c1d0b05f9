// A frame enlarged nearest-neighbour and converted to 4:2:0 YUV in one pass, as if the
// enlarged RGB picture were converted: BT.709, limited range (Y 16..235, Cb and Cr
// 16..240). Output pixel (x, y) of w x h is the source pixel its centre falls in; each
// chroma sample is the mean of the 2 x 2 enlarged pixels it stands for, so a colour
// reaches no further than its enlarged pixels do.
#pragma once

#include <cstdint>
#include <vector>

namespace host {

struct YuvPlanes {
    uint8_t* y;
    int yStride;
    uint8_t* u;
    int uStride;
    uint8_t* v;
    int vStride;
};

class YuvEnlarger {
  public:
    // src is sw x sh, out w x h (both even).
    YuvEnlarger(int sw, int sh, int w, int h);
    void convert(const uint32_t* rgb, const YuvPlanes& out);

  private:
    int sw_, sh_, w_, h_;
    std::vector<int> row_;      // the source row of each output row
    std::vector<int> firstOf_;  // the first output column of each source column, and w
    std::vector<uint8_t> luma_; // per source row, the enlarged row's Y
    // Per source row and chroma column: the Cb (Cr) of the two enlarged pixels that the
    // chroma column holds on that row, summed; times 2^16, without the 128. A chroma
    // sample is the sum of two of these, its two rows'.
    std::vector<int32_t> cb_, cr_;
};

} // namespace host

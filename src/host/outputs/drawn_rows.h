// What an output that draws only the rows that changed knows of the rows it drew: per
// row of the 320 x 200 picture, the frames' row stamps (pc::FrameImage::rowStamps) that
// show the pixels it has there. A row that comes with one of them is left as it is,
// without its pixels being read. Two are kept, because the accelerator's two frame
// stores give a row that stopped changing a stamp of each, frame after frame.
#pragma once

#include <array>
#include <cstdint>

#include "pc/frame.h"

namespace host {

class DrawnRows {
  public:
    // Row y, with stamp s (0: not known), shows what was drawn there last.
    bool known(int y, uint64_t s) const { return s != 0 && (s == at_[y][0] || s == at_[y][1]); }
    // Row y was drawn from a row with stamp s; same: its pixels were found to be those
    // drawn there already, so the stamps known for them still hold.
    void drawn(int y, uint64_t s, bool same) {
        auto& a = at_[y];
        if (!same)
            a = {s, 0};
        else if (s != 0 && s != a[0])
            a = {s, a[0]};
    }

  private:
    std::array<std::array<uint64_t, 2>, pc::screenHeight> at_{};
};

} // namespace host

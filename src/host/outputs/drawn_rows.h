// What an output that draws only the rows that changed knows of the rows it drew: per
// row of the 320 x 200 picture, the frames' row stamps (pc::FrameImage::rowStamps) that
// show the pixels it has there. A row that comes with one of them is left as it is,
// without its pixels being read. Two are kept, because the accelerator's two frame
// stores give a row that stopped changing a stamp of each, frame after frame.
//
// stamps: a frame's row stamps, or null for a frame without (every row then compared).
#pragma once

#include <array>
#include <cstdint>

#include "pc/frame.h"

namespace host {

class DrawnRows {
  public:
    // Row y of the frame is known to show what was drawn there last.
    bool known(int y, const uint64_t* stamps) const {
        const uint64_t s = stampOf(y, stamps);
        return s != 0 && (s == at_[y][0] || s == at_[y][1]);
    }
    // Row y was drawn from the frame; same: its pixels were found to be those drawn
    // there already, so the stamps known for them still hold.
    void drawn(int y, const uint64_t* stamps, bool same) {
        const uint64_t s = stampOf(y, stamps);
        auto& a = at_[y];
        if (!same)
            a = {s, 0};
        else if (s != 0 && s != a[0])
            a = {s, a[0]};
    }
    // Whether row y of the frame shows what was drawn there: known by its stamp, or else
    // as compare() finds it, which is then remembered.
    template <class Compare> bool unchanged(int y, const uint64_t* stamps, Compare compare) {
        if (known(y, stamps)) return true;
        const bool same = compare();
        drawn(y, stamps, same);
        return same;
    }

  private:
    static uint64_t stampOf(int y, const uint64_t* stamps) { return stamps ? stamps[y] : 0; }
    std::array<std::array<uint64_t, 2>, pc::screenHeight> at_{};
};

} // namespace host

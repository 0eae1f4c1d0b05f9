// The 64 EGA colours as the VGA's DAC shows them: bits 0-2 add 42 to blue, green and
// red, bits 3-5 add 21.
#include "ega/ega.h"
#include "video/graphics.h"

namespace {
constexpr uint8_t level(int n, int twoThirds, int oneThird) {
    return uint8_t(((n >> twoThirds) & 1) * 42 + ((n >> oneThird) & 1) * 21);
}
} // namespace

const uint8_t ega_palette[64][3] = {
#define E(n)                                                                                                           \
    { level(n, 2, 5), level(n, 1, 4), level(n, 0, 3) }
#define E8(n) E(n), E(n + 1), E(n + 2), E(n + 3), E(n + 4), E(n + 5), E(n + 6), E(n + 7)
    E8(0),  E8(8),  E8(16), E8(24), E8(32),
    E8(40), E8(48), E8(56)
#undef E8
#undef E
};

void setVGAPalette() {
    for (int n = 0; n < 64; ++n) {
        outp(0x3C8, uint8_t(n));
        outp(0x3C9, ega_palette[n][0]);
        outp(0x3C9, ega_palette[n][1]);
        outp(0x3C9, ega_palette[n][2]);
    }
}

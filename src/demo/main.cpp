// Placeholder until the driver lands: mode 0x0D, then wait for a key.
#include "demo/demo.h"
#include "video/graphics.h"
#include "pc/runtime.h"

namespace demo {
int main(int, char**) {
    setVideoMode(0x0D);
    while (!keypressed()) halt();
    setVideoMode(0x03);
    return 0;
}
} // namespace demo

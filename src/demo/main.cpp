// The demo's driver: probe, command line, start-up in its fixed order, the frame loop,
// and the shut-down that gives the timer back and returns to text mode.
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "demo/content.h"
#include "demo/demo.h"
#include "demo/start_up.h"
#include "ega/ega.h"
#include "geometry/mesh.h"
#include "geometry/tables.h"
#include "geometry/torus.h"
#include "pc/runtime.h"
#include "polygon/polygon.h"
#include "timer/timer.h"
#include "video/graphics.h"

Mesh torus;
// The mesh builders allocate the torus's buffers with new[]; they go with the program.
static NearImage torusImage(&torus, sizeof torus, [](void* p) {
    Mesh& m = *static_cast<Mesh*>(p);
    delete[] m.vertices;
    delete[] m.transformed;
    delete[] m.indices;
    delete[] m.colors;
});

namespace {

constexpr uint16_t areaOffset = 2160; // row 54, the first row of the 3D area
constexpr uint16_t areaBytes = 5200;  // rows 54-183

// What the main flow does, for a machine that watches: each frame from its keyboard
// poll through the clear, then the torus, then the wait for the flip.
constexpr PhaseName clearing{"frame loop: clear the 3D area", 0x3C7DD8};
constexpr PhaseName drawing{"frame loop: draw the torus", 0x3FBF4F};
constexpr PhaseName waiting{"frame loop: wait for the flip", 0x8A8A8A};
constexpr PhaseName shuttingDown{"shut-down", 0x505050};

} // namespace

namespace demo {

// The run-time's string-to-long: white space, an optional sign, decimal digits; a
// 32-bit long, which an out-of-range value saturates as the C library does. The
// driver keeps the low 16 bits.
uint16_t countFromArgument(const char* s) {
    long long v = std::strtoll(s, nullptr, 10);
    if (v > INT32_MAX) v = INT32_MAX;
    if (v < INT32_MIN) v = INT32_MIN;
    return uint16_t(uint32_t(int32_t(v)));
}

// Steps 1-6 of a frame: the angles, the masks, the clear of the 3D area, the torus.
void drawFrame() {
    int16_t a = int16_t(timer); // each angle is one 16-bit read of the counter
    int16_t b = int16_t(timer);
    enablePlanes(0x0F);
    enableBits(0xFF);
    fmemset(Far<void>(pBackBuffer + areaOffset), 0, areaBytes);
    phase(drawing);
    initSpanBuffer();
    RenderMeshSort(&torus, a, b);
    renderSpans();
}

int main(int argc, char** argv) {
    phase(startingUp);
    // While the DOS screen is still shown: the probe keeps video memory both ways.
    int16_t isVga = checkVGA();
    if (argc == 3) {
        delayTime = countFromArgument(argv[1]);
        bottomTime = countFromArgument(argv[2]);
    }
    buildExpandTable();
    initTables();
    CreateTorus(&torus, 25.0f, 50.0f, 5, 4);

    setVideoMode(0x0D); // page 0 on the screen, pBackBuffer at page 1
    setWriteMode(2);
    enablePlanes(0x0F);
    clearScreen();
    setupPalettes(isVga);
    setupLogo();

    SetTimerIrq();
    setWriteMode(2); // the loop draws in write mode 2; the interrupt restores it

    phase(clearing);
    while (!keypressed()) {
        drawFrame();
        // Ask for the flip and wait for the bottom phase to make it, sleeping
        // between interrupts; the flag is read from memory on every pass.
        phase(waiting);
        doSwap = 1;
        while (doSwap) halt();
        phase(clearing);
    }

    phase(shuttingDown);
    RestoreTimer();
    setVideoMode(0x03);
    return 0; // the key stays in the buffer for the DOS prompt
}

} // namespace demo

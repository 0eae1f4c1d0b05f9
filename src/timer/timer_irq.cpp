// The raster-split handler. Channel 0 is re-armed on every entry, so the interrupt
// comes twice per frame: the split phase just below the logo, the bottom phase near
// the bottom of the picture, which waits for the retrace and locks the next split to it.
#include "ega/ega.h"
#include "timer/scroller.h"
#include "timer/timer.h"
#include "video/graphics.h"

uint8_t rate = 0;
int32_t timer = 0;
volatile int16_t doSwap = 0;
uint16_t delayTime = defaultDelayTime;
uint16_t bottomTime = defaultBottomTime;
static NearImage rateImage(&rate, sizeof rate);
static NearImage timerImage(&timer, sizeof timer);
static NearImage swapImage(&doSwap, sizeof doSwap);
static NearImage delayImage(&delayTime, sizeof delayTime);
static NearImage bottomImage(&bottomTime, sizeof bottomTime);

namespace {

constexpr uint16_t latchSaveByte = 7920; // row 198, byte 0: rewritten by the scroller

// The handler's phases, for a machine that watches.
constexpr PhaseName splitting{"interrupt: split phase", 0xFFE030};
constexpr PhaseName pulsing{"interrupt: bottom phase (pulse, flip)", 0xFF8C1A};
constexpr PhaseName waitingForRetrace{"interrupt: bottom phase waits for the retrace", 0xD23C3C};
constexpr PhaseName scrolling{"interrupt: bottom phase draws the scroller", 0xC65AE0};

// 0x34 and a count restart channel 0 at once: the next interrupt comes count clocks
// after the write.
void armTimer(uint16_t count) { loadTimerChannel(0x34, count); }

// Colour Select: bits 3-2 become bits 7-6 of every DAC index. The index byte carries
// the palette address source bit, so the display stays on.
void colourSelect(uint8_t bank) {
    outp(0x3C0, 0x34);
    outp(0x3C0, bank);
}

void splitPhase() {
    armTimer(bottomTime);
    colourSelect(0); // the torus shading ramp
}

void bottomPhase() {
    int level = (timer >> 3) & 0x7F;
    if (level >= 64) level = 127 - level;
    colourSelect(8); // black and the pulse colour
    setPaletteEntryVGA(143, uint16_t(level), uint16_t(level), uint16_t(level >> 1));
    timer = int32_t(uint32_t(timer) + 8u);

    // The start address is written outside the retrace and taken over when it begins;
    // returning only after it has begun means the loop never draws a page still shown.
    phase(waitingForRetrace);
    waitVBL(0);
    phase(pulsing);
    if (doSwap) {
        swapBuffers();
        doSwap = 0;
    }
    phase(waitingForRetrace);
    waitVBL(1);
    phase(scrolling);
    armTimer(delayTime);
    colourSelect(4); // the logo colours

    // Latch save: the write passes through the loop's write mode, masks and latches,
    // so the byte keeps, outside the bit mask, exactly what the latches held; reading
    // it back at the end loads them again.
    pBackBuffer[latchSaveByte] = 0;
    uint8_t bits = enabledBits;
    uint8_t planes = enabledPlanes;
    drawScroller();
    outp(0x3CE, 0x03);
    outp(0x3CF, 0x00);
    setWriteMode(2);
    enableBits(bits);     // leaves graphics controller index 8 selected
    enablePlanes(planes); // leaves sequencer index 2 selected
    (void)uint8_t(pBackBuffer[latchSaveByte]);
}

} // namespace

void TimerIRQ() {
    phase(rate == 0 ? pulsing : splitting); // rate 0: this is a bottom phase
    outp(0x20, 0x20);                       // EOI first: the next interrupt can come once interrupts are on
    rate ^= 1;
    if (rate == 1)
        bottomPhase();
    else
        splitPhase();
}

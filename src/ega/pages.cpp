// Two pages of 8000 bytes follow each other in every plane; the one that pBackBuffer
// does not designate is on the screen.
#include "ega/ega.h"
#include "video/graphics.h"

Far<uint8_t> pBackBuffer(0xA000, pageSize);
static NearImage backBufferImage(&pBackBuffer, sizeof pBackBuffer);
Far<uint8_t> pEGA(0xA000, 0x0000);

// Display first, pointer second: the start address names the finished page (taken
// over at the next retrace), then the page that was on the screen becomes the back page.
void swapBuffers() {
    setPageOffset(pBackBuffer.off);
    pBackBuffer.off ^= pageSize;
}

void clearScreen() {
    enablePlanes(0x0F);
    enableBits(0xFF);
    fmemset(Far<void>(pBackBuffer), 0, pageSize);
}

#include "pc/vga/crtc.h"

namespace pc {

uint8_t* Crtc::selected() {
    uint8_t* const timing[] = {&horizontalTotal,
                               &endHorizontalDisplay,
                               &startHorizontalBlanking,
                               &endHorizontalBlanking,
                               &startHorizontalRetrace,
                               &endHorizontalRetrace,
                               &verticalTotal,
                               &overflow,
                               &presetRowScan,
                               &maximumScanLine,
                               &cursorStart,
                               &cursorEnd,
                               &startAddressHigh,
                               &startAddressLow,
                               &cursorLocationHigh,
                               &cursorLocationLow,
                               &verticalRetraceStart,
                               &verticalRetraceEnd,
                               &verticalDisplayEnd,
                               &offset.value,
                               &underlineLocation.value,
                               &startVerticalBlanking,
                               &endVerticalBlanking,
                               &modeControl.value,
                               &lineCompare};
    return index < sizeof timing / sizeof timing[0] ? timing[index] : nullptr;
}

} // namespace pc

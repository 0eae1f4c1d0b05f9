#include "pc/vga/sequencer.h"

namespace pc {

uint8_t* Sequencer::selected() {
    switch (index) {
    case 0: return &reset;
    case 1: return &clockingMode;
    case 2: return &mapMask.value;
    case 3: return &characterMapSelect;
    case 4: return &memoryMode.value;
    default: return nullptr;
    }
}

} // namespace pc

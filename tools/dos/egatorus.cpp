// EGATORUS.EXE: the demo itself, on a PC that can show it: mode 0Dh needs an EGA or a
// VGA with a colour display, asked of the BIOS before anything touches the screen.
#include "demo/demo.h"
#include "dos/dos.h"
#include "video/graphics.h"

int programMain(int argc, char** argv) {
    if (!checkEGA()) {
        dos::print("EGATORUS needs an EGA or a VGA with a colour display.\r\n");
        return 255;
    }
    return demo::main(argc, argv);
}

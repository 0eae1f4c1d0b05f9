// EGATORUS.EXE: the demo, on a PC that can show it (mode 0Dh needs an EGA or a VGA with
// a colour display, asked of the BIOS before anything touches the screen), and the song
// EGATORUS.D00 with it when that file stands beside the program and an AdLib answers.
// The command line is the demo's. Without the file or the card there is no music and no
// word of it; a song that does not play is said in one line once the demo has given the
// screen back.
#include "demo/demo.h"
#include "dos/dos.h"
#include "pc/runtime.h"
#include "video/graphics.h"

int programMain(int argc, char** argv) {
    if (!checkEGA()) {
        dos::print("EGATORUS needs an EGA or a VGA with a colour display.\r\n");
        return 255;
    }
    static char song[160];
    const char name[] = "EGATORUS.D00";
    if (!dos::programFolder(song, uint16_t(sizeof song - sizeof name))) return demo::main(argc, argv);
    unsigned n = 0;
    while (song[n]) ++n;
    for (unsigned i = 0; i < sizeof name; ++i) song[n + i] = name[i];
    dos::FILE* f = dos::fopen(song, "rb");
    if (!f) return demo::main(argc, argv);
    dos::fclose(f);
    const int code = demo::mainWithSongBeside(song, argc, argv);
    if (const char* why = demo::whyNoMusic(); why[0]) {
        dos::print("egatorus: ");
        dos::print(why);
        dos::print("; the demo ran without music\r\n");
    }
    return code;
}

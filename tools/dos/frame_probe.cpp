// FRAMES.EXE value...: for each frame-counter value, the loop's frame drawn into the
// back page and its four planes written to F<value>.BIN, plane 0 first. Exit code 0;
// 1 when a file could not be created, 2 when one could not be written whole.
#include <cstdlib>

#include "dos/dos.h"
#include "tools/dos/probe.h"

namespace {
uint8_t plane[pageSize];

void nameFor(char* name, const char* value) {
    *name++ = 'F';
    for (int i = 0; i < 7 && value[i]; ++i) *name++ = value[i];
    for (const char* e = ".BIN"; *e;) *name++ = *e++;
    *name = 0;
}
} // namespace

int programMain(int argc, char** argv) {
    probe::startDrawing();
    int failed = 0;
    for (int i = 1; i < argc; ++i) {
        probe::drawFrameAt(int32_t(std::strtoll(argv[i], nullptr, 10)));
        char name[16];
        nameFor(name, argv[i]);
        const int h = dos::create(name);
        if (h < 0) {
            failed = 1;
            continue;
        }
        for (int p = 0; p < 4; ++p) {
            probe::readBackPlane(p, plane);
            if (!dos::write(h, plane, pageSize)) failed = 2;
        }
        dos::close(h);
    }
    setVideoMode(0x03);
    return failed;
}

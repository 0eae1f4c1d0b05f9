// The run-time's file streams on a real PC: DOS handles behind a few stream records,
// each read straight into the caller's near buffer (int 21h: 3Dh open for reading, 42h
// seek, 3Fh read, 3Eh close). A stream is looked up, never trusted: a pointer that is
// not one of the records, or one closed, finds no file.
#include "dos/dos.h"
#include "pc/runtime.h"

namespace dos {

struct FILE {
    int handle; // -1: free
};

namespace {

FILE streams[4] = {{-1}, {-1}, {-1}, {-1}};

FILE* checked(FILE* f) {
    for (FILE& s : streams)
        if (&s == f && s.handle >= 0) return f;
    return nullptr;
}

uint16_t nearOffset(const void* p) { return uint16_t(reinterpret_cast<uintptr_t>(p)); }

} // namespace

FILE* fopen(const char* name, const char* mode) {
    if (!name || !mode || mode[0] != 'r' || (mode[1] && (mode[1] != 'b' || mode[2]))) return nullptr;
    FILE* f = nullptr;
    for (FILE& s : streams)
        if (s.handle < 0) {
            f = &s;
            break;
        }
    if (!f) return nullptr;
    Regs r = regsWithOurSegments();
    r.ax = 0x3D00;
    r.dx = nearOffset(name);
    interrupt(0x21, r);
    if (r.flags & flagCarry) return nullptr;
    f->handle = r.ax;
    return f;
}

namespace {
long moveTo(FILE* f, long offset, int origin) {
    Regs r = regsWithOurSegments();
    r.ax = uint16_t(0x4200 | (origin & 3));
    r.bx = uint16_t(f->handle);
    r.cx = uint16_t(uint32_t(offset) >> 16);
    r.dx = uint16_t(offset);
    interrupt(0x21, r);
    if (r.flags & flagCarry) return -1;
    return long(uint32_t(r.dx) << 16 | r.ax);
}
} // namespace

int fseek(FILE* f, long offset, int origin) {
    if (!checked(f) || origin < seekSet || origin > seekEnd) return -1;
    return moveTo(f, offset, origin) >= 0 ? 0 : -1;
}

long ftell(FILE* f) { return checked(f) ? moveTo(f, 0, seekCur) : -1; }

// Whole items only, as the machine's streams count them; DOS reads at most 65,535
// bytes a call, and a near buffer is smaller still.
size_t fread(void* buffer, size_t size, size_t count, FILE* f) {
    if (!checked(f) || !buffer) return 0;
    const uint32_t bytes = uint32_t(size) * uint32_t(count);
    if (size && bytes / size != count) return 0;
    if (bytes > 0xFFFF) return 0;
    Regs r = regsWithOurSegments();
    r.ax = 0x3F00;
    r.bx = uint16_t(f->handle);
    r.cx = uint16_t(bytes);
    r.dx = nearOffset(buffer);
    interrupt(0x21, r);
    if ((r.flags & flagCarry) || size == 0) return 0;
    return r.ax / size;
}

int fclose(FILE* f) {
    if (!checked(f)) return -1;
    Regs r = regsWithOurSegments();
    r.ax = 0x3E00;
    r.bx = uint16_t(f->handle);
    interrupt(0x21, r);
    f->handle = -1;
    return (r.flags & flagCarry) ? -1 : 0;
}

} // namespace dos

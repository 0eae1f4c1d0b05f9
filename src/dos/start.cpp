// The DOS program's start after the entry code: the constructors, the command line as
// argv, the program's main, and the exit with its code.
#include "dos/dos.h"
#include "pc/runtime.h"

extern "C" {
extern void (*const __init_array_start[])();
extern void (*const __init_array_end[])();
uint16_t dosPsp; // set by the entry code
[[noreturn]] void dosStart();
}

namespace dos {

uint16_t pspSegment() { return dosPsp; }

namespace {
uint16_t lengthOf(const char* text) {
    uint16_t n = 0;
    while (text[n]) ++n;
    return n;
}
} // namespace

void print(const char* text) { write(1, text, lengthOf(text)); }

// The environment's segment is at PSP:2Ch; its strings end with an empty one, and after
// it (DOS 3 and later) a count of further strings, 1, and the program's full name.
bool programFolder(char* out, uint16_t size) {
    const uint16_t env = pc::farRead16(pspSegment(), 0x2C);
    if (!env) return false;
    uint16_t at = 0;
    while (at < 0x7FFF && (pc::farRead8(env, at) || pc::farRead8(env, uint16_t(at + 1)))) ++at;
    at = uint16_t(at + 2);
    if (pc::farRead16(env, at) < 1) return false;
    at = uint16_t(at + 2);
    uint16_t n = 0, folder = 0; // the name's length, and the length up to its last backslash
    for (char c; (c = char(pc::farRead8(env, uint16_t(at + n)))) != 0; ++n) {
        if (n + 1u >= size || n > 255) return false;
        out[n] = c;
        if (c == '\\' || c == ':') folder = uint16_t(n + 1);
    }
    out[folder] = 0;
    return true;
}

int create(const char* name) {
    Regs r = regsWithOurSegments();
    r.ax = 0x3C00;
    r.cx = 0;
    r.dx = uint16_t(reinterpret_cast<uintptr_t>(name));
    interrupt(0x21, r);
    return (r.flags & flagCarry) ? -1 : r.ax;
}

bool write(int handle, const void* data, uint16_t n) {
    Regs r = regsWithOurSegments();
    r.ax = 0x4000;
    r.bx = uint16_t(handle);
    r.cx = n;
    r.dx = uint16_t(reinterpret_cast<uintptr_t>(data));
    interrupt(0x21, r);
    return !(r.flags & flagCarry) && r.ax == n;
}

void close(int handle) {
    Regs r = regsWithOurSegments();
    r.ax = 0x3E00;
    r.bx = uint16_t(handle);
    interrupt(0x21, r);
}

bool writeTextFile(const char* name, const char* text) {
    const int h = create(name);
    if (h < 0) return false;
    const bool ok = write(h, text, lengthOf(text));
    close(h);
    return ok;
}

void exit(uint8_t code) {
    Regs r = regsWithOurSegments();
    r.ax = uint16_t(0x4C00 | code);
    interrupt(0x21, r);
    for (;;) halt();
}

} // namespace dos

namespace {

// The command tail in the PSP: a length byte at 80h, the text from 81h, ended by CR.
// Split at blanks and tabs, as a DOS C run-time does (no quoting).
constexpr int maxArgs = 40;
char tail[128];
char programName[] = "EGATORUS";
char* argv[maxArgs + 2];

int splitCommandTail() {
    const uint16_t psp = dos::pspSegment();
    unsigned length = pc::farRead8(psp, 0x80);
    if (length > 126) length = 126;
    for (unsigned i = 0; i < length; ++i) {
        char c = char(pc::farRead8(psp, uint16_t(0x81 + i)));
        if (c == '\r') {
            length = i;
            break;
        }
        tail[i] = c;
    }
    tail[length] = 0;
    int argc = 0;
    argv[argc++] = programName;
    char* p = tail;
    while (*p && argc <= maxArgs) {
        while (*p == ' ' || *p == '\t') *p++ = 0;
        if (!*p) break;
        argv[argc++] = p;
        while (*p && *p != ' ' && *p != '\t') ++p;
    }
    argv[argc] = nullptr;
    return argc;
}

} // namespace

void dosStart() {
    for (auto* f = __init_array_start; f != __init_array_end; ++f) (*f)();
    const int argc = splitCommandTail();
    dos::exit(uint8_t(programMain(argc, argv)));
}

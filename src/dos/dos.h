// What the DOS program's run-time shares between its parts: the registers of a software
// interrupt with segments, the program's segments, and the entry it calls.
#pragma once

#include <cstdint>

namespace dos {

struct Regs {
    uint16_t ax, bx, cx, dx, si, di, flags, ds, es;
};
// Raises interrupt n through the vector table with r's registers; r gets them back as
// the handler left them, and the flags. Returns AX.
uint16_t interrupt(int n, Regs& r);
Regs regsWithOurSegments(); // all zero but DS and ES, the data segment

uint16_t dataSegment();
uint16_t codeSegment();
uint16_t pspSegment();

// Writes text to the standard output (DOS function 40h on handle 1).
void print(const char* text);
// The folder the program was started from, as DOS gives its full name after the
// environment ("C:\GAMES\" for C:\GAMES\EGATORUS.EXE), to `size` bytes with the
// terminating 0; false (and nothing written) when it does not fit or there is none.
bool programFolder(char* out, uint16_t size);
// A file created anew (DOS functions 3Ch, 40h, 3Eh), for the probes' results: a handle,
// or -1. write is false when not every byte was written.
int create(const char* name);
bool write(int handle, const void* data, uint16_t n);
void close(int handle);
// A text written whole to a file created anew; false when any of it could not be.
bool writeTextFile(const char* name, const char* text);

// Ends the program with an exit code (DOS function 4Ch).
[[noreturn]] void exit(uint8_t code);

} // namespace dos

// The program's own main, which every DOS program of this tree defines.
int programMain(int argc, char** argv);

// TABLES.EXE file: the checksums of the tables and the torus built at start-up, as text.
#include "dos/dos.h"
#include "tools/dos/probe.h"

int programMain(int argc, char** argv) {
    if (argc != 2) return 2;
    probe::buildTables();
    char text[160];
    probe::tableChecksums(text);
    const int h = dos::create(argv[1]);
    if (h < 0) return 1;
    uint16_t n = 0;
    while (text[n]) ++n;
    const bool ok = dos::write(h, text, n);
    dos::close(h);
    return ok ? 0 : 1;
}

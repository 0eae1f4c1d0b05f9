// TABLES.EXE file: the checksums of the tables and the torus built at start-up, as text.
#include "dos/dos.h"
#include "tools/dos/probe.h"

int programMain(int argc, char** argv) {
    if (argc != 2) return 2;
    probe::buildTables();
    char text[160];
    probe::tableChecksums(text);
    return dos::writeTextFile(argv[1], text) ? 0 : 1;
}

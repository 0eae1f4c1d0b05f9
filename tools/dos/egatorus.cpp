// EGATORUS.EXE: the demo itself.
#include "demo/demo.h"
#include "dos/dos.h"

int programMain(int argc, char** argv) { return demo::main(argc, argv); }

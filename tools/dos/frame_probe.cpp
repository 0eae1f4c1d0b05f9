#include "dos/dos.h"
int programMain(int, char**) { return 0; }

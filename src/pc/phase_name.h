// What system code names the work it does from a point on, for those who watch the
// machine: a name and the colour the views draw that work in. The run-time library's
// phase() and mark() take one (pc/runtime.h); the trace keeps a pointer to it, so a
// name lives as long as the program, as a constexpr object next to the code it names.
#pragma once

#include <cstdint>

struct PhaseName {
    const char* name;
    uint32_t colour; // 0xRRGGBB
};

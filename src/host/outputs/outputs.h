// Every output the command line can ask for, each in a file of its own here, which
// declares its rows of the option table beside it. An output is added with its file and
// one line in each list below; the order of the list is the order in which --help shows
// the rows within its sections.
#pragma once

#include <span>

#include "host/cli/option_table.h"

namespace host {

struct OutputOptions {
    std::span<const OptionRow> rows;
    // Once every option is read: an output that a run has unless told otherwise (the
    // window of a run that is not headless).
    void (*complete)(CommandLine& line) = nullptr;
};

extern const OutputOptions screenshotOutput, recordOutput, wavOutput, frameHashesOutput, timelineOutput,
    rasterBarsOutput, pagesOutput, windowOutput;

// The window's own keys, for --help (window_output.cpp).
extern const char* const windowKeysHelp;

inline const OutputOptions* const everyOutput[] = {
    &screenshotOutput, &recordOutput,     &wavOutput,   &frameHashesOutput,
    &timelineOutput,   &rasterBarsOutput, &pagesOutput, &windowOutput,
};

} // namespace host

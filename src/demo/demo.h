// The demo's entry point. The run-time library calls it with the command line; its
// return value is the exit code.
#pragma once

namespace demo {
int main(int argc, char** argv);
}

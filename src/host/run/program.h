// The program a host runs, as the binding that knows it describes it (src/app): its
// entry points and what the host says about it. The host itself knows no program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc/pc.h"

namespace host {

// A count that the program's timer runs on, by the name the program gives it.
struct ProgramCount {
    std::string name;
    uint32_t value;
};

struct ViewNotes; // host/views/study.h

struct HostedProgram {
    pc::Program main = nullptr;
    // main with a song playing: its arguments are the song's file and subsong, then the
    // program's own. Null: the program plays no song.
    pc::Program mainWithSong = nullptr;
    // The counts the program runs with, read from its own arguments as it reads them
    // (its defaults when they name none). Null: it has none.
    std::vector<ProgramCount> (*counts)(const std::vector<std::string>& args) = nullptr;
    // What the study views say of the program that its records do not: the names of its
    // counts, colour banks, DAC entries and pages, for the arguments it runs with. Null:
    // the views' own plain words.
    ViewNotes (*viewNotes)(const std::vector<std::string>& args) = nullptr;
    // When the arguments are not as the program takes them, one line that says what it
    // will make of them; "" when they are. Null: the program takes any.
    std::string (*argumentsNote)(const std::vector<std::string>& args) = nullptr;
    // Why the song in the file cannot be played from the subsong, one line that names
    // the file; "" when it can. Null: songs are not checked before the run.
    std::string (*songProblem)(const std::string& file, int subsong) = nullptr;
};

} // namespace host

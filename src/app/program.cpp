#include "app/program.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "demo/demo.h"
#include "edlib/player.h"
#include "host/views/study.h"
#include "music/edlib.h"
#include "pc/pc.h"
#include "timer/timer.h"

namespace app {

namespace {

// The demo's two counts, as its main reads them: exactly two arguments, each through
// its string-to-long, or its defaults.
std::vector<host::ProgramCount> counts(const std::vector<std::string>& args) {
    uint16_t delay = defaultDelayTime, bottom = defaultBottomTime;
    if (args.size() == 2) {
        delay = demo::countFromArgument(args[0].c_str());
        bottom = demo::countFromArgument(args[1].c_str());
    }
    return {{"delayTime", delay}, {"bottomTime", bottom}};
}

// The demo takes exactly two whole decimal numbers of 0-65535. It reads anything else
// too, in its own way (no two arguments: its defaults; "1e3" as 1, "0x1000" as 0,
// 70000 cut to 16 bits), and that stays; the host says what it will run with.
std::string argumentsNote(const std::vector<std::string>& args) {
    const auto plain = [](const std::string& s) {
        uint32_t v = 0;
        const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        return !s.empty() && ec == std::errc() && end == s.data() + s.size() && s[0] != '+' && v <= 0xFFFF;
    };
    if (args.empty() || (args.size() == 2 && plain(args[0]) && plain(args[1]))) return "";
    std::string given;
    for (const std::string& a : args) given += (given.empty() ? "\"" : " \"") + a + "\"";
    const std::vector<host::ProgramCount> c = counts(args);
    return "the demo takes two whole numbers from 0 to 65535, delayTime and bottomTime (got " + given +
           "); it runs with " + (args.size() == 2 ? "" : "its defaults, ") + c[0].name + " " +
           std::to_string(c[0].value) + " and " + c[1].name + " " + std::to_string(c[1].value);
}

// ---- The song, checked before the run ------------------------------------------------
// The file is opened here first, so that a reason from the host's own files (no such
// file, a folder, no permission) is said as the system says it. Then the song goes
// through the player kit on a machine of its own, as the demo's run will load it: the
// kit's checks of every table against the block, and its count of subsongs.
std::string songSaid;

int checkSong(int argc, char** argv) {
    if (argc < 3) return 1;
    LoadSong(argv[1]);
    if (!pSongData) {
        songSaid = songStatus;
        return 1;
    }
    REGS r{};
    r.h.ah = 4; // the song's tick rate and subsong count
    farcall(PLAYER, &r, &r);
    const unsigned subsong = unsigned(std::strtoul(argv[2], nullptr, 10));
    if (subsong >= r.x.bx)
        songSaid = std::string(argv[1]) + " has " + std::to_string(r.x.bx) + " subsong(s), no subsong " +
                   std::to_string(subsong);
    FreeSong();
    return songSaid.empty() ? 0 : 1;
}

std::string songProblem(const std::string& file, int subsong) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return file + ": " + std::strerror(errno);
    struct stat st {};
    const bool plain = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    if (S_ISDIR(st.st_mode)) return file + ": " + std::strerror(EISDIR);
    if (!plain) return file + ": not a file (a song is read whole, from a plain file)";
    songSaid.clear();
    pc::Pc machine({.fm = true});
    machine.run(checkSong, {file, std::to_string(subsong)});
    return songSaid;
}

// ---- The views' words about the demo ---------------------------------------------------
// The machine's records say which register took which value; what the values mean to the
// demo is said here: the counts by the names its handler gives them, the three DAC banks
// that Colour Select chooses for the screen's bands, the pulsing colour and the pages.
host::ViewNotes viewNotes(const std::vector<std::string>& args) {
    host::ViewNotes n;
    for (const host::ProgramCount& c : counts(args)) n.counts.push_back({c.value, c.name});
    n.banks = {{0, "torus shading ramp", "torus ramp", 0x2F6B3A},
               {4, "logo colours", "logo colours", 0x5B3A7A},
               {8, "black and the pulse colour", "scroller bank", 0x4A4A18}};
    n.dacEntries = {{143, "the pulse colour"}};
    n.startAddresses = {{0x0000, "page 0"}, {0x1F40, "page 1"}};
    n.about = {"The timer interrupt comes twice a frame: the split phase switches the colour bank below the logo; the "
               "bottom phase",
               "pulses a colour, flips the pages, waits for the retrace, re-arms the timer and draws the scroller."};
    return n;
}

} // namespace

const host::HostedProgram& program() {
    static const host::HostedProgram hosted{demo::main, demo::mainWithMusic, counts,
                                            viewNotes,  argumentsNote,       songProblem};
    return hosted;
}

} // namespace app

// libFuzzer over the machine's bus: the input is a program of bus operations, run as a
// program of the machine. Ports, far reads and writes and string stores at any
// segment:offset, software interrupts with any registers, far calls anywhere, vectors
// pointed anywhere or at a handler that runs the next operations of the input (and so
// nests), the interrupt flag both ways and HLT with it off, keys and time. The host's
// watchdog is the frame count: after a fixed number of frames the machine is told to
// stop. Then a fresh run on the same machine (after a reset, if the program left it
// unable to run one) must still set a mode, draw and read back, and scan out a
// graphics frame.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "edlib/player.h"
#include "pc/machine.h"
#include "pc/runtime.h"
#include "video/graphics.h"

namespace {

constexpr int watchdogFrames = 40;

struct Input {
    const uint8_t* data = nullptr;
    size_t size = 0, at = 0;
    bool more() const { return at < size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    uint16_t word() { return uint16_t(byte() | byte() << 8); }
    REGS regs() {
        REGS r{};
        r.x.ax = word();
        r.x.bx = word();
        r.x.cx = word();
        r.x.dx = word();
        r.x.si = word();
        r.x.di = word();
        r.x.flags = word();
        return r;
    }
};
Input in;
pc::Machine* machine = nullptr;
Far<void> lastBlock;

void runOps(bool inHandler);
void handler() { runOps(true); }

void runOps(bool inHandler) {
    while (in.more()) {
        switch (in.byte() % 24) {
        case 0: {
            uint16_t p = in.word();
            outp(p, in.byte());
            break;
        }
        case 1: (void)inp(in.word()); break;
        case 2: {
            uint16_t p = in.word();
            outpw(p, in.word());
            break;
        }
        case 3: (void)inpw(in.word()); break;
        case 4: {
            uint16_t s = in.word(), o = in.word();
            pc::farWrite8(s, o, in.byte());
            break;
        }
        case 5: {
            uint16_t s = in.word();
            (void)pc::farRead8(s, in.word());
            break;
        }
        case 6: {
            uint16_t s = in.word(), o = in.word();
            pc::farWrite16(s, o, in.word());
            break;
        }
        case 7: {
            uint16_t s = in.word();
            (void)pc::farRead16(s, in.word());
            break;
        }
        case 8: {
            // Mostly the BIOS's and DOS's vectors, sometimes any number at all.
            const uint8_t pick = in.byte();
            const int n = pick < 0xC0 ? (int[]){0x10, 0x16, 0x1A, 0x21}[pick & 3] : int(int16_t(in.word()));
            REGS r = in.regs();
            int86(n, &r, &r);
            break;
        }
        case 9: {
            int n = in.byte();
            FarProc p{in.word(), in.word()};
            setvect(n, p);
            break;
        }
        case 10: setvect(in.byte(), handler); break;
        case 11: enable(); break;
        case 12: disable(); break;
        case 13: halt(); break;
        case 14: machine->advanceTo(machine->now() + uint64_t(in.word()) * 4); break;
        case 15: {
            uint16_t s = in.word(), o = in.word();
            uint8_t v = in.byte();
            fmemset(Far<void>(s, o), v, size_t(in.word()) * 2);
            break;
        }
        case 16: {
            uint16_t s = in.word(), o = in.word(), t = in.word(), u = in.word();
            fmemcpy(Far<void>(s, o), Far<void>(t, u), in.word());
            break;
        }
        case 17: {
            const bool kit = in.byte() & 1;
            const FarProc p = kit ? FarProc{} : FarProc{in.word(), in.word()};
            REGS r = in.regs();
            if (kit)
                farcall(PLAYER, &r, &r);
            else
                farcall(p, &r, &r);
            break;
        }
        case 18: machine->pushKey(in.word()); break;
        case 19:
            if (inHandler) return;
            break; // IRET
        case 20: {
            const unsigned long bytes = in.word() * 16ul + in.byte();
            if (in.byte() & 1) farfree(lastBlock);
            lastBlock = farmalloc(bytes);
            break;
        }
        case 21: {
            uint16_t s = in.word(), o = in.word(), v = in.word();
            machine->storeWords(s, o, v, in.word());
            break;
        }
        case 22: {
            uint16_t s = in.word(), o = in.word();
            size_t n = in.byte();
            uint8_t b[256] = {};
            for (size_t i = 0; i < n; ++i) b[i] = in.byte();
            fmemcpy(Far<void>(s, o), b, n);
            break;
        }
        case 23: outp(0x20, 0x20); break; // EOI
        }
    }
}

int fuzzProgram(int, char**) {
    runOps(false);
    return 0;
}

// Mode 0x0D, one byte written into every plane and read back through the read map.
int checkProgram(int, char**) {
    setVideoMode(0x0D);
    outpw(0x3CE, 0x0005); // write mode 0, read mode 0
    outpw(0x3CE, 0x0003); // no rotation, replace
    outpw(0x3CE, 0x0001); // set/reset off
    outpw(0x3CE, 0xFF08); // every bit
    for (uint8_t plane = 0; plane < 4; ++plane) {
        outpw(0x3C4, uint16_t((1u << plane) << 8 | 0x02));
        pc::farWrite8(0xA000, 0x0100, uint8_t(0x11 * (plane + 1)));
    }
    for (uint8_t plane = 0; plane < 4; ++plane) {
        outpw(0x3CE, uint16_t(plane << 8 | 0x04));
        if (pc::farRead8(0xA000, 0x0100) != uint8_t(0x11 * (plane + 1))) return 1;
    }
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    pc::Machine m(data[0] & 1 ? pc::Adapter::EGA : pc::Adapter::VGA,
                  data[0] & 2 ? pc::Beam::Reference : pc::Beam::Accelerated, !(data[0] & 4));
    machine = &m;
    in = Input{data, size, 1};
    lastBlock = {};
    int frames = 0;
    m.setFrameSink([&](const pc::Frame&) {
        if (++frames >= watchdogFrames) m.requestStop();
    });
    m.run(fuzzProgram);

    // The check has its watchdog too: a program can leave the timer faster than the
    // BIOS's handler runs, and then the next program never gets to its first
    // operation, as on a real PC. Stopped, the machine is reset; then the check must
    // pass.
    int graphics = 0;
    frames = 0;
    m.setFrameSink([&](const pc::Frame& f) {
        graphics += f.graphics;
        if (++frames >= watchdogFrames) m.requestStop();
    });
    int code = m.run(checkProgram);
    if (code == -1 && m.lastRun().end == pc::RunEnd::NoEnd) {
        graphics = 0;
        frames = 0;
        code = m.run(checkProgram);
    }
    if (code != 0) std::abort();
    pc::MachineScope scope(m);
    m.advanceTo(m.now() + 3 * pc::chips(m).vga.timing.ticksPerFrame());
    if (graphics < 1) std::abort();
    machine = nullptr;
    return 0;
}

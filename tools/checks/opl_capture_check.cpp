// The FM register writes DOSBox saw, against our machine's, for the DOS program with the
// song beside it:
//
//     opl_capture_check CAPTURE.dro SONG
//
// CAPTURE is DOSBox's raw OPL capture (version 2) of EGATORUS.EXE playing SONG (subsong
// 0). Our machine runs the same driver, kit and song and its writes are put through what
// DOSBox's capture does with a chip's writes: nothing until the first key-on, then the
// registers that are not 0 (the key-ons aside), then that key-on, and from there every
// write that changes its register. The two must agree write for write in register and
// value, and in time within a tick of the song and a millisecond of the capture's step,
// up to the song's stop in DOSBox; after it, the chip may only be silenced.
// Registers DOSBox never takes into its cache (the timers' control, 04h) and the second
// chip's, which an AdLib does not have, are left out of its first picture.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "demo/demo.h"
#include "pc/pc.h"
#include "tools/usage.h"

namespace {

struct Write {
    double ms; // from the first key-on
    unsigned reg, value;
};

bool readCapture(const char* path, std::vector<Write>* out, std::string* why) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> d{std::istreambuf_iterator<char>(in), {}};
    auto word = [&d](size_t at) { return unsigned(d[at] | d[at + 1] << 8); };
    auto dword = [&](size_t at) { return word(at) | word(at + 2) << 16; };
    if (d.size() < 26 || std::string(d.begin(), d.begin() + 8) != "DBRAWOPL")
        return *why = "not a raw OPL capture", false;
    if (word(8) != 2 || word(10) != 0) return *why = "not version 2.0", false;
    const unsigned pairs = dword(12), shortDelay = d[23], longDelay = d[24], codes = d[25];
    if (d.size() < 26 + codes + 2ull * pairs) return *why = "shorter than its header says", false;
    const uint8_t* map = d.data() + 26;
    const uint8_t* p = map + codes;
    double ms = 0;
    for (unsigned i = 0; i < pairs; ++i, p += 2) {
        if (p[0] == shortDelay)
            ms += p[1] + 1;
        else if (p[0] == longDelay)
            ms += (p[1] + 1) * 256.0;
        else if ((p[0] & 0x7F) < codes)
            out->push_back({ms, map[p[0] & 0x7F] | (p[0] & 0x80 ? 0x100u : 0u), p[1]});
    }
    return true;
}

// The registers a capture keeps (its table of register codes).
bool captured(unsigned reg) {
    if (reg == 0x01 || reg == 0x04 || reg == 0x05 || reg == 0x08 || reg == 0xBD) return true;
    for (unsigned base : {0x20u, 0x40u, 0x60u, 0x80u, 0xE0u})
        if (reg >= base && reg < base + 24 && ((reg - base) & 7) < 6) return true;
    return (reg >= 0xA0 && reg <= 0xA8) || (reg >= 0xB0 && reg <= 0xB8) || (reg >= 0xC0 && reg <= 0xC8);
}

// Our machine's writes as the capture would have them, had it been started at the
// startAt-th key-on.
std::vector<Write> asCaptured(const std::vector<std::pair<uint64_t, Write>>& writes, size_t startAt) {
    unsigned cache[256] = {};
    std::vector<Write> out;
    bool started = false;
    size_t keyOns = 0;
    uint64_t start = 0;
    for (const auto& [tick, w] : writes) {
        if (w.reg >= 2 && w.reg <= 4) continue; // the timers: never cached
        const bool keyOn = w.reg >= 0xB0 && w.reg <= 0xB8 && (w.value & 0x20);
        if (!started && keyOn && keyOns++ == startAt) {
            started = true;
            start = tick;
            for (unsigned r = 0; r < 256; ++r)
                if (!(r >= 0xB0 && r <= 0xB8) && cache[r] && captured(r)) out.push_back({0, r, cache[r]});
            out.push_back({0, w.reg, w.value}); // the key-on that started it
        } else if (started && cache[w.reg] != w.value && captured(w.reg)) {
            out.push_back({double(tick - start) * 1000 / double(pc::masterClockHz), w.reg, w.value});
        }
        cache[w.reg] = w.value;
    }
    return out;
}

size_t agreeing(const std::vector<Write>& a, const std::vector<Write>& b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i].reg == b[i].reg && a[i].value == b[i].value) ++i;
    return i;
}

} // namespace

int main(int argc, char** argv) {
    if (const int end = tools::helpOrUnknownOption(argc, argv, "usage: opl_capture_check CAPTURE.dro SONG"); end >= 0)
        return end;
    if (argc != 3) {
        std::fprintf(stderr, "usage: opl_capture_check CAPTURE.dro SONG\n");
        return 2;
    }
    std::vector<Write> seen;
    std::string why;
    if (!readCapture(argv[1], &seen, &why)) {
        std::fprintf(stderr, "opl_capture_check: %s: %s\n", argv[1], why.c_str());
        return 1;
    }
    // The capture's first picture, as comparable: the second chip and 04h left out.
    std::vector<Write> dosbox;
    for (const Write& w : seen)
        if (!(w.ms == 0 && (w.reg >= 0x100 || w.reg == 0x04)) && w.reg < 0x100) dosbox.push_back(w);
    if (dosbox.empty()) return std::fprintf(stderr, "opl_capture_check: the capture holds no write\n"), 1;

    // As many frames as the capture is long, and some.
    const double seconds = dosbox.back().ms / 1000 + 5;
    pc::Pc machine;
    std::vector<std::pair<uint64_t, Write>> writes;
    machine.onTrace([&](const pc::Frame&, std::span<const pc::Record> records) {
        for (const pc::Record& r : records)
            if (r.kind == pc::Record::Register && r.reg == pc::Reg::Fm)
                writes.push_back({r.tick, {0, r.index, r.value}});
    });
    machine.run(demo::mainWithMusic, {argv[2], "0"}, int64_t(seconds * 70) + 100);
    // The capture began at the first key-on written after it was asked for. The song
    // writes each sounding voice's key-on again every tick, so several of our key-ons
    // may give the capture's picture and writes; the one among them whose times agree
    // best is where it began.
    std::vector<Write> ours, best;
    size_t longest = 0;
    double worst = INFINITY;
    for (size_t k = 0;; ++k) {
        ours = asCaptured(writes, k);
        if (ours.empty()) break;
        const size_t agree = agreeing(dosbox, ours);
        if (agree < longest || agree == 0) continue;
        double w = 0;
        for (size_t j = 0; j < agree; ++j) w = std::max(w, std::fabs(dosbox[j].ms - ours[j].ms));
        if (agree > longest || w < worst) longest = agree, worst = w, best = ours;
    }
    // From where the two part, DOSBox's demo has had its key and stopped the song: from
    // there the chip may only be silenced (the levels at their softest, the release at
    // its fastest, the keys off, the rest cleared), and the demos run after it write
    // nothing that sounds.
    const auto silencing = [](const Write& w) {
        if (w.reg >= 0x40 && w.reg <= 0x55) return w.value == 0x3F;
        if (w.reg >= 0x80 && w.reg <= 0x95) return w.value == 0x0F;
        if (w.reg >= 0xB0 && w.reg <= 0xB8) return !(w.value & 0x20);
        return w.value == 0;
    };
    size_t loud = longest;
    while (loud < dosbox.size() && silencing(dosbox[loud])) ++loud;
    if (longest < 100 || loud < dosbox.size()) {
        const size_t i = longest < 100 ? longest : loud;
        std::fprintf(stderr, "opl_capture_check: write %zu of %zu: DOSBox %02X=%02X at %.0f ms", i, dosbox.size(),
                     dosbox[i].reg, dosbox[i].value, dosbox[i].ms);
        if (i < best.size())
            std::fprintf(stderr, ", ours %02X=%02X at %.1f ms", best[i].reg, best[i].value, best[i].ms);
        std::fprintf(stderr, "%s\n", i == loud && i >= 100 ? " (after the song's stop)" : "");
        return 1;
    }
    constexpr double tickMs = 1000.0 / 70;
    std::printf(
        "opl_capture_check: %zu writes over %.1f s equal to our machine's, each within %.1f ms of its time, then "
        "%zu that silence the chip\n",
        longest, dosbox[longest - 1].ms / 1000, worst, dosbox.size() - longest);
    return worst <= tickMs + 1 ? 0 : 1;
}

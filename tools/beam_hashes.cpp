// The frame hashes of a headless run of the demo, as --frame-hashes prints them, with
// the adapter's beam chosen: so that the accelerated and the reference beam can be
// compared over long runs.
//
//   beam_hashes [--frames N] [--ega] [--reference] [-- demo arguments]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "demo/demo.h"
#include "host/hash.h"
#include "host/runner.h"
#include "pc/machine.h"

int main(int argc, char** argv) {
    int64_t frames = 300;
    pc::Adapter adapter = pc::Adapter::VGA;
    pc::Beam beam = pc::Beam::Accelerated;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--frames" && i + 1 < argc) frames = std::atoll(argv[++i]);
        else if (a == "--ega") adapter = pc::Adapter::EGA;
        else if (a == "--reference") beam = pc::Beam::Reference;
        else if (a == "--") {
            args.assign(argv + i + 1, argv + argc);
            break;
        } else {
            std::fprintf(stderr, "usage: beam_hashes [--frames N] [--ega] [--reference] [-- demo arguments]\n");
            return 2;
        }
    }
    pc::Machine m(adapter, beam);
    demo::load();
    int64_t displayed = 0;
    // As the headless host does: the frames the demo shows in graphics, numbered from
    // 0, and a key once enough of them have been shown.
    m.setFrameSink([&](const pc::Frame& f) {
        if (!f.graphics || displayed >= frames) return;
        std::fputs((host::frameHashLine(uint64_t(displayed), host::frameHash(f.rgb())) + "\n").c_str(), stdout);
        if (++displayed == frames) m.pushKey(host::escapeKey);
    });
    return m.run(demo::main, args);
}

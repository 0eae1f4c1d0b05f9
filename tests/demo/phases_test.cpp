// The demo names what it does: the main flow's start-up, each frame's clear, torus (its
// depth groups farthest first, a mark per face filled) and wait for the flip, and the
// raster handler's two phases, as a watcher of the machine's trace reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "demo/demo.h"
#include "pc/machine.h"

namespace {

struct Context {
    int vector = -1; // -1: the main flow
    std::vector<std::string> phases;
    std::vector<unsigned> parts;
    int marks = 0;
    std::string current;
};

struct Reading {
    Context main;
    std::vector<Context> handlers; // each interrupt served, in the order they returned
};

// Runs the demo for a few frames with the trace on and follows its contexts as the
// interrupts nest.
Reading readDemo(int frames) {
    pc::Machine m;
    m.trace.start();
    int displayed = 0;
    m.setFrameSink([&](const pc::Frame& f) {
        if (f.graphics && ++displayed == frames) m.pushKey(0x011B);
    });
    EXPECT_EQ(m.run(demo::main), 0);
    Reading out;
    std::vector<Context> stack{{}};
    for (const pc::Record& r : m.trace.log) {
        Context& c = stack.back();
        switch (r.kind) {
        case pc::Record::Enter:
            stack.emplace_back();
            stack.back().vector = int(r.address);
            break;
        case pc::Record::Return:
            out.handlers.push_back(c);
            stack.pop_back();
            break;
        case pc::Record::Phase:
            c.current = r.phase->name;
            c.phases.push_back(c.current);
            if (r.width) c.parts.push_back(r.value);
            break;
        case pc::Record::Mark:
            EXPECT_EQ(c.current, "frame loop: draw the torus, depth group") << "a face is drawn inside a group";
            ++c.marks;
            break;
        default: break;
        }
    }
    EXPECT_EQ(stack.size(), 1u);
    out.main = stack.front();
    return out;
}

} // namespace

TEST(Phases, TheMainFlowNamesEachFramesWorkInOrder) {
    const Reading r = readDemo(20);
    const std::vector<std::string>& p = r.main.phases;
    ASSERT_GE(p.size(), 3u);
    EXPECT_EQ(p.front(), "start-up");
    EXPECT_EQ(p[p.size() - 2], "frame loop: clear the 3D area") << "the last keyboard poll finds the key";
    EXPECT_EQ(p.back(), "shut-down");
    std::vector<std::string> frame = {"frame loop: clear the 3D area", "frame loop: draw the torus"};
    frame.insert(frame.end(), 8, "frame loop: draw the torus, depth group");
    frame.push_back("frame loop: wait for the flip");
    const size_t frames = (p.size() - 3) / frame.size();
    EXPECT_GE(frames, 6u);
    ASSERT_EQ(p.size(), 3 + frames * frame.size());
    for (size_t f = 0; f < frames; ++f) {
        EXPECT_TRUE(std::equal(frame.begin(), frame.end(), p.begin() + 1 + long(f * frame.size()))) << "frame " << f;
        // Every group once a frame.
        std::vector<unsigned> groups(r.main.parts.begin() + long(8 * f), r.main.parts.begin() + long(8 * f + 8));
        std::sort(groups.begin(), groups.end());
        EXPECT_EQ(groups, (std::vector<unsigned>{0, 1, 2, 3, 4, 5, 6, 7})) << "frame " << f;
    }
    EXPECT_GT(r.main.marks, int(frames) * 5) << "faces are marked";
}

TEST(Phases, TheRasterHandlerNamesItsTwoPhasesInTurn) {
    const Reading r = readDemo(20);
    const std::vector<std::string> split = {"interrupt: split phase"};
    const std::vector<std::string> bottom = {
        "interrupt: bottom phase (pulse, flip)", "interrupt: bottom phase waits for the retrace",
        "interrupt: bottom phase (pulse, flip)", "interrupt: bottom phase waits for the retrace",
        "interrupt: bottom phase draws the scroller"};
    std::vector<const std::vector<std::string>*> seen;
    for (const Context& c : r.handlers) {
        if (c.vector != 8 || c.phases.empty()) continue; // the BIOS's handler names nothing
        ASSERT_TRUE(c.phases == split || c.phases == bottom) << c.phases.front();
        seen.push_back(c.phases == split ? &split : &bottom);
    }
    ASSERT_GE(seen.size(), 12u);
    EXPECT_EQ(seen.front(), &bottom) << "the first interrupt of the handler is a bottom phase";
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_NE(seen[i], seen[i - 1]) << "they alternate, at " << i;
}

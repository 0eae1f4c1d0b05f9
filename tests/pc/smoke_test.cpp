#include <gtest/gtest.h>

#include "demo/demo.h"
#include "ega/ega.h"
#include "pc/machine.h"
#include "video/graphics.h"

TEST(MachineSmoke, RunsAProgramUntilAKeyAndDeliversFrames) {
    pc::Machine m(pc::Adapter::VGA);
    int frames = 0;
    m.setFrameSink([&](const pc::Frame&) {
        if (++frames == 5) m.pushKey(0x1C0D);
    });
    int code = m.run(demo::main);
    EXPECT_EQ(code, 0);
    EXPECT_GE(frames, 5);
}

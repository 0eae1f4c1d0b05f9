// An output made of functions, for a program that embeds the runner (a benchmark, a
// tool, a test): each displayed frame, each sound block and each poll handed to the
// function given for it. It writes no file.
#pragma once

#include <functional>

#include "host/run/output.h"

namespace host {

struct Tap final : Output {
    std::function<void(const Displayed&)> onFrame;
    std::function<void(const pc::AudioBlock&)> onSound;
    std::function<void(RunControl&)> onPoll;
    bool picture = false; // onFrame takes the picture with what was composed over it
    bool paced = false;

    bool prepare(const RunContext&, std::string*) override { return true; }
    Needs needs() const override { return {.picture = picture, .sound = bool(onSound), .pacing = paced}; }
    bool frame(const Displayed& d, std::string*) override {
        if (onFrame) onFrame(d);
        return true;
    }
    bool sound(const pc::AudioBlock& b, std::string*) override {
        if (onSound) onSound(b);
        return true;
    }
    void poll(RunControl& control) override {
        if (onPoll) onPoll(control);
    }
    bool finish(const Ending&, std::string*) override { return true; }
    bool commit(std::string*) override { return true; }
    void discard() override {}
};

} // namespace host

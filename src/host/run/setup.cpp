#include "host/run/setup.h"

#include <iostream>

#include "demo/demo.h"

namespace host {

RunSetup setupFor(const Options& o) {
    RunSetup s;
    s.adapter = o.ega ? pc::Adapter::EGA : pc::Adapter::VGA;
    s.beam = o.referenceBeam ? pc::Beam::Reference : pc::Beam::Accelerated;
    s.program = demo::main;
    s.args = o.demoArgs;
    s.frames = o.frames;
    s.realtime = o.realtime;
    s.screenshot = o.screenshot;
    s.screenshotScale = o.screenshotScale;
    s.aspect = o.aspect;
    s.record = o.record;
    if (o.recordScale) s.recordScale = o.recordScale;
    s.lossless = o.lossless;
    s.fps = o.fps;
    s.recordSound = !o.music.empty();
    if (o.frameHashes) s.hashes = &std::cout;
    s.timeline = o.timeline;
    s.timelineFrame = o.timelineFrame;
    s.rasterBars = o.rasterBars;
    s.pages = o.pages;
    s.pagesFrame = o.pagesFrame;
    if (o.demoArgs.size() == 2) {
        s.delayTime = demo::countFromArgument(o.demoArgs[0].c_str());
        s.bottomTime = demo::countFromArgument(o.demoArgs[1].c_str());
    }
    s.fm = o.fm;
    s.wav = o.wav;
    if (!o.music.empty()) {
        s.program = demo::mainWithMusic;
        s.args = {o.music, std::to_string(o.subsong)};
        s.args.insert(s.args.end(), o.demoArgs.begin(), o.demoArgs.end());
    }
    return s;
}

} // namespace host

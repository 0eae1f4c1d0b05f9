// The beam's clock: scan lines counted from the master clock, frame starts, the start
// address taken over once a frame, input status, and finished frames handed on.
//
// The draw path. A write of the program reaches the bus (Machine::store or output in
// bus.cpp). When no line that has begun and is not yet taken can show it (beamMayRead
// for memory, beamReadsPort for a register) it is stored at once, and the lines are
// taken later as they would have been taken then. Otherwise the bus first calls
// catchUp(now): renderLines() takes every line whose time has come, in order, with the
// registers and memory as they are, which is as they were when the line began, as
// nothing that the line shows has been written since. It takes them in runs that
// nothing happens between (takeRun()): their start address and Colour Select go into
// the image under way and the run to the beam's form (BeamForm, chosen once when the
// adapter is made): the reference makes the pixels of each line there and then, the
// accelerator keeps what they are made from. Line 0 of
// a frame finishes the one before it: deliver() puts the form's finished image into a
// Frame for the sink, and the form begins the next image. The machine calls catchUp()
// at every frame start too (one of its deadlines), so frames are finished while
// nothing is written.
#include <algorithm>

#include "pc/clock.h"
#include "pc/vga/reference.h"
#include "pc/vga/vga.h"

namespace pc {

Vga::Vga(Adapter a, Beam b, Trace* trace)
    : adapter(a), beam(b), timing(timingOf(a)), planeMemory(new uint32_t[0x10000]()),
      nextFrame_(timing.ticksPerFrame()), trace_(trace) {
    writePathChanged();
    seenChanged();
    if (beam == Beam::Reference) {
        form_ = std::make_unique<ReferenceBeam>(timing);
    } else {
        auto accelerator = std::make_unique<Accelerator>(timing);
        accel_ = accelerator.get();
        form_ = std::move(accelerator);
    }
    last_ = Frame::of(form_->idle(), timing, 0, 0, false);
    scanning_ = &form_->scanning();
}

Vga::~Vga() = default;

uint8_t Vga::inputStatus(uint64_t now) const {
    const uint64_t tpl = timing.ticksPerLine;
    if (now - statusLineTick_ >= tpl) { // another line (unsigned: also one before it)
        const uint64_t absolute = now / tpl;
        statusLineTick_ = absolute * tpl;
        statusLine_ = uint16_t(absolute % timing.linesPerFrame);
    }
    const uint64_t line = statusLine_;
    const uint64_t x = now - statusLineTick_;
    // Bit 3: the vertical retrace; bit 0: no pixels are being shown.
    const bool retrace = line < timing.retraceLines;
    const bool shown = line >= timing.firstShown && line < uint64_t(timing.firstShown) + timing.shownLines();
    const bool blank = !shown || x >= timing.activeTicks;
    return uint8_t((retrace ? 0x08 : 0) | (blank ? 0x01 : 0));
}

uint64_t Vga::statusSteadyUntil(uint64_t now, uint8_t mask) const {
    const uint64_t tpl = timing.ticksPerLine;
    if (mask & 0x01) { // within each line
        const uint64_t lineStart = now / tpl * tpl;
        const uint64_t shownEnd = lineStart + timing.activeTicks;
        return now < shownEnd ? shownEnd : lineStart + tpl;
    }
    if (!(mask & 0x08)) return never; // the other bits read 0
    // Only where the retrace begins and ends: at the frame's first line and after its
    // retrace lines.
    const uint64_t frame = timing.ticksPerFrame(), frameStart = now / frame * frame;
    const uint64_t retraceEnd = frameStart + tpl * timing.retraceLines;
    return now < retraceEnd ? retraceEnd : frameStart + frame;
}

void Vga::renderLines(uint64_t now) {
    // Most often one line has begun, and it is a run of its own and no frame's own line:
    // taken with as little as it needs, the form's call last.
    const int line = lineInFrame_;
    if (now - nextLineTick_ < timing.ticksPerLine && line != 0 && line != takeOverLine()) [[likely]] {
        const uint64_t absolute = nextLine_;
        passLines(line, 1);
        return showRun(line, absolute, 1);
    }
    renderRuns(now);
}

// The lines begun by now, in runs: a run ends where something happens at a line of its
// own (a frame's first line, the EGA's take-over of the start address), and is taken
// with the state as it is, which nothing changes between its lines.
[[gnu::noinline]] void Vga::renderRuns(uint64_t now) {
    const uint64_t tpl = timing.ticksPerLine;
    if (!sink_ && now - nextLineTick_ >= timing.ticksPerFrame()) skipUnseenFrames(now);
    while (nextLineTick_ <= now) {
        const int line = lineInFrame_;
        const uint64_t begun = (now - nextLineTick_) / tpl + 1;
        const int next = !isVga() && line < timing.retraceLines ? timing.retraceLines : timing.linesPerFrame;
        takeRun(nextLine_, int(std::min<uint64_t>(begun, uint64_t(next - line))));
    }
}

// Without a sink only the last finished frame can be seen: after a long jump of the
// clock, taking starts with the frame before the one `now` falls in. The state is the
// same for all of them, so that frame comes out as it would have anyway.
void Vga::skipUnseenFrames(uint64_t now) {
    const uint64_t tpl = timing.ticksPerLine;
    const uint64_t lpf = timing.linesPerFrame;
    const uint64_t frameOfNow = now / tpl / lpf;
    if (frameOfNow < 2 || nextLine_ >= (frameOfNow - 1) * lpf) return;
    const uint64_t target = (frameOfNow - 1) * lpf;
    // A start address take-over passed over still happens.
    const uint64_t latchLine = isVga() ? 0 : timing.retraceLines;
    uint64_t firstLatch = nextLine_ - nextLine_ % lpf + latchLine;
    if (firstLatch < nextLine_) firstLatch += lpf;
    if (firstLatch < target) shownStart_ = crtc.startAddress();
    nextLine_ = target;
    nextLineTick_ = nextLine_ * tpl;
    lineInFrame_ = 0;
    nextFrame_ = nextLineTick_;
    seenChanged();
}

// Planar lines read 40 bytes of each plane from their row's start, 41 when panned; rows
// are Offset apart. Chained lines read across the planes, and chained writes reach
// them through other addresses: then any byte may count.
uint32_t Vga::seenExtent() const {
    if (seq.memoryMode.chain4() || (isVga() && attr.modeControl.eightBitColour())) return 0x10000;
    return std::min<uint32_t>(uint32_t(screenHeight - 1) * crtc.offset.rowBytes() + 41, 0x10000);
}

void Vga::seenChanged() {
    seenFrom_[0] = shownStart_;
    seenFrom_[1] = crtc.startAddress();
    seenBytes_ = seenExtent();
}

void Vga::takeOverStart() {
    shownStart_ = crtc.startAddress();
    seenChanged();
}

// The lines the run passes are counted first: a form that a run hands to, and a sink
// that a frame start hands a frame to, see the beam past them.
void Vga::takeRun(uint64_t absolute, int count) {
    const int line = lineInFrame_; // absolute % linesPerFrame, kept as the lines go
    passLines(line, count);
    if (line == 0 || line == takeOverLine()) [[unlikely]]
        beginFrameOrTakeOver(absolute, line);
    showRun(line, absolute, count);
}

void Vga::passLines(int line, int count) {
    nextLine_ += uint64_t(count);
    nextLineTick_ += uint64_t(count) * timing.ticksPerLine;
    lineInFrame_ = uint16_t(line + count == timing.linesPerFrame ? 0 : line + count);
}

// What a run shows: its start address and Colour Select into the image under way, and
// its shown lines to the form.
void Vga::showRun(int line, uint64_t absolute, int count) {
    const uint8_t select = attr.colourSelect.value;
    const uint16_t start = shownStart_;
    uint8_t* const colourSelect = scanning_->colourSelect.data() + line;
    uint16_t* const startAddress = scanning_->startAddress.data() + line;
    const int first = std::max(line, int(timing.firstShown));
    const int last = std::min(line + count, timing.firstShown + timing.shownLines());
    const bool shown = first < last;
    if (shown && attr.displayOn() && attr.modeControl.graphics()) graphicsThisFrame_ = true;
    colourSelect[0] = select; // a run is most often one line
    startAddress[0] = start;
    for (int i = 1; i < count; ++i) { // and else a few: no call into the C library
        colourSelect[i] = select;
        startAddress[i] = start;
    }
    if (shown) form_->takeLines(*this, first - timing.firstShown, absolute + uint64_t(first - line), last - first);
}

// A frame's first line finishes the frame before it (and on the VGA takes the start
// address over as the retrace begins); the EGA takes it over when the retrace ends.
void Vga::beginFrameOrTakeOver(uint64_t absolute, int line) {
    if (line == 0) {
        if (absolute > 0) deliver(absolute / timing.linesPerFrame - 1, absolute * timing.ticksPerLine);
        // The next frame starts with the first line of a frame not yet begun.
        nextFrame_ = (absolute + timing.linesPerFrame) * timing.ticksPerLine;
    }
    if (line == takeOverLine()) takeOverStart();
}

// The last frame is let go before the next one begins, so that a form that reuses its
// images sees which of them someone still holds.
void Vga::deliver(uint64_t number, uint64_t endTick) {
    last_ = Frame::of(form_->finish(), timing, number, endTick, graphicsThisFrame_);
    form_->beginFrame();
    scanning_ = &form_->scanning();
    graphicsThisFrame_ = false;
    if (sink_) sink_(last_);
}

} // namespace pc

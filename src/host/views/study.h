// Seeing where the time goes: the machine's bus operations of each frame, read back
// into what the processor was doing (the frame loop's clear and torus, the timer
// handler's split and bottom phases, the wait for the flip) and the register writes
// that shape the picture, and three pictures made from them: a frame as a chart
// against the beam (the timeline), a strip beside the picture that colours each row
// by the work under it (the raster bars), and the two pages with the back page's
// planes (the pages view).
//
// Only the bus is read. The handler's entry is its end-of-interrupt write; the phase
// is told by what follows it (the split phase arms the timer at once, the bottom
// phase first selects its colour bank); the bottom phase ends with the read that
// loads the latches back after the scroller. The frame loop begins each frame with
// its keyboard poll, clears the 3D area in one run of word stores and then draws the
// faces; time in the frame loop that no operation accounts for is its wait (HLT)
// for the flip.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/outputs/scale.h"
#include "pc/pc.h"

namespace host {

enum class Activity : uint8_t {
    Startup,      // the frame loop before its first frame (set-up, the BIOS)
    Clear,        // the frame loop: its keyboard poll and the clear of the 3D area
    Torus,        // the frame loop: the torus's faces
    Wait,         // the frame loop asleep until the flip is made
    Split,        // the handler's split phase
    BottomFlip,   // the bottom phase up to its wait: bank, pulse colour, counter, flip
    BottomWait,   // the bottom phase polling for the retrace to begin
    Scroller,     // the bottom phase after the retrace: timer, bank, the scroller
};
inline constexpr int activityCount = 8;
const char* activityName(Activity a);
uint32_t activityColour(Activity a);

// A stretch of machine time spent on one activity; face numbers the torus's faces
// within the frame (0 for other activities).
struct Stretch {
    uint64_t from, to;
    Activity what;
    uint16_t face;
};

// A register write that the picture shows, as the bus saw it.
struct RegisterEvent {
    enum Kind : uint8_t { ColourSelect, Dac, StartAddress, TimerArmed };
    uint64_t tick;
    Kind kind;
    uint32_t value;  // the bank value, the DAC entry, the start address, the count (1-65536)
    Activity by;     // what the processor was doing when it wrote
    uint8_t rgb[3];  // Dac: the 6-bit components
};

// One frame read back: its stretches and events in time order, and the timer's count
// as it was at the frame's start (armed at armedAt with armedCount).
struct FrameStudy {
    pc::Frame frame;
    uint64_t startTick = 0; // the retrace that began the frame
    std::vector<Stretch> stretches;
    std::vector<RegisterEvent> events;
    uint64_t armedAt = 0;
    uint32_t armedCount = 0; // 0: not armed yet
    int faces = 0;
    bool facesStarted = false; // the torus lane began in this frame
};

// Reads the bus operations frame by frame; state (the context stack, the pending
// timer count, the half-written registers) carries from one frame to the next.
class BusStudy {
  public:
    explicit BusStudy(const pc::TimingFacts& t) : timing_(t) {}
    // Takes the operations handed with a frame (Pc::onTrace) and returns the frame read.
    FrameStudy frame(const pc::Frame& f, std::span<const pc::Access> ops);

  private:
    struct Context {
        enum Kind : uint8_t { Main, Split, Bottom } kind;
        // Main: 0 start-up, 1 poll and clear, 2 the clear's stores, 3 the torus.
        // Split: Colour Select writes made. Bottom: 0 bank, pulse, counter; 1 out of
        // the retrace (flip, then the wait); 2 after the retrace; 3 the scroller's
        // second pass; 4 the graphics state put back.
        uint8_t step;
    };
    void take(const pc::Access& a, FrameStudy& out);
    void leave(Activity what);
    void enter(const pc::Access& a, FrameStudy& out);
    void advance(const pc::Access& a, Activity& what);
    Activity activityNow() const;
    Activity gapActivity() const;
    void add(FrameStudy& out, uint64_t from, uint64_t to, Activity what);
    void registers(const pc::Access& a, Activity by, FrameStudy& out);
    void portWrite(uint64_t tick, uint16_t port, uint8_t value, Activity by, FrameStudy& out);

    pc::TimingFacts timing_;
    std::vector<Context> stack_{{Context::Main, 0}};
    uint64_t timedTo_ = 0;      // machine time up to which stretches are made
    Stretch carried_{};         // the part of the last stretch that falls in the next frame
    bool returning_ = false;    // a handler has just left: the next gap begins with its IRET
    Activity returnedFrom_ = Activity::Startup;
    bool lastWasSplit_ = true;  // the phases alternate: the first one is a bottom phase
    bool entryPending_ = false; // a handler entered, its phase guessed, not yet seen
    size_t entryStretch_ = 0;   // where its stretches begin in this frame's list
    bool entryInFrame_ = false;
    // The torus's faces: a face is a run of stores of one colour down consecutive rows.
    int face_ = 0;
    int lastColour_ = -1, lastRow_ = -1;
    uint32_t pageBase_ = 0;
    // Registers half written.
    bool attrData_ = false;
    uint8_t attrIndex_ = 0;
    uint8_t crtcIndex_ = 0;
    uint16_t startAddress_ = 0;
    int dacIndex_ = 0, dacStep_ = -1;
    uint8_t dacRgb_[3] = {};
    int pitBytes_ = -1; // -1: channel 0 not being loaded
    uint16_t pitLow_ = 0;
    uint64_t armedAt_ = 0;
    uint32_t armedCount_ = 0;
};

// Per scan line of a frame (0 = the retrace's first), the machine time of each activity.
std::vector<std::array<uint32_t, activityCount>> lineTimes(const FrameStudy& s, const pc::TimingFacts& t);
// The activity that took most of the time, except that a split phase (a few
// microseconds) always shows.
Activity dominant(const std::array<uint32_t, activityCount>& time);
// The same per scan line, and per pixel row 0-199 over the row's scan lines.
std::vector<Activity> lineActivities(const FrameStudy& s, const pc::TimingFacts& t);
std::vector<Activity> rowActivities(const FrameStudy& s, const pc::TimingFacts& t);

// ---- pictures -----------------------------------------------------------------------

// The raster bars: the frame with a strip over its left stripWidth columns, each row
// coloured by what the processor did while the beam drew it (rowActivities), as a frame
// that the window and every writer take as any other.
inline constexpr int stripWidth = 16;
void drawStrip(uint32_t* rgb, const std::vector<Activity>& rows);
pc::Frame withStrip(const pc::Frame& f, const std::vector<Activity>& rows);

// The timeline chart of one frame; counts are the demo's two (delayTime, bottomTime).
// The timeline's words: a label per register write and per stretch of work of a line or
// more, on the line where it lands (tick: the moment it marks, -1 for none).
struct TimelineLabel {
    int line;
    int64_t tick;
    std::string text;
    uint32_t colour;
};
std::vector<TimelineLabel> timelineLabels(const FrameStudy& s, const pc::TimingFacts& t);
// displayed: the frame's number among the displayed frames, for the title.
Image drawTimeline(const FrameStudy& s, const pc::TimingFacts& t, uint16_t delayTime, uint16_t bottomTime,
                   int64_t displayed);

// Both pages and the back page's four planes, from a frame and the planes at its end;
// flippedTo is the start address the frame's bottom phase wrote (-1: no flip).
Image drawPages(const pc::Frame& f, const std::vector<uint8_t>& planes, const pc::TimingFacts& t, int64_t displayed,
                int flippedTo = -1);
// The colour index of pixel (x, y) of the page at offset page (0 or 0x1F40).
uint8_t pixelIndex(const std::vector<uint8_t>& planes, uint16_t page, int x, int y);

// ---- drawing ------------------------------------------------------------------------

struct Canvas {
    Image image;
    Canvas(int w, int h, uint32_t background);
    void fill(int x, int y, int w, int h, uint32_t colour);
    void pixel(int x, int y, uint32_t colour) {
        if (x >= 0 && y >= 0 && x < image.width && y < image.height) image.rgb[size_t(y) * image.width + x] = colour;
    }
    // Text in the views' 8x8 font, scale times; returns the x after it.
    int text(int x, int y, const std::string& s, uint32_t colour, int scale = 1);
};
int textWidth(const std::string& s, int scale = 1);

// The views' 8x8 font: the eight rows of a printable ASCII character, bit 7 leftmost;
// blank for any other.
const uint8_t* glyph8x8(char c);

} // namespace host

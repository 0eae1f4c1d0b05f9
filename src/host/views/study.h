// Seeing where the time goes: the machine's records of each frame folded into what the
// processor was doing (the phases the program names, in the contexts the interrupts
// open, nested as they nest) and the register writes that shape the picture, and three
// pictures made from them: a frame as a chart against the beam (the timeline), a strip
// beside the picture that colours each row by the work under it (the raster bars), and
// the two pages with the back page's planes (the pages view).
//
// Nothing here knows a port or a program. The machine says what it did: the cost of
// each bus operation, each interrupt taken and returned from, each register write as
// its unit decoded it, and each phase the program names. The program's own words for
// its values (the names of its counts, colour banks and DAC entries) come in
// ViewNotes, from the binding that knows the program.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/outputs/scale.h"
#include "pc/pc.h"

namespace host {

// A phase as the program named it, or a context that has not named one yet ("interrupt
// 08h", "main flow"): the views' name and colour for a stretch of work.
struct PhaseInfo {
    std::string name;
    uint32_t colour; // 0xRRGGBB
    bool named;      // false: a placeholder for a context that never named its work
};
using PhaseId = uint16_t;

// A stretch of machine time that one context spent in one phase (and part).
struct Stretch {
    uint64_t from, to;
    PhaseId phase;
    int32_t part;     // the part number the phase was given (a depth group), -1 for none
    uint32_t context; // which context: a serial number, one per interrupt taken
    uint16_t marks;   // marks made in it (faces begun)
    PhaseId mark;     // what the marks name ("face"), noPhase without marks
    uint8_t depth;    // 0: the main flow; n: an interrupt n levels deep
};

// An interrupt taken in the frame: the context it opens, named by its first phase.
struct ContextBegin {
    uint64_t tick;    // its Enter
    uint64_t end;     // the end of its IRET; still running at the frame's end: UINT64_MAX
    uint32_t context; // the serial its stretches carry
    uint32_t vector;
    uint8_t depth;
    PhaseId phase;
};

// A register write, as the unit that took it decoded it, and who made it.
struct RegisterEvent {
    pc::Record record;   // Register: reg, index, value
    uint32_t context;    // the serial of the context that wrote it
    PhaseId contextName; // the phase that names that context
    PhaseId phase;       // the phase it was written in
    uint8_t depth;       // of that context: 0 the main flow
    uint64_t tick() const { return record.tick; }
};

// One frame folded: its stretches, interrupts and register writes in time order, and
// timer channel 0's count and mode as they were at the frame's start (loaded at armedAt).
struct FrameStudy {
    pc::Frame frame;
    uint64_t startTick = 0;                               // the retrace that began the frame
    std::shared_ptr<const std::vector<PhaseInfo>> phases; // what PhaseIds stand for
    std::vector<Stretch> stretches;
    std::vector<ContextBegin> interrupts;
    std::vector<RegisterEvent> events;
    uint64_t armedAt = 0;
    uint32_t armedCount = 0; // 0: not loaded yet
    uint8_t armedMode = 3;   // the BIOS's square wave until the program says otherwise

    const PhaseInfo& phase(PhaseId id) const { return (*phases)[id]; }
    // The phase of that name, or noPhase when the run has not met it.
    PhaseId phaseNamed(std::string_view name) const;
};
inline constexpr PhaseId noPhase = 0xFFFF;

// Folds the records frame by frame; the contexts on the stack, the phase each is in and
// the timer's count carry from one frame to the next.
class Study {
  public:
    explicit Study(const pc::TimingFacts& t);
    // Takes the records handed with a frame (Pc::onTrace) and returns the frame folded.
    FrameStudy frame(const pc::Frame& f, std::span<const pc::Record> records);

  private:
    struct Context {
        uint32_t serial, vector;
        uint8_t depth;
        PhaseId phase; // now; the placeholder until the context names one
        PhaseId name;  // its first phase, which names it
        int32_t part = -1;
        uint16_t marks = 0; // made since its last stretch
        PhaseId mark = noPhase;
        int begin = -1; // its ContextBegin in this frame, -1 when entered before it
    };
    PhaseId intern(const PhaseName* name);
    PhaseId placeholder(std::string name, uint32_t colour);
    void take(const pc::Record& r, FrameStudy& out);
    void charge(FrameStudy& out, uint64_t from, uint64_t to);
    void named(Context& c, PhaseId phase, FrameStudy& out);
    void enter(const pc::Record& r, FrameStudy& out);
    void leave(const pc::Record& r, FrameStudy& out);

    pc::TimingFacts timing_;
    std::shared_ptr<std::vector<PhaseInfo>> phases_;
    std::vector<std::pair<const PhaseName*, PhaseId>> known_; // names met, by address
    std::vector<Context> stack_;
    uint32_t serials_ = 0;
    uint64_t timedTo_ = 0; // machine time up to which stretches are made
    Stretch carried_{};    // the part of the last stretch that falls in the next frame
    uint64_t armedAt_ = 0;
    uint32_t armedCount_ = 0;
    uint8_t armedMode_ = 3;
};

// The start address written in the frame (its last), -1 for none.
int flippedTo(const FrameStudy& s);

// ---- the phase under the beam ------------------------------------------------------------

// Per band of scan lines (a line, or a pixel row's lines), the phase that shows: the one
// with most time, except that where an interrupt context begins its phase shows, so
// that a few-microsecond interrupt is never lost and one nested in another shows where
// it nests; a context that begins late in a band and holds all of the next shows there
// instead; of two that begin in one band, the one whose phase begins fewer times in the
// frame. noPhase where the frame has no time (a band past its end).
std::vector<PhaseId> bandPhases(const FrameStudy& s, const pc::TimingFacts& t, int firstLine, int linesPerBand,
                                int bands);
std::vector<PhaseId> linePhases(const FrameStudy& s, const pc::TimingFacts& t); // scan lines 0..
std::vector<PhaseId> rowPhases(const FrameStudy& s, const pc::TimingFacts& t);  // pixel rows 0-199
// Per scan line, the machine time of each phase: times[line * phases + phase].
std::vector<uint32_t> lineTimes(const FrameStudy& s, const pc::TimingFacts& t);

// ---- pictures ------------------------------------------------------------------------------

// The raster bars: the frame with a strip over its left stripWidth columns, each row in
// the colour of the phase under it (rowPhases), as a frame that the window and every
// writer take as any other.
inline constexpr int stripWidth = 16;
void drawStrip(uint32_t* rgb, const std::vector<uint32_t>& rowColours);
pc::Frame withStrip(const pc::Frame& f, const FrameStudy& s, const pc::TimingFacts& t);

// What only the program knows about the values it writes: the words the timeline puts
// beside them. Empty, the timeline names values by number.
struct ViewNotes {
    struct Word {
        uint32_t value;
        std::string name;           // "delayTime", "torus shading ramp", "the pulse colour", "page 1"
        std::string shortName = {}; // for a narrow band; empty: the name
        uint32_t colour = 0;        // a Colour Select band's colour; 0: the views choose
    };
    std::vector<Word> counts = {};         // timer channel 0 counts the program loads
    std::vector<Word> banks = {};          // Colour Select values
    std::vector<Word> dacEntries = {};     // DAC entries
    std::vector<Word> startAddresses = {}; // the pages, by start address
    std::vector<std::string> about = {};   // a few lines under the title: what the program does
};
const ViewNotes::Word* wordFor(const std::vector<ViewNotes::Word>& words, uint32_t value);

// The timeline's words: a label per register write and per run of a phase of a line or
// more, on the line where it lands (tick: the moment it marks, -1 for none).
struct TimelineLabel {
    int line;
    int64_t tick;
    std::string text;
    uint32_t colour;
};
std::vector<TimelineLabel> timelineLabels(const FrameStudy& s, const pc::TimingFacts& t, const ViewNotes& notes = {});
// The name a label gives a context or a phase: its words after the last ": ", without a
// closing remark in brackets ("interrupt: bottom phase (pulse, flip)": "bottom phase").
std::string shortName(std::string_view phaseName);
// Where the timeline puts the beam: the chart's first row, its pixels per scan line,
// and the processor lane, across which each line's time runs from left to right.
struct TimelineLayout {
    int chartY, pixelsPerLine, laneX, laneWidth;
    int yOf(int line) const { return chartY + line * pixelsPerLine; }
    int xOf(uint64_t tick, uint64_t startTick, uint64_t ticksPerLine) const; // in the lane
};
TimelineLayout timelineLayout(const pc::TimingFacts& t, const ViewNotes& notes);
// The timeline chart of one frame; displayed: the frame's number among the displayed
// frames, for the title.
Image drawTimeline(const FrameStudy& s, const pc::TimingFacts& t, const ViewNotes& notes, int64_t displayed);

// Both pages and the back page's four planes, from a frame and the planes at its end;
// flippedTo is the start address written in the frame (-1: no flip).
Image drawPages(const pc::Frame& f, const std::vector<uint8_t>& planes, const pc::TimingFacts& t, int64_t displayed,
                int flippedTo = -1);
// The colour index of pixel (x, y) of the page at offset page (0 or 0x1F40).
uint8_t pixelIndex(const std::vector<uint8_t>& planes, uint16_t page, int x, int y);

// ---- drawing -------------------------------------------------------------------------------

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

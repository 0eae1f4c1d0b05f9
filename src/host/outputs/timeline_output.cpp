// --timeline FILE.png: one displayed frame as a chart against the beam
// (host/views/study.h), with the program's counts in its words.
#include "host/outputs/outputs.h"
#include "host/outputs/study_picture.h"
#include "host/views/study.h"

namespace host {

namespace {

// Ties the timeline options to a StudyPicture. The row for the file stores its path in this
// request, while the frame number goes into the setup's studyFrame, so the two options can come in
// either order. When the run is set up, make() hands both to a StudyPicture along with a callback
// that draws the chart from the displayed frame it is given.
struct TimelineRequest final : OutputRequest {
    std::string path;

    const char* name() const override { return "timeline"; }
    std::unique_ptr<Output> make(const RunSetup& setup) const override;
    std::vector<File> files() const override { return {{"--timeline", path}}; }
    int64_t lastFrame(const RunSetup& setup) const override { return setup.studyFrame; }
    void describe(std::vector<std::string>& args) const override { args.insert(args.end(), {"--timeline", path}); }
};

std::unique_ptr<Output> TimelineRequest::make(const RunSetup& setup) const {
    // the program's words for what its records show
    ViewNotes notes = setup.program.viewNotes ? setup.program.viewNotes(setup.args) : ViewNotes{};
    // The notes are captured by value because the output keeps the callback after make() has
    // returned and its local is gone.
    return std::make_unique<StudyPicture>("--timeline", path, setup.studyFrame,
                                          [notes](const Displayed& d, const pc::TimingFacts& timing) {
                                              // Relies on StudyPicture asking for the study in
                                              // needs().
                                              return drawTimeline(*d.study, timing, notes, int64_t(d.index));
                                          });
}

const OptionRow rows[] = {
    {"timeline", OptionKind::Value, "FILE.png", ".png", OptionGroup::Views,
     "one displayed frame as a chart against the beam: a row\n"
     "per scan line, the screen bands, the picture, what the\n"
     "processor did across each line (clear, torus, the\n"
     "interrupt's split and bottom phases, the wait for the\n"
     "flip), the timer's count and every register write",
     [](CommandLine& c, const std::string& v) -> std::string {
         c.request<TimelineRequest>().path = v;
         return "";
     }},
    // The frame the study views show: the timeline's, and the pages' unless told.
    {"timeline-frame", OptionKind::Value, "N", nullptr, OptionGroup::Views,
     "... of displayed frame N, from 0 (default 200)",
     [](CommandLine& c, const std::string& v) -> std::string {
         return parseFrameNumber("--timeline-frame", v, c.setup.studyFrame);
     },
     [](const CommandLine& c) -> std::string {
         // Checked apart from the number's own parsing, since the option that gives it a use may
         // stand later on the command line.
         if (c.names("--timeline") || c.names("--pages")) return "";
         return "--timeline-frame needs --timeline FILE.png or --pages FILE.png";
     }},
};

} // namespace

const OutputOptions timelineOutput{rows};

} // namespace host

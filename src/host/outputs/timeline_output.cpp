// --timeline FILE.png: one displayed frame as a chart against the beam
// (host/views/study.h), with the program's counts in its words.
#include "host/outputs/output_file.h"
#include "host/outputs/outputs.h"
#include "host/outputs/png.h"
#include "host/views/study.h"

namespace host {

namespace {

struct TimelineRequest final : OutputRequest {
    std::string path;

    const char* name() const override { return "timeline"; }
    std::unique_ptr<Output> make(const RunSetup& setup) const override;
    std::vector<File> files() const override { return {{"--timeline", path}}; }
    int64_t lastFrame(const RunSetup& setup) const override { return setup.studyFrame; }
    void describe(std::vector<std::string>& args) const override { args.insert(args.end(), {"--timeline", path}); }
};

class Timeline final : public Output {
  public:
    Timeline(std::string path, int64_t frame, ViewNotes notes)
        : path_(std::move(path)), frame_(frame), notes_(std::move(notes)) {}

    bool prepare(const RunContext& run, std::string* error) override {
        timing_ = run.timing;
        return file_.create(path_, error);
    }
    Needs needs() const override { return {.study = true}; }
    bool frame(const Displayed& d, std::string*) override {
        if (int64_t(d.index) != frame_) return true;
        image_ = drawTimeline(*d.study, timing_, notes_, int64_t(d.index));
        return true;
    }
    bool finish(const Ending& ending, std::string* error) override {
        if (!ending.complete) return true;
        return writePngFile(file_, image_,
                            "--timeline: displayed frame " + std::to_string(frame_) +
                                " never came (the run displayed " + std::to_string(ending.displayed) + ")",
                            error);
    }
    bool commit(std::string* error) override { return file_.commit(error); }
    void discard() override { file_.discard(); }
    void addStats(Stats& s) const override { s.written.push_back({path_, 1, 0, image_.width, image_.height}); }

  private:
    const std::string path_;
    const int64_t frame_;
    const ViewNotes notes_; // the program's words for what its records show
    pc::TimingFacts timing_{};
    OutputFile file_;
    Image image_;
};

std::unique_ptr<Output> TimelineRequest::make(const RunSetup& setup) const {
    return std::make_unique<Timeline>(path, setup.studyFrame,
                                      setup.program.viewNotes ? setup.program.viewNotes(setup.args) : ViewNotes{});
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
         if (c.names("--timeline") || c.names("--pages")) return "";
         return "--timeline-frame needs --timeline FILE.png or --pages FILE.png";
     }},
};

} // namespace

const OutputOptions timelineOutput{rows};

} // namespace host

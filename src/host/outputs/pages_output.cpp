// --pages FILE.png: video memory at the end of one displayed frame, both pages in the
// colours the frame shows and the back page's four planes (host/views/study.h).
#include "host/outputs/output_file.h"
#include "host/outputs/outputs.h"
#include "host/outputs/png.h"
#include "host/views/study.h"

namespace host {

namespace {

struct PagesRequest final : OutputRequest {
    std::string path;
    int64_t frame = -1; // -1: the study views' frame (--timeline-frame)

    const char* name() const override { return "pages"; }
    std::unique_ptr<Output> make(const RunSetup& setup) const override;
    std::vector<File> files() const override { return {{"--pages", path}}; }
    int64_t lastFrame(const RunSetup& setup) const override { return frame >= 0 ? frame : setup.studyFrame; }
    void describe(std::vector<std::string>& args) const override {
        if (!path.empty()) args.insert(args.end(), {"--pages", path});
        if (frame >= 0) args.insert(args.end(), {"--pages-frame", std::to_string(frame)});
    }
};

class Pages final : public Output {
  public:
    Pages(std::string path, int64_t frame) : path_(std::move(path)), frame_(frame) {}

    bool prepare(const RunContext& run, std::string* error) override {
        timing_ = run.timing;
        return file_.create(path_, error);
    }
    Needs needs() const override { return {.study = true}; }
    bool frame(const Displayed& d, std::string*) override {
        if (int64_t(d.index) != frame_) return true;
        image_ = drawPages(d.frame, d.machine.snapshotPlanes(), timing_, int64_t(d.index), flippedTo(*d.study));
        return true;
    }
    bool finish(const Ending& ending, std::string* error) override {
        if (!ending.complete) return true;
        return writePngFile(file_, image_,
                            "--pages: displayed frame " + std::to_string(frame_) + " never came (the run displayed " +
                                std::to_string(ending.displayed) + ")",
                            error);
    }
    bool commit(std::string* error) override { return file_.commit(error); }
    void discard() override { file_.discard(); }
    void addStats(Stats& s) const override { s.written.push_back({path_, 1, 0, image_.width, image_.height}); }

  private:
    const std::string path_;
    const int64_t frame_;
    pc::TimingFacts timing_{};
    OutputFile file_;
    Image image_;
};

std::unique_ptr<Output> PagesRequest::make(const RunSetup& setup) const {
    if (path.empty()) return nullptr;
    return std::make_unique<Pages>(path, lastFrame(setup));
}

const OptionRow rows[] = {
    {"pages", OptionKind::Value, "FILE.png", ".png", OptionGroup::Views,
     "both pages and the back page's four planes at the end\nof one displayed frame, labelled",
     [](CommandLine& c, const std::string& v) -> std::string {
         c.request<PagesRequest>().path = v;
         return "";
     }},
    {"pages-frame", OptionKind::Value, "N", nullptr, OptionGroup::Views,
     "... of displayed frame N (default: the timeline's)",
     [](CommandLine& c, const std::string& v) -> std::string {
         int64_t n = 0;
         std::string wrong = parseFrameNumber("--pages-frame", v, n);
         if (wrong.empty()) c.request<PagesRequest>().frame = n;
         return wrong;
     },
     [](const CommandLine& c) -> std::string {
         return c.names("--pages") ? "" : "--pages-frame needs --pages FILE.png";
     }},
};

} // namespace

const OutputOptions pagesOutput{rows};

} // namespace host

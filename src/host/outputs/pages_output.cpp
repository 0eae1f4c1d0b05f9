// --pages FILE.png: video memory at the end of one displayed frame, both pages in the
// colours the frame shows and the back page's four planes (host/views/study.h).
#include "host/outputs/outputs.h"
#include "host/outputs/study_picture.h"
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

std::unique_ptr<Output> PagesRequest::make(const RunSetup& setup) const {
    if (path.empty()) return nullptr;
    return std::make_unique<StudyPicture>(
        "--pages", path, lastFrame(setup), [](const Displayed& d, const pc::TimingFacts& timing) {
            return drawPages(d.frame, d.machine.snapshotPlanes(), timing, int64_t(d.index), flippedTo(*d.study));
        });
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

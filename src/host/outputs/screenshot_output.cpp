// --screenshot: the last displayed frame as a PNG, as the adapter has it (320 x 200) or
// enlarged (--screenshot-scale), with whatever was drawn over the picture; with --crt, at
// a scale of 3 or more, as the monitor showed it.
#include "host/outputs/crt.h"
#include "host/outputs/output_file.h"
#include "host/outputs/outputs.h"
#include "host/outputs/png.h"
#include "host/outputs/scale.h"

namespace host {

namespace {

struct ScreenshotRequest final : OutputRequest {
    std::string path;
    int scale = 1; // 1: as the adapter has it; N > 1: enlarged N times

    const char* name() const override { return "screenshot"; }
    std::unique_ptr<Output> make(const RunSetup& setup) const override;
    std::vector<File> files() const override { return {{"--screenshot", path}}; }
    void describe(std::vector<std::string>& args) const override {
        if (!path.empty()) args.insert(args.end(), {"--screenshot", path});
        if (scale != 1) args.insert(args.end(), {"--screenshot-scale", std::to_string(scale)});
    }
};

class Screenshot final : public Output {
  public:
    Screenshot(const ScreenshotRequest& request, bool aspect, bool crt)
        : request_(request), aspect_(aspect), crt_(crt) {}

    bool prepare(const RunContext& run, std::string* error) override {
        shownLines_ = run.timing.shownLines;
        return file_.create(request_.path, error, run.setup.capturesKeepExisting ? Existing::Keep : Existing::Replace);
    }
    Needs needs() const override { return {.picture = true}; }
    // A frame is a value: the last one is kept as it is, its pixels made only at the end.
    bool frame(const Displayed& d, std::string*) override {
        last_ = d.picture;
        return true;
    }
    bool finish(const Ending& ending, std::string* error) override {
        if (!ending.complete) return true;
        constexpr int w = pc::screenWidth, h = pc::screenHeight;
        Image shot;
        if (last_.image && crt_ && request_.scale >= crtMinScale)
            shot = enlargeCrt(last_.rgb(), request_.scale, shownLines_);
        else if (last_.image)
            shot = request_.scale > 1 ? enlarge(last_.rgb(), w, h, request_.scale, aspect_)
                                      : Image{w, h, std::vector<uint32_t>(last_.rgb(), last_.rgb() + w * h)};
        size_ = {shot.width, shot.height};
        return writePngFile(file_, shot, request_.path + ": no frame was displayed", error);
    }
    void addStats(Stats& s) const override { s.written.push_back({request_.path, 1, 0, size_.first, size_.second}); }
    bool commit(std::string* error) override { return file_.commit(error); }
    void discard() override { file_.discard(); }

  private:
    const ScreenshotRequest request_;
    const bool aspect_, crt_;
    int shownLines_ = 0;
    OutputFile file_;
    pc::Frame last_;
    std::pair<int, int> size_{};
};

std::unique_ptr<Output> ScreenshotRequest::make(const RunSetup& setup) const {
    if (path.empty()) return nullptr;
    return std::make_unique<Screenshot>(*this, setup.aspect, setup.crt);
}

const OptionRow rows[] = {
    {"screenshot", OptionKind::Value, "FILE.png", ".png", OptionGroup::Both, "the last displayed frame, 320 x 200",
     [](CommandLine& c, const std::string& v) -> std::string {
         c.request<ScreenshotRequest>().path = v;
         return "";
     }},
    {"screenshot-scale", OptionKind::Value, "N", nullptr, OptionGroup::Both, "... enlarged N times, 4:3 (320N x 240N)",
     [](CommandLine& c, const std::string& v) -> std::string {
         int64_t n = 0;
         if (!parseCount(v, 1, maxScale, n))
             return needsValue("--screenshot-scale", "a whole number from 1 to " + std::to_string(maxScale), v);
         c.request<ScreenshotRequest>().scale = int(n);
         return "";
     },
     [](const CommandLine& c) -> std::string {
         const ScreenshotRequest* r = c.find<ScreenshotRequest>();
         return r && r->scale != 1 && r->path.empty() ? "--screenshot-scale needs --screenshot FILE.png" : "";
     }},
};

} // namespace

const OutputOptions screenshotOutput{rows};

} // namespace host

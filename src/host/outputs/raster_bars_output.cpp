// --raster-bars: a strip over the left edge of the picture, each row in the colour of
// the processor's work while the beam drew it (host/views/study.h), composed once for
// every picture output and the window; a host key may hide it and show it again.
#include "host/outputs/outputs.h"
#include "host/views/study.h"

namespace host {

namespace {

struct RasterBarsRequest final : OutputRequest {
    const char* name() const override { return "raster bars"; }
    std::unique_ptr<Output> make(const RunSetup& setup) const override;
    void describe(std::vector<std::string>& args) const override { args.push_back("--raster-bars"); }
};

class RasterBars final : public Output {
  public:
    bool prepare(const RunContext& run, std::string*) override {
        timing_ = run.timing;
        return true;
    }
    Needs needs() const override { return {.study = shown_, .rasterBars = shown_}; }
    void compose(const Displayed& d, pc::Frame& picture) override {
        if (shown_ && d.study) picture = withStrip(picture, *d.study, timing_);
    }
    bool showRasterBars(bool shown) override {
        shown_ = shown;
        return true;
    }
    bool frame(const Displayed&, std::string*) override { return true; }
    bool finish(const Ending&, std::string*) override { return true; }
    bool commit(std::string*) override { return true; }
    void discard() override {}

  private:
    pc::TimingFacts timing_{};
    bool shown_ = true;
};

std::unique_ptr<Output> RasterBarsRequest::make(const RunSetup&) const { return std::make_unique<RasterBars>(); }

const OptionRow rows[] = {
    {"raster-bars", OptionKind::Flag, "", nullptr, OptionGroup::Views,
     "a strip at the picture's left, in the window and in\n"
     "every capture: each row coloured by the processor's\n"
     "work while the beam drew it (blue clear, green torus,\n"
     "grey waiting for the flip, yellow split phase, orange\n"
     "and red the bottom phase and its wait for the retrace)",
     [](CommandLine& c, const std::string&) -> std::string {
         c.request<RasterBarsRequest>();
         return "";
     }},
};

} // namespace

const OutputOptions rasterBarsOutput{rows};

} // namespace host

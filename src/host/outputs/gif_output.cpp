// --record FILE.gif: every second displayed frame, each with the delay that keeps the
// recording at the adapter's rate (host/outputs/gif.h).
#include "host/outputs/gif.h"
#include "host/outputs/output_file.h"
#include "host/outputs/record.h"
#include "host/run/setup.h"

namespace host {

namespace {

class GifFile final : public Output {
  public:
    explicit GifFile(std::string path) : path_(std::move(path)) {}

    bool prepare(const RunContext& run, std::string* error) override {
        ticksPerFrame_ = run.timing.ticksPerFrame;
        clockHz_ = run.timing.clockHz;
        if (!file_.create(path_, error, run.setup.capturesKeepExisting ? Existing::Keep : Existing::Replace))
            return false;
        if (gif_.open(file_.releaseFd(), path_, pc::screenWidth, pc::screenHeight, error)) return true;
        file_.discard();
        return false;
    }
    Needs needs() const override { return {.picture = true}; }
    bool frame(const Displayed& d, std::string* error) override {
        if (d.index % gifFrameStep != 0) return true;
        ++frames_;
        return gif_.add(d.picture.rgb(), gifDelay(d.index / gifFrameStep, ticksPerFrame_), error);
    }
    // The trailer, whatever became of the run: the recorder owns the descriptor.
    bool finish(const Ending&, std::string* error) override { return gif_.close(error); }
    bool commit(std::string* error) override { return file_.commit(error); }
    void discard() override {
        gif_.close(nullptr);
        file_.discard();
    }

    void addStats(Stats& s) const override {
        const double seconds = double(frames_ * gifFrameStep * ticksPerFrame_) / double(clockHz_);
        s.written.push_back({path_, frames_, seconds, pc::screenWidth, pc::screenHeight});
    }

  private:
    const std::string path_;
    uint64_t ticksPerFrame_ = 0, clockHz_ = 1, frames_ = 0;
    OutputFile file_;
    GifRecorder gif_; // writes into file_, and is closed before it
};

} // namespace

std::unique_ptr<Output> makeGifFile(const std::string& path) { return std::make_unique<GifFile>(path); }

} // namespace host

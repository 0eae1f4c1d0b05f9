// --wav FILE.wav: the sound of the displayed frames, 16-bit stereo at the chip's rate,
// written as it comes (host/outputs/wav.h).
#include <cerrno>
#include <cstring>

#include "host/outputs/displayed_sound.h"
#include "host/outputs/output_file.h"
#include "host/outputs/outputs.h"
#include "host/outputs/wav.h"

namespace host {

namespace {

struct WavRequest final : OutputRequest {
    std::string path;

    const char* name() const override { return "wav"; }
    std::unique_ptr<Output> make(const RunSetup& setup) const override;
    std::vector<File> files() const override { return {{"--wav", path}}; }
    void describe(std::vector<std::string>& args) const override { args.insert(args.end(), {"--wav", path}); }
};

class WavFile final : public Output {
  public:
    explicit WavFile(std::string path) : path_(std::move(path)) {}

    // At the chip's rate, 49,715.9 Hz, as the nearest whole number a WAV header holds.
    bool prepare(const RunContext& run, std::string* error) override {
        sound_ = DisplayedSound(run.timing.ticksPerFrame);
        timing_ = run.timing;
        if (!file_.create(path_, error)) return false;
        if (!file_.stream()) {
            if (error) *error = path_ + ": " + std::strerror(errno);
            return false;
        }
        return wav_.open(file_.stream(), path_, uint32_t(pc::audioRate.value() + 0.5), error);
    }
    Needs needs() const override { return {.sound = true}; }
    bool frame(const Displayed& d, std::string*) override {
        sound_.shown(d.frame.endTick);
        pastLast_ = d.last;
        ++frames_;
        return true;
    }
    void addStats(Stats& s) const override {
        const double seconds = double(frames_ * timing_.ticksPerFrame) / double(timing_.clockHz);
        s.written.push_back({path_, frames_, seconds});
    }
    // The samples as far as the picture has come; after the last displayed frame, the
    // rest waits for the end.
    bool sound(const pc::AudioBlock& b, std::string* error) override {
        sound_.add(b);
        return pastLast_ || feed(false, error);
    }
    bool finish(const Ending& ending, std::string* error) override {
        if (!feed(true, error)) return false;
        return !ending.complete || wav_.finish(error);
    }
    bool commit(std::string* error) override { return file_.commit(error); }
    void discard() override { file_.discard(); }

  private:
    bool feed(bool all, std::string* error) {
        return sound_.take(all, [&](const int16_t* p, size_t n) { return wav_.add(p, n, error); });
    }

    const std::string path_;
    OutputFile file_;
    WavWriter wav_; // writes into file_'s stream
    DisplayedSound sound_;
    bool pastLast_ = false;
    pc::TimingFacts timing_{};
    uint64_t frames_ = 0;
};

std::unique_ptr<Output> WavRequest::make(const RunSetup&) const { return std::make_unique<WavFile>(path); }

const OptionRow rows[] = {
    {"wav", OptionKind::Value, "FILE.wav", ".wav", OptionGroup::Both,
     "the sound of the displayed frames, 16-bit stereo at\nthe chip's rate",
     [](CommandLine& c, const std::string& v) -> std::string {
         c.request<WavRequest>().path = v;
         return "";
     }},
};

} // namespace

const OutputOptions wavOutput{rows};

} // namespace host

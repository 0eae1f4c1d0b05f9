// --record FILE.mp4 or FILE.mkv: every displayed frame at the adapter's exact rate, or
// at --fps N each output frame the blend of the adapter frames it overlaps, with the
// machine's sound as a track when a song plays (host/outputs/video.h).
#include "host/outputs/blend.h"
#include "host/outputs/displayed_sound.h"
#include "host/outputs/output_file.h"
#include "host/outputs/record.h"

namespace host {

namespace {

class VideoOutput final : public Output {
  public:
    explicit VideoOutput(VideoFile file) : file_(std::move(file)) {}

    bool prepare(const RunContext& run, std::string* error) override {
        VideoSetup v;
        v.codec = file_.codec;
        v.scale = file_.scale;
        v.audio = file_.sound;
        if (file_.crt) v.crtLines = run.timing.shownLines;
        v.frameRate = run.timing.frameRate;
        if (file_.fps > 0) {
            v.frameRate = pc::Rational{uint64_t(file_.fps), 1};
            const BlendPeriods p = blendPeriods(run.timing.ticksPerFrame, uint64_t(file_.fps));
            blender_ = std::make_unique<FrameBlender>(p.in, p.out);
        }
        sound_ = DisplayedSound(run.timing.ticksPerFrame);
        if (!out_.create(file_.path, error)) return false;
        rate_ = v.frameRate;
        if (video_.open(out_.releaseFd(), file_.path, v, error)) {
            size_ = {video_.width(), video_.height()};
            return true;
        }
        out_.discard();
        return false;
    }
    Needs needs() const override { return {.picture = true, .sound = file_.sound}; }

    bool frame(const Displayed& d, std::string* error) override {
        sound_.shown(d.frame.endTick);
        pastLast_ = d.last;
        const bool added =
            blender_ ? blender_->add(d.picture.rgb(), [&](const uint32_t* rgb) { return video_.addFrame(rgb, error); })
                     : video_.addFrame(d.picture.rgb(), error);
        return added && feed(false, error);
    }
    // The track as far as the picture has come; after the last displayed frame, the
    // rest waits for the end.
    bool sound(const pc::AudioBlock& b, std::string* error) override {
        sound_.add(b);
        return pastLast_ || feed(false, error);
    }
    bool finish(const Ending& ending, std::string* error) override {
        frames_ = uint64_t(video_.frames());
        if (!feed(true, error)) {
            video_.close(nullptr);
            return false;
        }
        return video_.close(ending.complete ? error : nullptr); // else abandoned
    }
    bool commit(std::string* error) override { return out_.commit(error); }
    void addStats(Stats& s) const override {
        const double seconds = double(frames_) * double(rate_.den) / double(rate_.num);
        s.written.push_back({file_.path, frames_, seconds, size_.first, size_.second});
    }
    void discard() override {
        video_.close(nullptr);
        out_.discard();
    }

  private:
    bool feed(bool all, std::string* error) {
        if (!file_.sound) return true;
        return sound_.take(all, [&](const int16_t* p, size_t n) { return video_.addAudio(p, n, error); });
    }

    const VideoFile file_;
    OutputFile out_;
    VideoWriter video_;                     // writes into out_, and is closed before it
    std::unique_ptr<FrameBlender> blender_; // --fps: output frames from the adapter's
    DisplayedSound sound_;
    bool pastLast_ = false;
    pc::Rational rate_{1, 1};
    std::pair<int, int> size_{};
    uint64_t frames_ = 0;
};

} // namespace

std::unique_ptr<Output> makeVideoFile(const VideoFile& file) { return std::make_unique<VideoOutput>(file); }

} // namespace host

// One picture of a study view: drawn from the displayed frame it is asked for, as that
// frame comes, and written as a PNG when the run ends well. --timeline and --pages are
// this output with their own drawing.
#pragma once

#include <functional>
#include <string>

#include "host/outputs/output_file.h"
#include "host/outputs/png.h"
#include "host/outputs/scale.h"
#include "host/run/output.h"

namespace host {

class StudyPicture final : public Output {
  public:
    using Draw = std::function<Image(const Displayed&, const pc::TimingFacts&)>;
    // option names the view in the line said when the frame never came ("--pages").
    StudyPicture(std::string option, std::string path, int64_t frame, Draw draw)
        : option_(std::move(option)), path_(std::move(path)), frame_(frame), draw_(std::move(draw)) {}

    bool prepare(const RunContext& run, std::string* error) override;
    Needs needs() const override { return {.study = true}; }
    bool frame(const Displayed& d, std::string* error) override;
    bool finish(const Ending& ending, std::string* error) override;
    bool commit(std::string* error) override { return file_.commit(error); }
    void discard() override { file_.discard(); }
    void addStats(Stats& s) const override;

  private:
    const std::string option_;
    const std::string path_;
    const int64_t frame_;
    const Draw draw_;
    pc::TimingFacts timing_{};
    OutputFile file_;
    Image image_;
};

} // namespace host

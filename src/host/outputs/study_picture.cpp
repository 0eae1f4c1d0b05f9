#include "host/outputs/study_picture.h"

#include "host/run/stats.h"

namespace host {

bool StudyPicture::prepare(const RunContext& run, std::string* error) {
    timing_ = run.timing;
    return file_.create(path_, error);
}

bool StudyPicture::frame(const Displayed& d, std::string*) {
    if (int64_t(d.index) == frame_) image_ = draw_(d, timing_);
    return true;
}

bool StudyPicture::finish(const Ending& ending, std::string* error) {
    if (!ending.complete) return true;
    return writePngFile(file_, image_,
                        option_ + ": displayed frame " + std::to_string(frame_) + " never came (the run displayed " +
                            std::to_string(ending.displayed) + ")",
                        error);
}

void StudyPicture::addStats(Stats& s) const { s.written.push_back({path_, 1, 0, image_.width, image_.height}); }

} // namespace host

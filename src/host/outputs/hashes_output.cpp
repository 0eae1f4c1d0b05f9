// --frame-hashes: each displayed frame's number and the hash of its pixels, a line each
// on standard output (host/outputs/hash.h), of the adapter's own frame: what was drawn
// over the picture is not in it.
#include <cerrno>
#include <cstring>
#include <ostream>

#include "host/outputs/hash.h"
#include "host/outputs/outputs.h"
#include "host/run/runner.h"

namespace host {

namespace {

struct FrameHashesRequest final : OutputRequest {
    const char* name() const override { return "frame hashes"; }
    std::unique_ptr<Output> make(const RunSetup& setup) const override;
    void describe(std::vector<std::string>& args) const override { args.push_back("--frame-hashes"); }
};

class FrameHashes final : public Output {
  public:
    explicit FrameHashes(std::ostream* out) : out_(out) {}

    bool prepare(const RunContext&, std::string*) override { return true; }
    Needs needs() const override { return {}; }
    bool frame(const Displayed& d, std::string* error) override {
        if (gone_) return true;
        errno = 0;
        if (*out_ << frameHashLine(d.index, frameHash(d.frame.rgb())) << '\n') return true;
        if (errno == EPIPE) {
            // The reader has what it wanted (`| head -1`): the run ends, its files kept.
            gone_ = true;
            readerGone();
            return true;
        }
        // Standard output is full or gone: nobody gets the rest, so the run ends.
        if (error) *error = std::string("standard output: ") + std::strerror(errno ? errno : EIO);
        return false;
    }
    bool finish(const Ending&, std::string*) override { return true; }
    bool commit(std::string*) override { return true; }
    void discard() override {}

  private:
    std::ostream* out_;
    bool gone_ = false;
};

std::unique_ptr<Output> FrameHashesRequest::make(const RunSetup& setup) const {
    return std::make_unique<FrameHashes>(setup.out);
}

const OptionRow rows[] = {
    {"frame-hashes", OptionKind::Flag, "", nullptr, OptionGroup::Both,
     "print each displayed frame's number and pixel hash",
     [](CommandLine& c, const std::string&) -> std::string {
         c.request<FrameHashesRequest>();
         return "";
     }},
};

} // namespace

const OutputOptions frameHashesOutput{rows};

} // namespace host

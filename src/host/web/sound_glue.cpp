// The page's sound. The machine's AdLib card makes its samples in the machine's time;
// this output takes those of the displayed frames, as --wav does, and hands each frame's
// share to the page's script (sound.js) as soon as the frame is displayed: one call a
// frame, 16-bit stereo at the chip's rate, with their running hash. The script resamples
// them for the browser's audio.
//
// The script chooses before each run: music on or off, the song's file (written into the
// module's file system) and its subsong.
#include "host/web/sound_glue.h"

#include <emscripten.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "host/outputs/displayed_sound.h"
#include "host/run/control.h"

namespace {

// The script's side: a new run's sound begins; frames (stereo pairs) of samples, valid
// only during the call, and the hash of every sample handed over so far in the run.
EM_JS(void, pageSoundBegins, (), {
    if (Module.onSoundBegins) Module.onSoundBegins();
});
EM_JS(void, pageSound, (const int16_t* samples, int frames, uint32_t hash), {
    if (Module.onSound) Module.onSound(samples, frames, hash >>> 0);
});

// FNV-1a, 32 bits, over each 16-bit sample in order: what the page shows of the sound it
// was handed, to be held against the native program's --wav.
constexpr uint32_t fnvBasis = 0x811c9dc5u, fnvPrime = 0x01000193u;
uint32_t fnv(uint32_t hash, const int16_t* samples, size_t count) {
    for (size_t i = 0; i < count; ++i) hash = (hash ^ uint16_t(samples[i])) * fnvPrime;
    return hash;
}

struct Choice {
    bool music = false;
    std::string song;
    int subsong = 0;
};
Choice choice;

class PageSound final : public host::Output {
  public:
    bool prepare(const host::RunContext& run, std::string*) override {
        sound_ = host::DisplayedSound(run.timing.ticksPerFrame);
        hash_ = fnvBasis;
        pageSoundBegins();
        return true;
    }
    host::Needs needs() const override { return {.sound = true}; }
    bool sound(const pc::AudioBlock& b, std::string*) override {
        sound_.add(b);
        return true;
    }
    // The machine hands a frame's samples before the frame: they are all here now.
    bool frame(const host::Displayed& d, std::string*) override {
        sound_.shown(d.frame.endTick);
        return sound_.take(false, [&](const int16_t* p, size_t n) {
            if (leaving_) return true;
            hash_ = fnv(hash_, p, 2 * n);
            pageSound(p, int(n), hash_);
            return true;
        });
    }
    // A run being left goes flat out to its end: none of that is heard.
    void poll(host::RunControl& run) override { leaving_ = run.stopRequested(); }
    bool finish(const host::Ending&, std::string*) override { return true; }
    bool commit(std::string*) override { return true; }
    void discard() override {}

  private:
    host::DisplayedSound sound_;
    uint32_t hash_ = fnvBasis;
    bool leaving_ = false;
};

struct PageSoundRequest final : host::OutputRequest {
    const char* name() const override { return "page sound"; }
    std::unique_ptr<host::Output> make(const host::RunSetup&) const override { return std::make_unique<PageSound>(); }
    void describe(std::vector<std::string>&) const override {}
};

} // namespace

namespace host::web {

void addSound(RunSetup& s) {
    s.fm = choice.music;
    if (!choice.music) return;
    s.song = choice.song;
    s.subsong = choice.subsong;
    s.outputs.push_back(std::make_shared<PageSoundRequest>());
}

} // namespace host::web

extern "C" {

// The song's file in the module's file system. Called before the first run: a string
// argument takes room on the machine's stack, which a run that sleeps still holds.
EMSCRIPTEN_KEEPALIVE void egatorus_sound_song(const char* song) { choice.song = song ? song : ""; }
// For the runs from now on: music on (the card and the song) or off (no card), and the
// subsong.
EMSCRIPTEN_KEEPALIVE void egatorus_sound_choose(int music, int subsong) {
    choice.music = music != 0 && !choice.song.empty();
    choice.subsong = subsong;
}
// The chip's sample rate, exactly.
EMSCRIPTEN_KEEPALIVE double egatorus_sound_rate() { return pc::audioRate.value(); }

} // extern "C"

#include "host/window/audio.h"
#include "host/window/sdl.h"

#include <algorithm>
#include <cstdio>

namespace host {

namespace {
using u128 = unsigned __int128;
} // namespace

Resampler::Resampler(uint32_t outRate) {
    // The chip's sample n lasts the master ticks from n to n + 1 times ticksPerSample:
    // clock / (ticksPerSample * outRate) input samples per output one.
    base_ = uint64_t((u128(pc::masterClockHz) << fraction) / (u128(pc::ticksPerSample) * outRate));
    step_ = base_;
}

void Resampler::nudge(double n) {
    n = std::clamp(n, -0.01, 0.01);
    step_ = uint64_t(double(base_) / (1.0 + n) + 0.5);
}

void Resampler::take(int16_t left, int16_t right, std::vector<int16_t>& out) {
    // Taking input n (prev_ is n - 1) settles the outputs at n - 1 <= x < n.
    const uint64_t n = inputs_;
    constexpr uint64_t one = uint64_t(1) << fraction;
    while ((position_ >> fraction) < n) {
        const int64_t frac = int64_t(position_ & (one - 1));
        out.push_back(int16_t(prev_[0] + ((int64_t(left) - prev_[0]) * frac >> fraction)));
        out.push_back(int16_t(prev_[1] + ((int64_t(right) - prev_[1]) * frac >> fraction)));
        position_ += step_;
        ++produced_;
    }
    prev_[0] = left;
    prev_[1] = right;
    ++inputs_;
}

void Resampler::push(const pc::AudioBlock& b, std::vector<int16_t>& out) {
    while (inputs_ < b.firstSample) take(0, 0, out);
    const uint64_t frames = b.frames();
    for (uint64_t i = inputs_ > b.firstSample ? inputs_ - b.firstSample : 0; i < frames; ++i)
        take(b.samples[2 * i], b.samples[2 * i + 1], out);
}

std::unique_ptr<AudioOut> AudioOut::open(std::string* error) {
    auto fail = [&](const char* what) {
        if (error) *error = std::string(what) + ": " + sdl().SDL_GetError();
        return nullptr;
    };
    if (!loadedSdl(error)) return nullptr;
    QuietStandardError quiet; // ALSA's own lines as it looks for a card
    if (sdl().SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return fail("no audio");
    SDL_AudioSpec want{}, have{};
    want.freq = 48000;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    // 5 ms: a whole number of milliseconds, which the dummy and disk drivers sleep
    // between buffers (256 samples would have them consume 7 % too fast).
    want.samples = 240;
    const SDL_AudioDeviceID dev = sdl().SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (dev == 0) {
        fail("no audio device");
        sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    const char* driver = sdl().SDL_GetCurrentAudioDriver();
    auto out = std::unique_ptr<AudioOut>(new AudioOut(dev, uint32_t(have.freq), driver ? driver : "?"));
    sdl().SDL_PauseAudioDevice(dev, 0);
    return out;
}

AudioOut::AudioOut(uint32_t device, uint32_t rate, std::string name)
    : device_(device), resampler_(rate), name_(std::move(name)) {
    stats_.rate = rate;
}

AudioOut::~AudioOut() {
    sdl().SDL_CloseAudioDevice(device_);
    sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioOut::push(const pc::AudioBlock& block) {
    const uint32_t bytesPerMs = stats_.rate * 4 / 1000;
    uint32_t queued = sdl().SDL_GetQueuedAudioSize(device_);
    if (started_) {
        // Half a percent more (or less) output for every 10 ms short of (or past) the
        // aim, so the queue settles near it whatever the two clocks do.
        const double queuedMs = double(queued) / bytesPerMs;
        resampler_.nudge((aimMs - queuedMs) / 10.0 * 0.005);
    }
    out_.clear();
    resampler_.push(block, out_);
    if (out_.empty()) return;
    if (muted_ || gain_ == 0)
        std::fill(out_.begin(), out_.end(), int16_t(0));
    else if (gain_ != 10000)
        for (int16_t& v : out_) v = int16_t(int32_t(v) * gain_ / 10000);
    if (!started_) sdl().SDL_PauseAudioDevice(device_, 0);
    if (!started_ || queued == 0) {
        // At the start, and after the queue ran dry (the host fell behind), the lead
        // again, so that the next frame's samples arrive before these are played.
        if (started_) ++stats_.underruns;
        started_ = true;
        const std::vector<int16_t> lead(size_t(leadMs) * bytesPerMs / 2, 0);
        sdl().SDL_QueueAudio(device_, lead.data(), uint32_t(lead.size() * 2));
        queued += uint32_t(lead.size() * 2);
    }
    const uint32_t limit = queueLimitMs * bytesPerMs;
    uint32_t bytes = uint32_t(out_.size() * 2);
    if (queued + bytes > limit) {
        const uint32_t keep = queued >= limit ? 0 : (limit - queued) / 4 * 4;
        stats_.dropped += (bytes - keep) / 4;
        bytes = keep;
    }
    if (bytes) sdl().SDL_QueueAudio(device_, out_.data(), bytes);
    stats_.maxQueuedMs = std::max(stats_.maxQueuedMs, double(queued + bytes) / bytesPerMs);
}

void AudioOut::setVolume(int percent) {
    const int p = std::clamp(percent, 0, 100);
    gain_ = p * p;
}

void AudioOut::hold() {
    sdl().SDL_PauseAudioDevice(device_, 1);
    sdl().SDL_ClearQueuedAudio(device_);
    started_ = false;
}

std::string formatAudioStats(const AudioStats& s) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "audio:            %u Hz, %llu underruns, %llu samples dropped, at most %.1f ms queued\n",
                  unsigned(s.rate), (unsigned long long)s.underruns, (unsigned long long)s.dropped, s.maxQueuedMs);
    return text;
}

} // namespace host

// The video writer's encoding: frames and sound queued in the order given and encoded
// on a thread of their own, so that the machine goes on with the next frames meanwhile.
#include <algorithm>

#include "host/outputs/video_state.h"

namespace host {

// Whole encoder frames from the queue; with last, the rest as a shorter final one.
bool VideoWriter::State::encodeAudio(bool last, std::string* error) {
    // An encoder that reports no fixed frame size is fed 4096 samples at a time. With a size of
    // 1024 and 2500 samples waiting, two frames go out and 452 stay for the next call.
    const int size = audio->frame_size > 0 ? audio->frame_size : 4096;
    while (av->av_audio_fifo_size(fifo) >= size || (last && av->av_audio_fifo_size(fifo) > 0)) {
        const int n = std::min(size, av->av_audio_fifo_size(fifo));
        // Drops the last frame's buffer, which the encoder may still hold a reference to; a new
        // one is allocated below for each frame.
        av->av_frame_unref(sound);
        sound->nb_samples = n;
        sound->format = audio->sample_fmt;
        sound->sample_rate = trackRate;
        av->av_channel_layout_copy(&sound->ch_layout, &audio->ch_layout);
        int r = av->av_frame_get_buffer(sound, 0);
        if (r < 0) return fail("out of memory", r, error);
        if (av->av_audio_fifo_read(fifo, reinterpret_cast<void**>(sound->data), n) != n)
            return fail("reading the sound queue", 0, error);
        // Counted in samples, as the encoder's time base is 1/trackRate: 48000 is one second in.
        sound->pts = samplesOut;
        samplesOut += n;
        if (!send(audio, audioStream, sound, error)) return false;
    }
    return true;
}

void VideoWriter::State::work() {
    std::unique_lock lock(mutex);
    for (;;) {
        changed.wait(lock, [&] { return !jobs.empty() || stopping; });
        // Tested on the queue and not on stopping, so that a plain stop still encodes whatever was
        // queued before it.
        if (jobs.empty()) return;
        Job job = std::move(jobs.front());
        jobs.pop_front();
        changed.notify_all();
        // After a failure or when abandoned, the remaining jobs are taken off and dropped, which
        // empties the queue without encoding.
        if (failed || abandon) continue;
        // Encoding runs unlocked so that queue() and addFrame() need not wait for it; the
        // resampler, the fifo and the packet are left to this thread until stop() has joined it.
        lock.unlock();
        std::string e;
        const bool ok = job.frame.empty() ? encodeSound(job.sound.data(), job.sound.size() / 2, &e)
                                          : encodeFrame(job.frame.data(), &e);
        lock.lock();
        if (!ok && !failed) {
            failed = true;
            workerError = e;
        }
        if (!job.frame.empty()) spare.push_back(std::move(job.frame));
    }
}

bool VideoWriter::State::queue(Job job, std::string* error) {
    std::unique_lock lock(mutex);
    // Started by the first job, so a writer given none has no thread to join.
    if (!worker.joinable()) worker = std::thread([this] { work(); });
    // A full queue holds the caller back and bounds the memory: at 1280 x 960 a picture takes
    // 1,843,200 bytes, so 16 of them about 29 MB. A failure in an earlier job is reported here, by
    // a later call.
    changed.wait(lock, [&] { return jobs.size() < maxQueued || failed; });
    if (failed) {
        if (error) *error = workerError;
        return false;
    }
    jobs.push_back(std::move(job));
    changed.notify_all();
    return true;
}

void VideoWriter::State::stop(bool abandonIt) {
    {
        std::lock_guard lock(mutex);
        stopping = true;
        abandon = abandon || abandonIt;
        changed.notify_all();
    }
    // Joined with the mutex released, as the worker needs it to finish. A second call finds
    // nothing to join, so the destructor may follow close().
    if (worker.joinable()) worker.join();
}

bool VideoWriter::addFrame(const uint32_t* rgb, std::string* error) {
    State& s = *s_;
    State::Job job;
    {
        std::lock_guard lock(s.mutex);
        if (!s.spare.empty()) {
            job.frame = std::move(s.spare.back());
            s.spare.pop_back();
        }
    }
    if (s.toYuv) {
        const size_t w = size_t(s.video->width), h = size_t(s.video->height);
        // A full-size Y plane and two of a quarter the size: at 1280 x 960, 1,228,800 + 2 x
        // 307,200 bytes.
        job.frame.resize(w * h * 3 / 2);
        uint8_t* y = job.frame.data();
        if (s.crt()) {
            s.crtPicture = crtRows(rgb, s.setup.scale, s.setup.crtLines);
            rgb = s.crtPicture.rgb.data();
        }
        s.toYuv->convert(rgb, YuvPlanes{y, int(w), y + w * h, int(w / 2), y + w * h * 5 / 4, int(w / 2)});
    } else {
        const auto* bytes = reinterpret_cast<const uint8_t*>(rgb);
        // Copied, because the job is encoded after this call has returned.
        job.frame.assign(bytes, bytes + size_t(width320) * height200 * 4);
    }
    if (!s.queue(std::move(job), error)) return false;
    // Counts frames queued; the worker numbers them itself with encoded.
    ++s.frames;
    return true;
}

bool VideoWriter::addAudio(const int16_t* samples, size_t count, std::string* error) {
    State& s = *s_;
    if (!s.audio || count == 0) return true;
    State::Job job;
    job.sound.assign(samples, samples + 2 * count);
    return s.queue(std::move(job), error);
}

// The encoder reads the frame during the call or copies it: lending it the job's
// buffer saves a copy.
bool VideoWriter::State::encodeFrame(uint8_t* frame, std::string* error) {
    State& s = *this;
    if (s.toYuv) {
        const int w = s.video->width, h = s.video->height;
        // The same plane offsets as addFrame() wrote: U after w * h bytes, V a quarter of that
        // further on.
        s.picture->data[0] = frame;
        s.picture->data[1] = frame + size_t(w) * size_t(h);
        s.picture->data[2] = frame + size_t(w) * size_t(h) * 5 / 4;
        s.picture->linesize[0] = w;
        s.picture->linesize[1] = s.picture->linesize[2] = w / 2;
    } else {
        s.picture->data[0] = frame;
        s.picture->linesize[0] = width320 * 4;
    }
    s.picture->pts = s.encoded++;
    const bool ok = s.send(s.video, s.videoStream, s.picture, error);
    // The buffer goes back to spare after this and will be overwritten, so the picture must not
    // keep pointing into it.
    for (int i = 0; i < 3; ++i) {
        s.picture->data[i] = nullptr;
        s.picture->linesize[i] = 0;
    }
    return ok;
}

bool VideoWriter::State::encodeSound(const int16_t* samples, size_t frames, std::string* error) {
    State& s = *this;
    const int in = int(frames);
    // An upper bound that includes what the resampler still holds; the number really made comes
    // from swr_convert.
    const int room = av->swr_get_out_samples(s.resampler, in);
    if (room < 0) return s.fail("resampling", room, error);
    uint8_t** out = nullptr;
    int r = av->av_samples_alloc_array_and_samples(&out, nullptr, 2, room, s.audio->sample_fmt, 0);
    if (r < 0) return s.fail("out of memory", r, error);
    const uint8_t* input[1] = {reinterpret_cast<const uint8_t*>(samples)};
    const int made = av->swr_convert(s.resampler, out, room, input, in);
    bool ok = made >= 0 || s.fail("resampling", made, error);
    if (ok && made > 0 && av->av_audio_fifo_write(s.fifo, reinterpret_cast<void**>(out), made) != made)
        ok = s.fail("queueing the sound", 0, error);
    // One allocation holds the samples of both channels and a second the plane pointers; both are
    // freed on failure too, before ok is looked at.
    av->av_freep(&out[0]);
    av->av_freep(&out);
    return ok && s.encodeAudio(false, error);
}

} // namespace host

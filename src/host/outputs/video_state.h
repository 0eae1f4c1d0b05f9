// The video writer's state, shared by its two halves: the container and its streams
// (video.cpp), and the encoding thread that takes the frames and the sound in order
// (video_encode.cpp).
#pragma once

#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/outputs/crt.h"
#include "host/outputs/ffmpeg.h"
#include "host/outputs/video.h"
#include "host/outputs/yuv.h"

namespace host {

inline constexpr int width320 = pc::screenWidth, height200 = pc::screenHeight;
// Players expect one of the usual rates; the chip's 49,715.9 Hz is resampled to it.
inline constexpr int trackRate = 48000;

struct VideoWriter::State {
    const Ffmpeg* av = nullptr; // loaded first: nothing below exists without it
    std::string name;
    VideoSetup setup;
    int fd = -1;
    AVFormatContext* format = nullptr;
    AVIOContext* io = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    SwrContext* resampler = nullptr;
    AVAudioFifo* fifo = nullptr;
    AVFrame* picture = nullptr;
    AVFrame* sound = nullptr;
    AVPacket* packet = nullptr;
    std::unique_ptr<YuvEnlarger> toYuv;
    Image crtPicture; // the frame's rows with the monitor's look, on their way to toYuv
    int64_t frames = 0, encoded = 0, samplesOut = 0;
    bool headerWritten = false;

    // The encoding runs on a thread of its own, so that the machine goes on with the
    // next frames meanwhile. It takes the frames and the sound in the order given. A
    // frame is queued as the encoder takes it, the H.264 picture already enlarged and in
    // YUV: that conversion is the biggest part of the work outside the encoder's own
    // threads, and the machine's thread has the time for it.
    struct Job {
        std::vector<uint8_t> frame; // 4:2:0 planes, or 0RGB words; empty: sound
        std::vector<int16_t> sound;
    };
    static constexpr size_t maxQueued = 16;
    std::thread worker;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Job> jobs;
    std::vector<std::vector<uint8_t>> spare; // frame buffers to use again
    bool stopping = false, abandon = false, failed = false;
    std::string workerError;

    void work();
    bool queue(Job job, std::string* error);
    void stop(bool abandonIt);
    bool encodeFrame(uint8_t* frame, std::string* error);
    bool encodeSound(const int16_t* samples, size_t count, std::string* error);

    ~State() {
        stop(true);
        if (!av) {
            if (fd >= 0) ::close(fd);
            return;
        }
        av->swr_free(&resampler);
        if (fifo) av->av_audio_fifo_free(fifo);
        av->av_frame_free(&picture);
        av->av_frame_free(&sound);
        av->av_packet_free(&packet);
        av->avcodec_free_context(&video);
        av->avcodec_free_context(&audio);
        if (format) av->avformat_free_context(format);
        if (io) {
            av->av_freep(&io->buffer);
            av->avio_context_free(&io);
        }
        if (fd >= 0) ::close(fd);
    }

    std::string averror(int code) const {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av->av_strerror(code, text, sizeof text);
        return text;
    }

    bool fail(const std::string& what, int code, std::string* error) {
        if (error) *error = name + ": " + what + (code ? ": " + averror(code) : "");
        return false;
    }

    // Every packet the encoder has ready, into the container.
    bool drain(AVCodecContext* c, AVStream* st, std::string* error) {
        for (;;) {
            const int r = av->avcodec_receive_packet(c, packet);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
            if (r < 0) return fail("encoding", r, error);
            av->av_packet_rescale_ts(packet, c->time_base, st->time_base);
            packet->stream_index = st->index;
            const int w = av->av_interleaved_write_frame(format, packet);
            if (w < 0) return fail("writing", w, error);
        }
    }

    bool send(AVCodecContext* c, AVStream* st, const AVFrame* f, std::string* error) {
        const int r = av->avcodec_send_frame(c, f);
        if (r < 0) return fail("encoding", r, error);
        return drain(c, st, error);
    }

    bool crt() const { return setup.codec == VideoCodec::H264 && setup.crtLines > 0 && setup.scale >= crtMinScale; }
    bool openVideo(std::string* error);
    bool openAudio(std::string* error);
    bool encodeAudio(bool last, std::string* error);
};

} // namespace host

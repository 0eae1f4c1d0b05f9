#include "host/outputs/video.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "host/outputs/video_state.h"

namespace host {

namespace {

// The container's output: the descriptor, written and (when it can) seeked, as MP4
// and Matroska go back to fill in sizes and indexes at the end.
// FFmpeg 5 passes the bytes as not const.
int writeFd(void* opaque, uint8_t* buf, int size) {
    const int fd = *static_cast<int*>(opaque);
    int done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, buf + done, size_t(size - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return AVERROR(n < 0 ? errno : EIO);
        done += int(n);
    }
    return done;
}

int64_t seekFd(void* opaque, int64_t offset, int whence) {
    const int fd = *static_cast<int*>(opaque);
    if (whence == AVSEEK_SIZE) {
        const off_t here = ::lseek(fd, 0, SEEK_CUR), end = ::lseek(fd, 0, SEEK_END);
        if (here < 0 || end < 0 || ::lseek(fd, here, SEEK_SET) < 0) return AVERROR(errno);
        return end;
    }
    const off_t at = ::lseek(fd, offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
}

} // namespace

bool videoCodecFor(const std::string& path, bool lossless, VideoCodec* codec) {
    std::string e = std::filesystem::path(path).extension().string();
    for (char& c : e) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (e == ".mp4")
        *codec = lossless ? VideoCodec::H264Lossless : VideoCodec::H264;
    else if (e == ".mkv")
        *codec = VideoCodec::Ffv1;
    else
        return false;
    return true;
}

bool VideoWriter::State::openVideo(std::string* error) {
    const bool h264 = setup.codec != VideoCodec::Ffv1;
    const char* encoderName = setup.codec == VideoCodec::H264           ? "libx264"
                              : setup.codec == VideoCodec::H264Lossless ? "libx264rgb"
                                                                        : "ffv1";
    const AVCodec* codec = av->avcodec_find_encoder_by_name(encoderName);
    if (!codec) return fail(std::string("this build of libavcodec has no ") + encoderName + " encoder", 0, error);
    videoStream = av->avformat_new_stream(format, nullptr);
    video = av->avcodec_alloc_context3(codec);
    if (!videoStream || !video) return fail("out of memory", AVERROR(ENOMEM), error);

    const AVRational rate{int(setup.frameRate.num), int(setup.frameRate.den)};
    const AVRational period{rate.den, rate.num};
    video->time_base = period;
    video->framerate = rate;
    video->sample_aspect_ratio = AVRational{1, 1};
    video->thread_count = 0; // as many as the host has
    if (setup.codec == VideoCodec::H264) {
        video->width = width320 * setup.scale;
        video->height = 240 * setup.scale;
        video->pix_fmt = AV_PIX_FMT_YUV420P;
        video->color_primaries = AVCOL_PRI_BT709;
        video->color_trc = AVCOL_TRC_BT709;
        video->colorspace = AVCOL_SPC_BT709;
        video->color_range = AVCOL_RANGE_MPEG;
        // The fastest preset: the picture is flat colour in big pixels, which even it
        // codes well at this quality.
        av->av_opt_set(video->priv_data, "preset", "ultrafast", 0);
        av->av_opt_set(video->priv_data, "tune", "animation", 0);
        av->av_opt_set(video->priv_data, "crf", "18", 0);
    } else {
        // 320 x 200 as the adapter shows it: each pixel 1.2 times taller than wide.
        video->width = width320;
        video->height = height200;
        video->sample_aspect_ratio = AVRational{5, 6};
        video->pix_fmt = AV_PIX_FMT_BGR0; // 0x00RRGGBB words as they lie in memory
        if (h264) {
            av->av_opt_set(video->priv_data, "preset", "ultrafast", 0);
            av->av_opt_set(video->priv_data, "qp", "0", 0);
        } else {
            video->level = 3;
            // Slices are coded side by side on threads; Golomb-Rice coding is twice as
            // fast as the range coder for a file twice as big.
            video->slices = 16;
            video->thread_type = FF_THREAD_SLICE;
            av->av_opt_set(video->priv_data, "coder", "rice", 0);
            av->av_opt_set(video->priv_data, "slicecrc", "1", 0);
        }
    }
    if (format->oformat->flags & AVFMT_GLOBALHEADER) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int r = av->avcodec_open2(video, codec, nullptr);
    if (r < 0) return fail(std::string("opening the ") + encoderName + " encoder", r, error);
    r = av->avcodec_parameters_from_context(videoStream->codecpar, video);
    if (r < 0) return fail("setting up the video stream", r, error);
    videoStream->time_base = period;
    videoStream->avg_frame_rate = rate;
    videoStream->r_frame_rate = rate;
    videoStream->sample_aspect_ratio = video->sample_aspect_ratio;

    picture = av->av_frame_alloc();
    if (!picture) return fail("out of memory", AVERROR(ENOMEM), error);
    picture->format = video->pix_fmt;
    picture->width = video->width;
    picture->height = video->height;
    // With the monitor's look the rows come made (crt.h), 320 wide: only the columns are
    // widened.
    if (setup.codec == VideoCodec::H264)
        toYuv = std::make_unique<YuvEnlarger>(width320, crt() ? video->height : height200, video->width, video->height);
    return true;
}

bool VideoWriter::State::openAudio(std::string* error) {
    const bool mp4 = setup.codec != VideoCodec::Ffv1;
    const AVCodec* codec = av->avcodec_find_encoder(mp4 ? AV_CODEC_ID_AAC : AV_CODEC_ID_FLAC);
    if (!codec)
        return fail(std::string("this build of libavcodec has no ") + (mp4 ? "AAC" : "FLAC") + " encoder", 0, error);
    audioStream = av->avformat_new_stream(format, nullptr);
    audio = av->avcodec_alloc_context3(codec);
    if (!audioStream || !audio) return fail("out of memory", AVERROR(ENOMEM), error);
    audio->sample_rate = trackRate;
    audio->sample_fmt = mp4 ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_S16;
    av->av_channel_layout_default(&audio->ch_layout, 2);
    audio->time_base = AVRational{1, trackRate};
    if (mp4) audio->bit_rate = 192000;
    if (format->oformat->flags & AVFMT_GLOBALHEADER) audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int r = av->avcodec_open2(audio, codec, nullptr);
    if (r < 0) return fail("opening the audio encoder", r, error);
    r = av->avcodec_parameters_from_context(audioStream->codecpar, audio);
    if (r < 0) return fail("setting up the audio stream", r, error);
    audioStream->time_base = audio->time_base;

    // The chip's rate is the master clock over pc::ticksPerSample; as a whole number the
    // resampler takes, it is 49,716 Hz, 2 parts in a million fast: a quarter of a
    // millisecond in two minutes.
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    const int inRate = int((setup.audioRate.num + setup.audioRate.den / 2) / setup.audioRate.den);
    r = av->swr_alloc_set_opts2(&resampler, &audio->ch_layout, audio->sample_fmt, trackRate, &stereo, AV_SAMPLE_FMT_S16,
                                inRate, 0, nullptr);
    if (r < 0 || (r = av->swr_init(resampler)) < 0) return fail("setting up the resampler", r, error);
    fifo = av->av_audio_fifo_alloc(audio->sample_fmt, 2, trackRate);
    sound = av->av_frame_alloc();
    if (!fifo || !sound) return fail("out of memory", AVERROR(ENOMEM), error);
    return true;
}

VideoWriter::VideoWriter() = default;
VideoWriter::~VideoWriter() = default;

bool VideoWriter::isOpen() const { return s_ != nullptr; }
int64_t VideoWriter::frames() const { return s_ ? s_->frames : 0; }
int VideoWriter::width() const { return s_ && s_->video ? s_->video->width : 0; }
int VideoWriter::height() const { return s_ && s_->video ? s_->video->height : 0; }

bool VideoWriter::open(int fd, const std::string& name, const VideoSetup& setup, std::string* error) {
    s_.reset();
    auto s = std::make_unique<State>();
    s->name = name;
    s->setup = setup;
    s->fd = fd;
    s->av = ffmpeg(error);
    if (!s->av) {
        if (error) *error = name + ": " + *error;
        return false;
    }
    const Ffmpeg* av = s->av;
    if (setup.scale < 1 || setup.frameRate.num == 0 || setup.frameRate.num > INT32_MAX ||
        setup.frameRate.den > INT32_MAX)
        return s->fail("unsupported size or frame rate", 0, error);
    av->av_log_set_level(AV_LOG_ERROR);
    const bool mp4 = setup.codec != VideoCodec::Ffv1;
    int r = av->avformat_alloc_output_context2(&s->format, nullptr, mp4 ? "mp4" : "matroska", nullptr);
    if (r < 0 || !s->format) return s->fail("setting up the container", r, error);

    constexpr int bufferSize = 1 << 16;
    auto* buffer = static_cast<uint8_t*>(av->av_malloc(bufferSize));
    if (!buffer) return s->fail("out of memory", AVERROR(ENOMEM), error);
    const bool seekable = ::lseek(fd, 0, SEEK_CUR) >= 0;
    s->io = av->avio_alloc_context(buffer, bufferSize, 1, &s->fd, nullptr, writeFd, seekable ? seekFd : nullptr);
    if (!s->io) {
        av->av_free(buffer);
        return s->fail("out of memory", AVERROR(ENOMEM), error);
    }
    s->io->seekable = seekable ? AVIO_SEEKABLE_NORMAL : 0;
    s->format->pb = s->io;
    // Bit-exact: no random segment identifier and no library version in the file, so
    // that two runs of one setup write the same bytes, as they make the same frames.
    s->format->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_BITEXACT;

    if (!s->openVideo(error) || (setup.audio && !s->openAudio(error))) return false;
    AVDictionary* options = nullptr;
    // A pipe cannot be gone back over: MP4 is then written as fragments.
    if (mp4 && !seekable) av->av_dict_set(&options, "movflags", "frag_keyframe+empty_moov", 0);
    r = av->avformat_write_header(s->format, &options);
    av->av_dict_free(&options);
    if (r < 0) return s->fail("writing the header", r, error);
    s->headerWritten = true;
    s->packet = av->av_packet_alloc();
    if (!s->packet) return s->fail("out of memory", AVERROR(ENOMEM), error);
    s_ = std::move(s);
    return true;
}

bool VideoWriter::close(std::string* error) {
    if (!s_) return true;
    std::unique_ptr<State> s = std::move(s_);
    const Ffmpeg* av = s->av;
    if (!error) return true; // abandoned: the state frees everything
    s->stop(false);
    if (s->failed) {
        *error = s->workerError;
        return false;
    }
    bool ok = true;
    if (s->audio) {
        // What the resampler still holds, then the short last frame.
        const int room = av->swr_get_out_samples(s->resampler, 0);
        if (room > 0) {
            uint8_t** out = nullptr;
            if (av->av_samples_alloc_array_and_samples(&out, nullptr, 2, room, s->audio->sample_fmt, 0) >= 0) {
                const int made = av->swr_convert(s->resampler, out, room, nullptr, 0);
                if (made > 0) av->av_audio_fifo_write(s->fifo, reinterpret_cast<void**>(out), made);
                av->av_freep(&out[0]);
                av->av_freep(&out);
            }
        }
        ok = s->encodeAudio(true, error) && s->send(s->audio, s->audioStream, nullptr, error);
    }
    ok = ok && s->send(s->video, s->videoStream, nullptr, error);
    if (ok) {
        const int r = av->av_write_trailer(s->format);
        if (r < 0) ok = s->fail("finishing the file", r, error);
    }
    if (ok) {
        av->avio_flush(s->io);
        if (s->io->error < 0) ok = s->fail("writing", s->io->error, error);
    }
    if (ok) {
        const int fd = s->fd;
        s->fd = -1;
        if (::close(fd) != 0) {
            if (error) *error = s->name + ": " + std::strerror(errno);
            ok = false;
        }
    }
    return ok;
}

} // namespace host

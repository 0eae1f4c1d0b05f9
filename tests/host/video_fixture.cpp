#include "video_fixture.h"

#include <sstream>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include "host/outputs/hash.h"
#include "host_fixture.h"

namespace host_test {

Decoded decode(const std::string& path, bool keepFrames) {
    Decoded d;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        d.error = "cannot open " + path;
        return d;
    }
    avformat_find_stream_info(format, nullptr);
    const int v = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int a = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    auto facts = [&](int index) {
        const AVStream* st = format->streams[index];
        StreamFacts f;
        f.codec = avcodec_get_name(st->codecpar->codec_id);
        f.width = st->codecpar->width;
        f.height = st->codecpar->height;
        f.rate = st->avg_frame_rate;
        f.timeBase = st->time_base;
        f.seconds = st->duration > 0 ? double(st->duration) * av_q2d(st->time_base) : 0;
        return f;
    };
    if (v < 0) {
        d.error = "no video stream";
        avformat_close_input(&format);
        return d;
    }
    d.video = facts(v);
    if (a >= 0) {
        d.hasAudio = true;
        d.audio = facts(a);
        // A Matroska track has no duration of its own: the last packet's end is it.
        d.audio.seconds = 0;
    }
    const AVCodecParameters* par = format->streams[v]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(c, par);
    avcodec_open2(c, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* toRgb = nullptr;
    std::vector<uint32_t> rgb;
    auto take = [&]() {
        while (avcodec_receive_frame(c, frame) == 0) {
            rgb.assign(size_t(frame->width) * size_t(frame->height), 0);
            toRgb = sws_getCachedContext(toRgb, frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                         frame->height, AV_PIX_FMT_BGR0, SWS_POINT, nullptr, nullptr, nullptr);
            uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(rgb.data())};
            const int strides[1] = {frame->width * 4};
            sws_scale(toRgb, frame->data, frame->linesize, 0, frame->height, planes, strides);
            for (uint32_t& p : rgb) p &= 0x00FFFFFF;
            d.pts.push_back(frame->best_effort_timestamp);
            d.hashLines.push_back(
                host::frameHashLine(d.hashLines.size(), host::frameHash(rgb.data(), int(rgb.size()))));
            if (keepFrames) d.frames.push_back(rgb);
        }
    };
    int64_t audioEnd = 0;
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == v) {
            avcodec_send_packet(c, packet);
            take();
        } else if (packet->stream_index == a) {
            audioEnd = std::max(audioEnd, packet->pts + packet->duration);
        }
        av_packet_unref(packet);
    }
    avcodec_send_packet(c, nullptr);
    take();
    if (a >= 0) d.audio.seconds = double(audioEnd) * av_q2d(format->streams[a]->time_base);
    sws_freeContext(toRgb);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&c);
    avformat_close_input(&format);
    return d;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The demo for a number of frames, recording (unless record is empty), with more of the
// command line.
host::RunSetup demoSetup(int64_t frames, const std::string& record, std::vector<std::string> more) {
    std::vector<std::string> args = {"--frames", std::to_string(frames)};
    if (!record.empty()) args.insert(args.end(), {"--record", record});
    args.insert(args.end(), more.begin(), more.end());
    return setupOf(args, theDemo());
}

// Every displayed frame's picture, as the window would be handed it.
std::unique_ptr<host::Tap> pictures(std::vector<std::vector<uint32_t>>& shown) {
    auto tap = std::make_unique<host::Tap>();
    tap->picture = true;
    tap->onFrame = [&shown](const host::Displayed& d) {
        shown.emplace_back(d.picture.rgb(), d.picture.rgb() + 320 * 200);
    };
    return tap;
}

} // namespace host_test

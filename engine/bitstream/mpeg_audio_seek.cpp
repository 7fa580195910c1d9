#include "engine/bitstream/mpeg_audio_seek.h"

#include <algorithm>
#include <cstring>

#include "engine/input/av_ptr.h"

extern "C" {
#include <libavutil/intreadwrite.h>
}

namespace tonvale {
bool begins_with_free_format_mpeg_audio(const std::uint8_t* data, std::size_t size) {
    std::size_t at = 0;
    if (size >= 10 && std::memcmp(data, "ID3", 3) == 0)
        at = 10 + ((data[6] & 0x7Fu) << 21 | (data[7] & 0x7Fu) << 14 | (data[8] & 0x7Fu) << 7 |
                   (data[9] & 0x7Fu));
    const auto free_format = [&](std::size_t i) {
        if (i + 4 > size) return false;
        const std::uint32_t h = AV_RB32(data + i);
        return (h & 0xFFE00000u) == 0xFFE00000u && (h >> 19 & 3) != 1 && (h >> 17 & 3) != 0 &&
               (h >> 12 & 15) == 0 && (h >> 10 & 3) != 3;
    };
    if (!free_format(at)) return false;
    // Same version, layer, rate and channel mode further on.
    const std::uint32_t shape = AV_RB32(data + at) & 0xFFFE0CC0u;
    for (std::size_t i = at + 4; i + 4 <= size; ++i)
        if (free_format(i) && (AV_RB32(data + i) & 0xFFFE0CC0u) == shape) return true;
    return false;
}

namespace {

// kbit/s by [MPEG-1 ? 0 : 1][layer - 1][index]; index 0 (free format) and 15
// (reserved) are not here.
constexpr int kBitrates[2][3][15] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
};
constexpr int kMpeg1Rates[3] = {44100, 48000, 32000};

// Sync, version, layer and sample rate: what stays the same from frame to
// frame of one stream.
constexpr std::uint32_t kSameStreamMask = 0xFFFE0C00u;

// How many of FFmpeg's first entries are checked against the headers before
// any walk, and how many packets may be read to get them (attached pictures
// come first).
constexpr int kEntriesToCheck = 4;
constexpr int kPacketsToCheck = 16;

bool read_header(AVIOContext* pb, std::int64_t pos, std::uint32_t& header) {
    if (avio_seek(pb, pos, SEEK_SET) != pos) return false;
    unsigned char b[4];
    if (avio_read(pb, b, 4) != 4) return false;
    header = static_cast<std::uint32_t>(b[0]) << 24 | static_cast<std::uint32_t>(b[1]) << 16 |
             static_cast<std::uint32_t>(b[2]) << 8 | b[3];
    return true;
}

// A frame of the stream: where it starts, when it plays, its size.
struct WalkPoint {
    std::int64_t pos = 0;
    std::int64_t ts = 0;
    int bytes = 0;
};

struct FrameWalk {
    AVIOContext* pb;
    AVStream* st;
    std::int64_t file_size;
    std::uint32_t stream_kind;
    std::int64_t duration;  // of every frame, in the stream's time base

    // Whether a whole frame of this stream starts at p.pos; fills p.bytes.
    bool frame_at(WalkPoint& p) const;
    // Steps frame by frame from the frame at p to the one holding `target`,
    // checking that every index entry from `next_entry` on that it passes
    // lies on a frame it steps on. False on anything but an unbroken run of
    // frames of this stream.
    bool to(WalkPoint& p, std::int64_t target, int next_entry) const;
};

}  // namespace

bool parse_mpeg_audio_header(std::uint32_t h, MpegAudioFrame& out) {
    if ((h & 0xFFE00000u) != 0xFFE00000u) return false;
    const int version = static_cast<int>(h >> 19 & 3);  // 0 MPEG-2.5, 2 MPEG-2, 3 MPEG-1
    const int layer = 4 - static_cast<int>(h >> 17 & 3);
    const int bitrate_index = static_cast<int>(h >> 12 & 15);
    const int rate_index = static_cast<int>(h >> 10 & 3);
    const int padding = static_cast<int>(h >> 9 & 1);
    if (version == 1 || layer == 4 || bitrate_index == 0 || bitrate_index == 15 || rate_index == 3)
        return false;
    const bool mpeg1 = version == 3;
    const int rate = kMpeg1Rates[rate_index] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    const int bitrate = kBitrates[mpeg1 ? 0 : 1][layer - 1][bitrate_index] * 1000;
    MpegAudioFrame f;
    f.sample_rate = rate;
    f.bit_rate = bitrate;
    if (layer == 1) {
        f.samples = 384;
        f.bytes = (12 * bitrate / rate + padding) * 4;
    } else if (layer == 2 || mpeg1) {
        f.samples = 1152;
        f.bytes = 144 * bitrate / rate + padding;
    } else {
        f.samples = 576;
        f.bytes = 72 * bitrate / rate + padding;
    }
    out = f;
    return true;
}

namespace {

bool FrameWalk::frame_at(WalkPoint& p) const {
    std::uint32_t header = 0;
    MpegAudioFrame frame;
    if (!read_header(pb, p.pos, header) || (header & kSameStreamMask) != stream_kind ||
        !parse_mpeg_audio_header(header, frame) || p.pos + frame.bytes > file_size)
        return false;
    p.bytes = frame.bytes;
    return true;
}

bool FrameWalk::to(WalkPoint& p, std::int64_t target, int next_entry) const {
    const int entries = avformat_index_get_entries_count(st);
    for (;;) {
        if (!frame_at(p)) return false;
        for (; next_entry < entries; ++next_entry) {
            const AVIndexEntry* e = avformat_index_get_entry(st, next_entry);
            if (!e || e->timestamp > p.ts) break;
            if (e->timestamp != p.ts || e->pos != p.pos) return false;  // not on this run
        }
        if (target < p.ts + duration) return true;
        p.pos += p.bytes;
        p.ts += duration;
    }
}

}  // namespace

bool index_mpeg_audio_seek(AVFormatContext* ctx, std::int64_t target_us) {
    if (!ctx || !ctx->iformat || !ctx->pb || std::strcmp(ctx->iformat->name, "mp3") != 0)
        return false;
    // The stream and the time av_seek_frame(ctx, -1, ...) will use.
    const int stream_index = av_find_default_stream_index(ctx);
    if (stream_index < 0) return false;
    AVStream* st = ctx->streams[stream_index];
    const AVCodecID codec = st->codecpar->codec_id;
    if (codec != AV_CODEC_ID_MP3 && codec != AV_CODEC_ID_MP2 && codec != AV_CODEC_ID_MP1)
        return false;
    if (st->time_base.num <= 0 || st->time_base.den <= 0) return false;
    const std::int64_t target =
        av_rescale(target_us, st->time_base.den, AV_TIME_BASE * std::int64_t{st->time_base.num});

    // FFmpeg indexes each packet it reads: read the first few, so the walk
    // starts from FFmpeg's own idea of where the first frame lies and when it
    // plays, and can check the next ones against it.
    PacketPtr pkt(av_packet_alloc());
    if (!pkt) return false;
    for (int read = 0;
         read < kPacketsToCheck && avformat_index_get_entries_count(st) < kEntriesToCheck; ++read) {
        if (av_read_frame(ctx, pkt.get()) < 0) break;
        av_packet_unref(pkt.get());
    }
    const int entries = avformat_index_get_entries_count(st);
    if (entries <= 0) return false;
    const AVIndexEntry* first = avformat_index_get_entry(st, 0);
    if (!first) return false;

    FrameWalk walk{ctx->pb, st, avio_size(ctx->pb), 0, 0};
    if (walk.file_size <= 0) return false;
    std::uint32_t header = 0;
    MpegAudioFrame frame;
    if (!read_header(walk.pb, first->pos, header) || !parse_mpeg_audio_header(header, frame))
        return false;
    walk.stream_kind = header & kSameStreamMask;
    // Every frame lasts the same; FFmpeg counts time in whole ticks of the
    // stream's time base, so the walk must too.
    const std::int64_t ticks = std::int64_t{frame.samples} * st->time_base.den;
    const std::int64_t per = std::int64_t{frame.sample_rate} * st->time_base.num;
    if (ticks % per != 0) return false;
    walk.duration = ticks / per;

    // FFmpeg's first entries must be a run of frames as the headers tell it.
    const int checked = std::min(entries, kEntriesToCheck) - 1;
    const AVIndexEntry* last_checked = avformat_index_get_entry(st, checked);
    WalkPoint point{first->pos, first->timestamp, 0};
    if (!last_checked || !walk.to(point, last_checked->timestamp, 1) ||
        point.pos != last_checked->pos)
        return false;

    // The entry FFmpeg's seek would take. Entries lie where FFmpeg read or
    // where an earlier walk went, with gaps between: when the one found is
    // not the frame holding the target, walk on from it.
    const int found = av_index_search_timestamp(st, target, AVSEEK_FLAG_BACKWARD);
    const AVIndexEntry* from = found >= 0 ? avformat_index_get_entry(st, found) : nullptr;
    if (!from || (from->timestamp - first->timestamp) % walk.duration != 0) return false;
    if (target < from->timestamp + walk.duration) return false;  // FFmpeg goes straight there
    point = {from->pos, from->timestamp, 0};
    if (!walk.to(point, target, found + 1)) return false;
    if (av_add_index_entry(st, point.pos, point.ts, 0, 0, AVINDEX_KEYFRAME) < 0) return false;
    // The next frame too, so the seek finds its entry is not the last one and
    // need not read on from it.
    WalkPoint next{point.pos + point.bytes, point.ts + walk.duration, 0};
    if (walk.frame_at(next)) av_add_index_entry(st, next.pos, next.ts, 0, 0, AVINDEX_KEYFRAME);
    return true;
}

}  // namespace tonvale

#include "engine/join/mp3_seam.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/intreadwrite.h>
}

#include "engine/bitstream/mpeg_audio_seek.h"
#include "engine/cut/mp3_edges.h"
#include "engine/input/av_input.h"
#include "engine/input/av_ptr.h"

namespace tonvale {
namespace {

// How far from the seam the made frames begin and end, at least, in
// samples: a granule's transform overlap (576) and the synthesis filter's
// reach (512) on either side of it, so that the seam itself lies wholly
// inside frames of one encoder.
constexpr int kSeamMargin = 1152;
// Frames the encoder runs before the first one kept, beyond its delay.
constexpr int kSettleFrames = 1;
// Audio fed to the encoder after the last frame kept, in samples: more than
// its look-ahead reads, so that the end of the audio fed (which it takes for
// an attack) never shortens the windows of the frames kept.
constexpr int kLookAheadSamples = 4 * 1152;
// Widenings of the made stretch tried when its edge frames' windows do not
// fit the copied frames beside them.
constexpr int kMaxWidenings = 3;

bool is_mpeg1(std::uint32_t h) { return (h >> 19 & 3) == 3; }
bool is_mono(std::uint32_t h) { return (h >> 6 & 3) == 3; }
bool has_crc(std::uint32_t h) { return !(h >> 16 & 1); }
int side_info_bytes(std::uint32_t h) {
    return is_mpeg1(h) ? (is_mono(h) ? 17 : 32) : (is_mono(h) ? 9 : 17);
}
int max_reach(std::uint32_t h) { return is_mpeg1(h) ? 511 : 255; }

// What a layer III frame's side information says, as far as a seam needs it.
struct SideInfo {
    int main_data_begin = 0;
    int main_data_bits = 0;  // part2_3_length over every granule and channel
    // Window of each channel's first and last granule: whether its first
    // (last) half is a long block's.
    bool first_half_long[2] = {true, true};
    bool last_half_long[2] = {true, true};
};

// Reads the side information of the layer III frame `frame` (`size` bytes).
bool read_side_info(const std::uint8_t* frame, std::size_t size, SideInfo& out) {
    if (size < 4) return false;
    const std::uint32_t h = AV_RB32(frame);
    const int crc = has_crc(h) ? 2 : 0;
    const int side = side_info_bytes(h);
    if (size < static_cast<std::size_t>(4 + crc + side)) return false;
    SeamBitReader r(frame + 4 + crc, static_cast<std::size_t>(side));
    const bool mpeg1 = is_mpeg1(h);
    const int channels = is_mono(h) ? 1 : 2;
    const int granules = mpeg1 ? 2 : 1;
    out = SideInfo{};
    out.main_data_begin = static_cast<int>(r.get(mpeg1 ? 9 : 8));
    r.get(mpeg1 ? (channels == 1 ? 5 : 3) : (channels == 1 ? 1 : 2));  // private bits
    if (mpeg1) r.get(4 * channels);                                    // scfsi
    for (int gr = 0; gr < granules; ++gr) {
        for (int ch = 0; ch < channels; ++ch) {
            out.main_data_bits += static_cast<int>(r.get(12));
            r.get(9 + 8);          // big_values, global_gain
            r.get(mpeg1 ? 4 : 9);  // scalefac_compress
            int block_type = 0;
            if (r.get(1)) {  // window switching
                block_type = static_cast<int>(r.get(2));
                r.get(1 + 10 + 9);  // mixed block, table_select, subblock_gain
            } else {
                r.get(15 + 4 + 3);  // table_select, region counts
            }
            r.get(mpeg1 ? 3 : 2);  // preflag, scalefac_scale, count1table_select
            // Types: 0 long, 1 start (long, then short), 2 short, 3 stop.
            if (gr == 0) out.first_half_long[ch] = block_type == 0 || block_type == 1;
            if (gr == granules - 1) out.last_half_long[ch] = block_type == 0 || block_type == 3;
        }
    }
    if (channels == 1) {
        out.first_half_long[1] = out.first_half_long[0];
        out.last_half_long[1] = out.last_half_long[0];
    }
    return true;
}

void write_main_data_begin(std::uint8_t* frame, int value) {
    const std::uint32_t h = AV_RB32(frame);
    std::uint8_t* side = frame + 4 + (has_crc(h) ? 2 : 0);
    if (is_mpeg1(h)) {
        side[0] = static_cast<std::uint8_t>(value >> 1);
        side[1] = static_cast<std::uint8_t>((side[1] & 0x7F) | (value & 1) << 7);
    } else {
        side[0] = static_cast<std::uint8_t>(value);
    }
}

// One frame of a file, as read.
struct RawFrame : CodedUnit {  // `at`: its first raw sample
    std::int64_t area_at = 0;  // where its main data area begins in the frames read
    int area = 0;
    int reach = 0;  // main_data_begin
};

struct OpenedMp3 {
    InputFormatPtr ctx;
    int audio = -1;
    AVRational time_base{1, 1};
    int sample_rate = 0;
    int frame_samples = 0;
};

// Opens an MP3 file (with `any_layer`, any MPEG audio file).
int open_mp3(const std::string& path, OpenedMp3& f, const InterruptSource* interrupt,
             bool any_layer = false) {
    int ret = open_input_file(path, f.ctx, interrupt);
    if (ret < 0) return ret;
    ret = read_stream_info(f.ctx.get());
    if (ret < 0) return ret;
    f.audio = av_find_best_stream(f.ctx.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (f.audio < 0) return f.audio;
    const AVStream* st = f.ctx->streams[f.audio];
    const AVCodecID codec = st->codecpar->codec_id;
    const bool mpeg = codec == AV_CODEC_ID_MP3 ||
                      (any_layer && (codec == AV_CODEC_ID_MP2 || codec == AV_CODEC_ID_MP1));
    if (!mpeg || st->codecpar->sample_rate <= 0) return AVERROR_INVALIDDATA;
    f.time_base = st->time_base;
    f.sample_rate = st->codecpar->sample_rate;
    f.frame_samples = f.sample_rate >= 32000 ? 1152 : 576;
    for (unsigned s = 0; s < f.ctx->nb_streams; ++s)
        if (static_cast<int>(s) != f.audio) f.ctx->streams[s]->discard = AVDISCARD_ALL;
    return 0;
}

// Reads the frames of `f` from the one holding raw sample `from` (or the
// nearest seek point before it) until one starts at or after `until` and,
// when `bytes_after` is set, its main data area lies at least 511 bytes past
// that of the frame starting at `bytes_after`. Every frame must be layer III
// of the first one's shape.
bool read_frames(OpenedMp3& f, std::int64_t from, std::int64_t until, std::int64_t bytes_after,
                 std::vector<RawFrame>& out, std::string& why) {
    const AVRational samples_tb{1, f.sample_rate};
    const std::int64_t target_us =
        av_rescale_q(std::max<std::int64_t>(from, 0), samples_tb, AVRational{1, 1000000});
    if (target_us > 0) index_mpeg_audio_seek(f.ctx.get(), target_us);
    if (!seek_for_seam(f.ctx.get(), target_us, why)) return false;
    PacketPtr pkt(av_packet_alloc());
    if (!pkt) return false;
    std::uint32_t shape = 0;
    std::int64_t area_next = 0;
    std::int64_t mark_area = -1;
    const char* no_time = "a frame has no time";
    for (;;) {
        RawFrame r;
        const int got = read_seam_packet(f.ctx.get(), f.audio, f.time_base, f.sample_rate,
                                         pkt.get(), r.at, no_time, why);
        if (got == 0) break;
        if (got < 0) return false;
        if (pkt->size < 4) {
            why = no_time;
            return false;
        }
        const std::uint32_t h = AV_RB32(pkt->data);
        MpegAudioFrame header;
        if (!parse_mpeg_audio_header(h, header) || (h >> 17 & 3) != 1 ||
            (shape && (h & 0xFFFE0C00u) != (shape & 0xFFFE0C00u)) ||
            (shape && is_mono(h) != is_mono(shape)) || header.samples != f.frame_samples) {
            why = "frames near it are not MP3 frames of one kind";
            return false;
        }
        shape = h;
        SideInfo side;
        if (!read_side_info(pkt->data, static_cast<std::size_t>(pkt->size), side)) {
            why = "a frame near it is cut short";
            return false;
        }
        r.bytes.assign(pkt->data, pkt->data + pkt->size);
        r.area = pkt->size - 4 - (has_crc(h) ? 2 : 0) - side_info_bytes(h);
        r.area_at = area_next;
        r.reach = side.main_data_begin;
        area_next += r.area;
        av_packet_unref(pkt.get());
        const bool done_time = r.at >= until;
        if (bytes_after >= 0 && r.at == bytes_after) mark_area = r.area_at;
        const bool done_bytes = bytes_after < 0 || (mark_area >= 0 && r.area_at >= mark_area + 512);
        out.push_back(std::move(r));
        if (done_time && done_bytes) break;
    }
    if (out.empty()) {
        why = "no frame was read there";
        return false;
    }
    return true;
}

// Decodes `frames` (in order, from a fresh decoder) and keeps the raw
// samples [from, to) of every channel; false when any of them is missing.
bool decode_frames(const OpenedMp3& f, const std::vector<RawFrame>& frames, std::int64_t from,
                   std::int64_t to, SeamPlanes& out, int& channels, std::string& why) {
    SeamDecodeRules rules;
    rules.not_opened = "the MP3 decoder could not be opened";
    rules.not_decoded = "the frames around it could not be decoded";
    rules.wrong_kind = rules.not_decoded;
    rules.unit_duration = f.frame_samples;
    // A frame whose reservoir lies before the first one read fails: it is
    // only there to settle the decoder.
    rules.send_errors_fail = false;
    return decode_seam_units(f.ctx->streams[f.audio], f.sample_rate, frames, from, to, from, to,
                             rules, out, channels, why);
}

// The encoder's frames for `feed` (planar, `channels` channels), in order.
bool encode(const SeamPlanes& feed, int channels, int sample_rate, std::int64_t bit_rate,
            int& delay, std::vector<std::vector<std::uint8_t>>& out, std::string& why) {
    // The reservoir off: every frame's main data in the frame itself.
    const SeamEncoderSettings settings{.name = "libmp3lame",
                                       .missing = "this FFmpeg has no MP3 encoder",
                                       .sample_rate = sample_rate,
                                       .channels = channels,
                                       .bit_rate = bit_rate,
                                       .option = "reservoir",
                                       .option_value = "0",
                                       .not_opened = "the MP3 encoder could not be opened"};
    const CodecContextPtr enc = open_seam_encoder(settings, why);
    if (!enc) return false;
    delay = enc->initial_padding;
    return encode_seam_feed(enc.get(), feed, out, why);
}

// The bit-rate index of a layer III header of this version for at least
// `bit_rate` bits per second (the highest when none is that high).
std::uint32_t index_for(std::uint32_t ref, std::int64_t bit_rate) {
    for (std::uint32_t i = 1; i < 15; ++i) {
        MpegAudioFrame h;
        if (parse_mpeg_audio_header((ref & ~0xF000u) | i << 12, h) && h.bit_rate >= bit_rate)
            return i;
    }
    return 14;
}

// Packs the made frames' main data as early as the reservoir lets it go,
// raising the last frames' bit rates until `tail` (the bytes the copied
// frames after them reach back to) fits after it; writes the frames.
bool pack(std::vector<std::vector<std::uint8_t>>& frames, const std::vector<std::uint8_t>& tail,
          std::string& why) {
    const std::size_t k = frames.size();
    std::vector<std::uint32_t> headers(k);
    std::vector<std::vector<std::uint8_t>> data(k);
    for (std::size_t j = 0; j < k; ++j) {
        const std::vector<std::uint8_t>& f = frames[j];
        SideInfo side;
        if (!read_side_info(f.data(), f.size(), side) || side.main_data_begin != 0 ||
            has_crc(AV_RB32(f.data()))) {
            why = "the encoder's frames are not of the kind expected";
            return false;
        }
        headers[j] = AV_RB32(f.data());
        const std::size_t at = 4 + static_cast<std::size_t>(side_info_bytes(headers[j]));
        const auto bytes = static_cast<std::size_t>((side.main_data_bits + 7) / 8);
        if (at + bytes > f.size()) return false;
        data[j].assign(f.begin() + static_cast<std::ptrdiff_t>(at),
                       f.begin() + static_cast<std::ptrdiff_t>(at + bytes));
    }
    const int side = side_info_bytes(headers[0]);
    const int reach = max_reach(headers[0]);
    std::vector<std::int64_t> place(k);
    std::int64_t total = 0;
    for (std::size_t raised = 0;; ++raised) {
        std::int64_t pos = 0;
        std::int64_t area_at = 0;
        for (std::size_t j = 0; j < k; ++j) {
            MpegAudioFrame h;
            if (!parse_mpeg_audio_header(headers[j], h)) return false;
            place[j] = std::max({pos, area_at - reach, std::int64_t{0}});
            pos = place[j] + static_cast<std::int64_t>(data[j].size());
            area_at += h.bytes - 4 - side;
        }
        total = area_at;
        if (total - pos >= static_cast<std::int64_t>(tail.size())) break;
        // More room: the last frame below the highest bit rate goes up to it.
        std::size_t j = k;
        while (j > 0 && (headers[j - 1] >> 12 & 15) == 14) --j;
        if (j == 0 || raised > k) {
            why = "the bytes the frames after it lean on do not fit in the frames made anew";
            return false;
        }
        headers[j - 1] = (headers[j - 1] & ~0xF000u) | 14u << 12;
    }
    // The main data of the made frames, as one run, then cut into their areas.
    std::vector<std::uint8_t> main(static_cast<std::size_t>(total), 0);
    for (std::size_t j = 0; j < k; ++j)
        std::copy(data[j].begin(), data[j].end(), main.begin() + place[j]);
    std::copy(tail.begin(), tail.end(), main.end() - static_cast<std::ptrdiff_t>(tail.size()));
    std::int64_t area_at = 0;
    for (std::size_t j = 0; j < k; ++j) {
        MpegAudioFrame h;
        parse_mpeg_audio_header(headers[j], h);
        std::vector<std::uint8_t> f(static_cast<std::size_t>(h.bytes), 0);
        AV_WB32(f.data(), headers[j]);
        std::copy(frames[j].begin() + 4, frames[j].begin() + 4 + side, f.begin() + 4);
        write_main_data_begin(f.data(), static_cast<int>(area_at - place[j]));
        const int area = h.bytes - 4 - side;
        std::copy(main.begin() + area_at, main.begin() + area_at + area, f.begin() + 4 + side);
        area_at += area;
        frames[j] = std::move(f);
    }
    return true;
}

// The bytes of main data, before the area of the frame starting at raw
// sample `resume`, that it and the frames after it reach back to.
bool reached_bytes(const std::vector<RawFrame>& frames, std::int64_t resume,
                   std::vector<std::uint8_t>& out, std::string& why) {
    const auto q = std::find_if(frames.begin(), frames.end(),
                                [&](const RawFrame& r) { return r.at == resume; });
    if (q == frames.end()) return false;
    std::int64_t earliest = q->area_at;
    for (auto j = q; j != frames.end() && j->area_at < q->area_at + 512; ++j)
        earliest = std::min(earliest, j->area_at - j->reach);
    if (earliest < frames.front().area_at) {
        why = "the frames after it lean on bytes that could not be read";
        return false;
    }
    out.clear();
    for (auto j = frames.begin(); j != q; ++j) {
        const std::int64_t lo = std::max(earliest, j->area_at);
        const std::int64_t hi = j->area_at + j->area;
        if (lo >= hi) continue;
        const std::uint8_t* area = j->bytes.data() + j->bytes.size() - j->area;
        out.insert(out.end(), area + (lo - j->area_at), area + (hi - j->area_at));
    }
    return true;
}

// Whether two frames side by side overlap in the decoder as one encoder's
// would: the window halves that meet are of one kind (both long, both short).
bool windows_meet(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after) {
    SideInfo a;
    SideInfo b;
    if (!read_side_info(before.data(), before.size(), a) ||
        !read_side_info(after.data(), after.size(), b))
        return false;
    return a.last_half_long[0] == b.first_half_long[0] &&
           a.last_half_long[1] == b.first_half_long[1];
}

// The raw sample after the last one a gapless reader keeps of `f`: where the
// first frame FFmpeg trims at the end (its padding) stops being heard, else
// the last frame's end. `container_end`: the end the container states
// (delay and padding included), or -1. Returns -1 with `why` on failure.
std::int64_t decoded_end(OpenedMp3& f, std::int64_t container_end, std::string& why) {
    const int n = f.frame_samples;
    const std::int64_t from = container_end > 0 ? container_end - 8 * 4096 - 2 * n : 0;
    const std::int64_t target_us = av_rescale_q(
        std::max<std::int64_t>(from, 0), AVRational{1, f.sample_rate}, AVRational{1, 1000000});
    if (target_us > 0) index_mpeg_audio_seek(f.ctx.get(), target_us);
    if (seek_at_or_before(f.ctx.get(), target_us) < 0) {
        why = "the end of the stretch before it could not be found";
        return -1;
    }
    PacketPtr pkt(av_packet_alloc());
    if (!pkt) return -1;
    std::int64_t end = -1;
    std::int64_t trimmed_end = -1;
    for (;;) {
        const int ret = read_input_frame(f.ctx.get(), pkt.get());
        if (ret == AVERROR_EOF) break;
        if (ret < 0) {
            why = "reading the file failed";
            return -1;
        }
        if (pkt->stream_index == f.audio && pkt->pts != AV_NOPTS_VALUE) {
            const std::int64_t at =
                av_rescale_q(pkt->pts, f.time_base, AVRational{1, f.sample_rate});
            end = at + n;
            std::size_t size = 0;
            const std::uint8_t* skip =
                av_packet_get_side_data(pkt.get(), AV_PKT_DATA_SKIP_SAMPLES, &size);
            if (skip && size >= 8 && AV_RL32(skip + 4) > 0 && trimmed_end < 0)
                trimmed_end = at + n - static_cast<std::int64_t>(AV_RL32(skip + 4));
        }
        av_packet_unref(pkt.get());
    }
    if (end < 0) why = "the end of the stretch before it could not be found";
    return trimmed_end >= 0 ? trimmed_end : end;
}

}  // namespace

bool read_mp3_raw_time_line(const std::string& path, Mp3RawTimeLine& out,
                            const InterruptSource* interrupt) {
    OpenedMp3 f;
    if (open_mp3(path, f, interrupt, true) < 0) return false;
    out.sample_rate = f.sample_rate;
    out.offset_s = f.ctx->start_time == AV_NOPTS_VALUE ? 0.0 : f.ctx->start_time / 1e6;
    out.offset = std::llround(out.offset_s * f.sample_rate);
    out.duration_s = f.ctx->duration > 0 ? f.ctx->duration / 1e6 : 0.0;
    out.end = out.offset + std::llround(out.duration_s * f.sample_rate);
    return true;
}

std::optional<Mp3Seam> make_mp3_seam(const Mp3SeamSides& sides, std::string& why,
                                     const InterruptSource* interrupt) {
    // Two stretches of one file share its context: the frames the first
    // seek walked over stay in its index for the second.
    OpenedMp3 left;
    OpenedMp3 other;
    const bool one_file = sides.left_path == sides.right_path;
    if (open_mp3(sides.left_path, left, interrupt) < 0 ||
        (!one_file && open_mp3(sides.right_path, other, interrupt) < 0)) {
        why = "a file could not be read again";
        return std::nullopt;
    }
    OpenedMp3& right = one_file ? left : other;
    if (left.sample_rate != right.sample_rate) return std::nullopt;
    const int n = left.frame_samples;
    const std::int64_t lead = Mp3Edges::lead_in_samples(left.ctx->streams[left.audio]->codecpar);
    // The container's end of the left file lies after its decoded end by
    // the delay and padding a gapless reader drops (at most 2 x 4095 + 529
    // samples); near it, the decoded end is read from its last frames.
    const std::int64_t container_end =
        left.ctx->duration > 0
            ? std::llround((std::max<std::int64_t>(left.ctx->start_time, 0) / 1e6 +
                            left.ctx->duration / 1e6) *
                           left.sample_rate)
            : -1;
    std::int64_t left_file_end = -1;
    if (sides.left_end < 0 || container_end < 0 ||
        sides.left_end + n > container_end - 2 * 4095 - 529) {
        left_file_end = decoded_end(left, container_end, why);
        if (left_file_end < 0) return std::nullopt;
    }
    const std::int64_t b = sides.left_end < 0 ? left_file_end : sides.left_end;
    // The seam moves so that what lies between the copied frames is whole
    // frames: the left row keeps `moved` samples more (or fewer), or, where
    // its file ends, the right row `earlier` samples before its start.
    const std::int64_t right_file_start =
        right.ctx->start_time > 0 ? std::llround(right.ctx->start_time / 1e6 * right.sample_rate)
                                  : 0;
    const SeamMove move = seam_move(b, sides.right_start, 0, n, left_file_end, right_file_start);
    const std::int64_t seam = move.seam;
    const std::int64_t a = move.right_from;

    for (int widen_left = 0, widen_right = 0;
         widen_left <= kMaxWidenings && widen_right <= kMaxWidenings;) {
        const std::int64_t p = floor_div(seam - kSeamMargin, n) - widen_left;
        const std::int64_t q = floor_div(a + kSeamMargin + n - 1, n) + widen_right;
        Mp3Seam out;
        out.left_stop = p * n;
        out.right_resume = q * n;
        out.moved = move.moved;
        out.earlier = move.earlier;
        out.left_end = b;
        out.frame_samples = n;
        if (out.left_stop < sides.left_first + n || p < 1) {
            why = "the stretch before it is too short";
            return std::nullopt;
        }
        if (out.right_resume + n > sides.right_end) {
            why = "the stretch after it is too short";
            return std::nullopt;
        }
        const std::int64_t made = (seam - out.left_stop) + (out.right_resume - a);
        if (made % n != 0) return std::nullopt;
        const auto count = static_cast<std::size_t>(made / n);

        // The encoder's input: from its delay and the settling frames before
        // the first sample of the made frames, to its look-ahead after them.
        const int delay = 1105;  // checked against the encoder's own below
        const int settle = (delay + n - 1) / n + kSettleFrames;
        const std::int64_t feed_from =
            out.left_stop + delay - static_cast<std::int64_t>(settle) * n;
        const std::int64_t feed_to = out.right_resume + kLookAheadSamples;

        std::vector<RawFrame> lf;
        std::vector<RawFrame> rf;
        if (!read_frames(left, feed_from - lead, seam, -1, lf, why) ||
            !read_frames(right, a - lead, feed_to, out.right_resume, rf, why))
            return std::nullopt;
        int channels = 0;
        int right_channels = 0;
        SeamPlanes ls;
        SeamPlanes rs;
        if (!decode_frames(left, lf, feed_from, seam, ls, channels, why)) return std::nullopt;
        // The right file may end before the look-ahead: feed what there is.
        std::int64_t right_to = feed_to;
        if (!rf.empty()) right_to = std::min(right_to, rf.back().at + n);
        if (right_to < out.right_resume) return std::nullopt;
        if (!decode_frames(right, rf, a, right_to, rs, right_channels, why)) return std::nullopt;
        if (right_channels != channels) return std::nullopt;
        const SeamPlanes feed = join_seam_planes(std::move(ls), rs);

        // The copied frames beside the made ones.
        const RawFrame* before = seam_unit_at(lf, out.left_stop - n);
        const RawFrame* after = seam_unit_at(rf, out.right_resume);
        std::vector<std::uint8_t> tail;
        if (!before || !after || !reached_bytes(rf, out.right_resume, tail, why)) {
            if (why.empty()) why = "the frames beside it could not be read";
            return std::nullopt;
        }
        // The highest bit rate whose frames leave room for the bytes the
        // copied frames after them lean on (the reservoir off costs
        // quality), down to the input's own.
        const std::uint32_t ref = AV_RB32(lf.back().bytes.data());
        const std::uint32_t lowest =
            index_for(ref, left.ctx->streams[left.audio]->codecpar->bit_rate);
        bool left_fits = true;
        bool right_fits = true;
        for (std::uint32_t index = 14; index >= lowest && index > 0; --index) {
            MpegAudioFrame rate_of;
            parse_mpeg_audio_header((ref & ~0xF000u) | index << 12, rate_of);
            std::vector<std::vector<std::uint8_t>> encoded;
            int encoder_delay = 0;
            if (!encode(feed, channels, left.sample_rate, rate_of.bit_rate, encoder_delay, encoded,
                        why))
                return std::nullopt;
            if (encoder_delay != delay) {
                why = "the MP3 encoder's delay is not the one expected";
                return std::nullopt;
            }
            if (encoded.size() < static_cast<std::size_t>(settle) + count) {
                why = "the encoder gave too few frames";
                return std::nullopt;
            }
            out.frames.assign(encoded.begin() + settle,
                              encoded.begin() + settle + static_cast<std::ptrdiff_t>(count));
            for (const auto& f : out.frames) {
                MpegAudioFrame h;
                if (f.size() < 4 || !parse_mpeg_audio_header(AV_RB32(f.data()), h) ||
                    (AV_RB32(f.data()) & 0xFFFE0C00u) != (ref & 0xFFFE0C00u) ||
                    is_mono(AV_RB32(f.data())) != is_mono(ref)) {
                    why = "the encoder's frames are not of the stream's kind";
                    return std::nullopt;
                }
            }
            // Copied and made frames must overlap as one encoder's do.
            left_fits = windows_meet(before->bytes, out.frames.front());
            right_fits = windows_meet(out.frames.back(), after->bytes);
            if (!left_fits || !right_fits) break;
            if (pack(out.frames, tail, why)) return out;
        }
        if (left_fits && right_fits) return std::nullopt;
        widen_left += left_fits ? 0 : 1;
        widen_right += right_fits ? 0 : 1;
        why = "the frames beside it switch windows where the new ones do not";
    }
    return std::nullopt;
}

}  // namespace tonvale

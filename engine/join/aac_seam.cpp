#include "engine/join/aac_seam.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "engine/input/av_input.h"
#include "engine/input/av_ptr.h"

namespace tonvale {
namespace {

constexpr int kN = kAacPacketSamples;
// Packets the encoder runs before the first one kept, beyond its delay.
constexpr int kSettlePackets = 3;
// Audio fed to the encoder after the last packet kept, in packets: its
// window choice looks ahead, and the end of the audio fed must not look
// like an attack to it.
constexpr int kLookAheadPackets = 3;
// Widenings of the made stretch tried on each side when the windows that
// meet there do not fit.
constexpr int kMaxWidenings = 3;

// What an AudioSpecificConfig says about how the packets decode. FFmpeg
// reads it in its decoder but hands none of it out, so these few fields are
// read here.
struct AudioConfig {
    int object_type = 0;
    int rate_index = 0;
    int rate = 0;  // explicit rate (index 15)
    int channels = 0;
    bool short_frames = false;  // 960 samples
    bool sbr = false;           // SBR or PS signalled
    bool operator==(const AudioConfig& o) const {
        return object_type == o.object_type && rate_index == o.rate_index && rate == o.rate &&
               channels == o.channels && short_frames == o.short_frames && sbr == o.sbr;
    }
};

bool read_audio_config(const std::uint8_t* data, int size, AudioConfig& out) {
    if (!data || size < 2) return false;
    SeamBitReader r(data, static_cast<std::size_t>(size));
    const auto object_type = [&]() {
        int t = static_cast<int>(r.get(5));
        if (t == 31) t = 32 + static_cast<int>(r.get(6));
        return t;
    };
    out = AudioConfig{};
    out.object_type = object_type();
    out.rate_index = static_cast<int>(r.get(4));
    if (out.rate_index == 15) out.rate = static_cast<int>(r.get(24));
    out.channels = static_cast<int>(r.get(4));
    if (out.object_type == 5 || out.object_type == 29) {  // SBR, PS: explicit
        out.sbr = true;
        return true;
    }
    if (out.object_type != 2) return true;
    out.short_frames = r.get(1) != 0;
    if (r.get(1)) r.get(14);  // core coder delay
    r.get(1);                 // extension flag (none for AAC-LC)
    // A backward-compatible extension: SBR (and PS) signalled after the core's.
    while (r.left() >= 16) {
        const unsigned sync = r.get(11);
        if (sync != 0x2b7) break;
        if (object_type() == 5 && r.get(1)) out.sbr = true;
        break;
    }
    return true;
}

// The window of an AAC packet's first channel: its sequence (0 long, 1
// long start, 2 eight short, 3 long stop) and shape (0 sine, 1 KBD). Read
// from the first element's ics_info, which a packet of one or two channels
// starts with; false for anything else.
struct Window {
    int sequence = 0;
    int shape = 0;
};

bool read_window(const std::vector<std::uint8_t>& packet, Window& out) {
    SeamBitReader r(packet.data(), packet.size());
    unsigned element = r.get(3);
    // Fill and data elements before it (an encoder's name, padding).
    for (int skipped = 0; (element == 6 || element == 4) && skipped < 8; ++skipped) {
        std::size_t bytes = 0;
        if (element == 6) {
            bytes = r.get(4);
            if (bytes == 15) bytes += r.get(8) - 1;
        } else {
            r.get(4);  // element instance tag
            const bool align = r.get(1) != 0;
            bytes = r.get(8);
            if (bytes == 255) bytes += r.get(8);
            if (align) r.get(static_cast<int>((8 - r.position() % 8) % 8));
        }
        if (bytes * 8 > r.left()) return false;
        for (std::size_t i = 0; i < bytes; ++i) r.get(8);
        element = r.get(3);
    }
    r.get(4);  // element instance tag
    if (element == 0) {
        r.get(8);  // global gain
    } else if (element == 1) {
        if (!r.get(1)) r.get(8);  // no common window: the first channel's global gain
    } else {
        return false;
    }
    if (r.get(1)) return false;  // reserved bit
    out.sequence = static_cast<int>(r.get(2));
    out.shape = static_cast<int>(r.get(1));
    return true;
}

bool starts_long(int sequence) { return sequence == 0 || sequence == 1; }
bool ends_long(int sequence) { return sequence == 0 || sequence == 3; }

struct OpenedAac {
    InputFormatPtr ctx;
    int audio = -1;
    AVRational time_base{1, 1};
    AacTimeLine line;
    AudioConfig config;
    std::int64_t first_packet = 0;  // time of the file's first packet
    std::int64_t bit_rate = 0;
    int channels = 0;
};

int open_aac(const std::string& path, OpenedAac& f, std::string& why,
             const InterruptSource* interrupt) {
    int ret = open_input_file(path, f.ctx, interrupt);
    if (ret >= 0) ret = read_stream_info(f.ctx.get());
    if (ret < 0) {
        why = "a file could not be read again";
        return ret;
    }
    f.audio = av_find_best_stream(f.ctx.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (f.audio < 0) return f.audio;
    const AVStream* st = f.ctx->streams[f.audio];
    const AVCodecParameters* par = st->codecpar;
    if (par->codec_id != AV_CODEC_ID_AAC || par->sample_rate <= 0) return AVERROR_INVALIDDATA;
    if (!std::strstr(f.ctx->iformat->name, "mp4")) {
        why = "raw AAC packets carry no exact times";
        return AVERROR_INVALIDDATA;
    }
    if (!read_audio_config(par->extradata, par->extradata_size, f.config) ||
        par->profile != FF_PROFILE_AAC_LOW || f.config.object_type != 2 || f.config.sbr ||
        f.config.short_frames) {
        const char* profile = avcodec_profile_name(AV_CODEC_ID_AAC, par->profile);
        why = f.config.sbr || f.config.object_type == 5 || f.config.object_type == 29
                  ? "HE-AAC (SBR) packets are not made anew"
              : f.config.short_frames ? "packets of 960 samples are not made anew"
                                      : "only AAC-LC packets are made anew, not " +
                                            std::string(profile ? profile : "this kind");
        return AVERROR_PATCHWELCOME;
    }
    f.channels = par->ch_layout.nb_channels;
    if (f.channels < 1 || f.channels > 2 || f.config.channels != f.channels) {
        why = "only mono and stereo AAC packets are made anew";
        return AVERROR_PATCHWELCOME;
    }
    f.time_base = st->time_base;
    f.bit_rate = par->bit_rate > 0 ? par->bit_rate : f.ctx->bit_rate;
    f.line.sample_rate = par->sample_rate;
    f.line.offset_s = f.ctx->start_time == AV_NOPTS_VALUE ? 0.0 : f.ctx->start_time / 1e6;
    f.line.duration_s = f.ctx->duration > 0 ? f.ctx->duration / 1e6 : 0.0;
    f.line.end = std::llround((f.line.offset_s + f.line.duration_s) * par->sample_rate);
    for (unsigned s = 0; s < f.ctx->nb_streams; ++s)
        if (static_cast<int>(s) != f.audio) f.ctx->streams[s]->discard = AVDISCARD_ALL;
    // The packet grid, from the first packet.
    PacketPtr pkt(av_packet_alloc());
    if (!pkt) return AVERROR(ENOMEM);
    for (;;) {
        ret = read_input_frame(f.ctx.get(), pkt.get());
        if (ret < 0) {
            why = "no packet was read";
            return ret;
        }
        const bool ours = pkt->stream_index == f.audio && pkt->pts != AV_NOPTS_VALUE;
        const std::int64_t at =
            ours ? av_rescale_q(pkt->pts, f.time_base, AVRational{1, par->sample_rate}) : 0;
        av_packet_unref(pkt.get());
        if (!ours) continue;
        f.first_packet = at;
        f.line.grid = static_cast<int>(at - floor_div(at, kN) * kN);
        return 0;
    }
}

using RawPacket = CodedUnit;

// The packets of `f` whose times lie in [from, until), in order; each must
// be 1024 samples on the file's grid.
bool read_packets(OpenedAac& f, std::int64_t from, std::int64_t until, std::vector<RawPacket>& out,
                  std::string& why) {
    const AVRational samples_tb{1, f.line.sample_rate};
    const std::int64_t target_us =
        av_rescale_q(std::max<std::int64_t>(from - kN, 0), samples_tb, AVRational{1, 1000000});
    if (!seek_for_seam(f.ctx.get(), target_us, why)) return false;
    PacketPtr pkt(av_packet_alloc());
    if (!pkt) return false;
    out.clear();
    for (;;) {
        std::int64_t at = 0;
        const int got = read_seam_packet(f.ctx.get(), f.audio, f.time_base, f.line.sample_rate,
                                         pkt.get(), at, "a packet has no time", why);
        if (got == 0) break;
        if (got < 0) return false;
        if (at >= until) {
            av_packet_unref(pkt.get());
            break;
        }
        if (at >= from) {
            if ((at - f.line.grid) % kN != 0 || (!out.empty() && at != out.back().at + kN)) {
                why = "the packets near it are not of 1024 samples each";
                return false;
            }
            out.push_back(
                RawPacket{at, std::vector<std::uint8_t>(pkt->data, pkt->data + pkt->size)});
        }
        av_packet_unref(pkt.get());
    }
    return true;
}

// Decodes `packets` (in order, from a fresh decoder) and keeps the samples
// [from, to) of every channel; what no packet gives stays silent. `need_*`:
// the stretch that must be decoded, else false.
bool decode_packets(const OpenedAac& f, const std::vector<RawPacket>& packets, std::int64_t from,
                    std::int64_t to, std::int64_t need_from, std::int64_t need_to, SeamPlanes& out,
                    std::string& why) {
    SeamDecodeRules rules;
    rules.not_opened = "the AAC decoder could not be opened";
    rules.not_decoded = "the packets around it could not be decoded";
    rules.wrong_kind = "its packets decode to other than 1024 samples at the file's rate (SBR)";
    rules.unit_samples = kN;
    rules.send_errors_fail = true;
    rules.channels = f.channels;
    int channels = 0;
    return decode_seam_units(f.ctx->streams[f.audio], f.line.sample_rate, packets, from, to,
                             need_from, need_to, rules, out, channels, why);
}

// FFmpeg's AAC encoder's packets for `feed` (planar), in order; its
// AudioSpecificConfig must say what the file's says.
bool encode(const SeamPlanes& feed, const OpenedAac& f, std::int64_t bit_rate,
            std::vector<std::vector<std::uint8_t>>& out, std::string& why) {
    // Noise substitution off: it decodes to noise of its own, not to the
    // input's.
    const SeamEncoderSettings settings{.name = "aac",
                                       .missing = "this FFmpeg has no AAC encoder",
                                       .sample_rate = f.line.sample_rate,
                                       .channels = f.channels,
                                       .bit_rate = bit_rate,
                                       .profile = FF_PROFILE_AAC_LOW,
                                       .option = "aac_pns",
                                       .option_value = "0",
                                       .frame_size = kN,
                                       .not_opened = "the AAC encoder could not be opened"};
    const CodecContextPtr enc = open_seam_encoder(settings, why);
    if (!enc) return false;
    AudioConfig config;
    if (enc->initial_padding != kN ||
        !read_audio_config(enc->extradata, enc->extradata_size, config) || !(config == f.config)) {
        why = "the AAC encoder's stream is not of the file's kind";
        return false;
    }
    return encode_seam_feed(enc.get(), feed, out, why);
}

}  // namespace

bool read_aac_time_line(const std::string& path, AacTimeLine& out, std::string& why,
                        const InterruptSource* interrupt) {
    OpenedAac f;
    if (open_aac(path, f, why, interrupt) < 0) return false;
    out = f.line;
    return true;
}

std::optional<AacSeam> make_aac_seam(const AacSeamSides& sides, std::string& why,
                                     const InterruptSource* interrupt) {
    OpenedAac left;
    OpenedAac right;
    if (open_aac(sides.left_path, left, why, interrupt) < 0 ||
        open_aac(sides.right_path, right, why, interrupt) < 0)
        return std::nullopt;
    if (left.line.sample_rate != right.line.sample_rate || left.channels != right.channels ||
        !(left.config == right.config)) {
        why = "the files' streams are not of one kind";
        return std::nullopt;
    }
    const std::int64_t b =
        sides.left_end < 0 ? left.line.end : std::min(sides.left_end, left.line.end);
    const std::int64_t ga = left.line.grid;
    const std::int64_t gb = right.line.grid;
    // Whole packets between the copied ones: seam - a = ga - gb, modulo N.
    // The left file's end is always known here.
    const SeamMove move = seam_move(b, sides.right_start, ga - gb, kN, left.line.end,
                                    std::max<std::int64_t>(right.first_packet + kN, 0));
    const std::int64_t seam = move.seam;
    const std::int64_t a = move.right_from;

    for (int widen_left = 0, widen_right = 0;
         widen_left <= kMaxWidenings && widen_right <= kMaxWidenings;) {
        AacSeam out;
        // The last copied packet's transform reaches up to left_stop + N:
        // audio of the left row only.
        out.left_stop = ga + floor_div(seam - kN - ga, kN) * kN - widen_left * kN;
        out.right_resume = gb - floor_div(gb - a, kN) * kN + widen_right * kN;
        out.moved = move.moved;
        out.earlier = move.earlier;
        out.left_end = b;
        const std::int64_t left_first_packet = ga + floor_div(sides.left_first - ga, kN) * kN;
        if (out.left_stop - kN < left_first_packet) {
            why = "the stretch before it is too short";
            return std::nullopt;
        }
        if (out.right_resume + kN > std::min(sides.right_end, right.line.end)) {
            why = "the stretch after it is too short";
            return std::nullopt;
        }
        const std::int64_t made = (seam - out.left_stop) + (out.right_resume - a);
        if (made % kN != 0 || made <= 0) return std::nullopt;
        const auto count = static_cast<std::size_t>(made / kN);

        // The encoder's input: the settling packets before the made ones,
        // its look-ahead after them.
        const std::int64_t feed_from = out.left_stop - kSettlePackets * kN;
        const std::int64_t feed_to = out.right_resume + kLookAheadPackets * kN;
        std::vector<RawPacket> lp;
        std::vector<RawPacket> rp;
        const std::int64_t a_packet = gb + floor_div(a - gb, kN) * kN;
        if (!read_packets(left, feed_from - kN, seam, lp, why) ||
            !read_packets(right, std::min(a_packet, out.right_resume) - kN, feed_to, rp, why))
            return std::nullopt;
        SeamPlanes ls;
        SeamPlanes rs;
        // What lies before the left file's second packet, or after the
        // right file's end, only settles the encoder: silence there.
        if (!decode_packets(left, lp, feed_from, seam, out.left_stop - kN, seam, ls, why) ||
            !decode_packets(right, rp, a, feed_to, a, out.right_resume + kN, rs, why))
            return std::nullopt;
        const SeamPlanes feed = join_seam_planes(std::move(ls), rs);
        const RawPacket* before = seam_unit_at(lp, out.left_stop - kN);
        const RawPacket* after = seam_unit_at(rp, out.right_resume);
        const RawPacket* after_own = seam_unit_at(rp, out.right_resume - kN);
        if (!before || !after) {
            why = "the packets beside it could not be read";
            return std::nullopt;
        }
        // At least the file's own bit rate, more where it is low: the made
        // packets are a second generation of the audio.
        const std::int64_t bit_rate = std::clamp<std::int64_t>(
            left.bit_rate * 3 / 2, 64000LL * left.channels, 160000LL * left.channels);
        std::vector<std::vector<std::uint8_t>> encoded;
        if (!encode(feed, left, std::max(bit_rate, left.bit_rate), encoded, why))
            return std::nullopt;
        if (encoded.size() < kSettlePackets + 1 + count) {
            why = "the encoder gave too few packets";
            return std::nullopt;
        }
        const auto first = encoded.begin() + kSettlePackets + 1;
        out.packets.assign(first, first + static_cast<std::ptrdiff_t>(count));
        // Copied and made packets must overlap as one encoder's do: the
        // window halves that meet of one kind, and the shape the decoder
        // takes from the packet before the one the encoder had before.
        Window copied_before;
        Window encoder_before;
        Window made_first;
        Window made_last;
        Window copied_after;
        Window own_before_after;
        if (!read_window(before->bytes, copied_before) ||
            !read_window(encoded[kSettlePackets], encoder_before) ||
            !read_window(out.packets.front(), made_first) ||
            !read_window(out.packets.back(), made_last) ||
            !read_window(after->bytes, copied_after)) {
            why = "its packets' windows could not be read";
            return std::nullopt;
        }
        const bool left_fits =
            ends_long(copied_before.sequence) == starts_long(made_first.sequence) &&
            copied_before.shape == encoder_before.shape;
        bool right_fits = ends_long(made_last.sequence) == starts_long(copied_after.sequence);
        if (after_own && read_window(after_own->bytes, own_before_after))
            right_fits = right_fits && own_before_after.shape == made_last.shape;
        if (left_fits && right_fits) return out;
        widen_left += left_fits ? 0 : 1;
        widen_right += right_fits ? 0 : 1;
        why = "the packets beside it switch windows where the new ones do not";
    }
    return std::nullopt;
}

}  // namespace tonvale

#include "engine/cut/mp3_edges.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavutil/intreadwrite.h>
}

#include "engine/bitstream/mpeg_audio_seek.h"
#include "engine/output/file_ops.h"
#include "engine/output/output_file.h"

namespace tonvale {
namespace {

// The samples FFmpeg's decoder puts before the encoder's first sample (its
// filter bank's delay); a gapless reader drops them on top of the delay.
constexpr int kDecoderDelay = 529;
// Delay and padding each have 12 bits in the Info frame.
constexpr int kMaxGapless = 4095;
// Frames read before the clip's start at most, whatever the frames' sizes.
constexpr int kMaxLeadInFrames = 128;
// FFmpeg takes a file for MP3 without doubt when seven frames follow one
// another from its start (the Info frame and six more).
constexpr int kMinFrames = 6;

bool is_mpeg1(std::uint32_t header) { return (header >> 19 & 3) == 3; }
bool is_mono(std::uint32_t header) { return (header >> 6 & 3) == 3; }

// Bytes of side information after the header (and its CRC).
int side_info_bytes(std::uint32_t header) {
    return is_mpeg1(header) ? (is_mono(header) ? 17 : 32) : (is_mono(header) ? 9 : 17);
}

// How far a frame's main data may begin before its own area.
int max_reach(std::uint32_t header) { return is_mpeg1(header) ? 511 : 255; }

// The frames before a frame whose samples must be decoded with it: two
// granules (MPEG-1 has two per frame, MPEG-2 and 2.5 one).
int overlap_frames(int samples) { return samples >= 1152 ? 1 : 2; }

// The header a stream's frames share: version, layer, sample rate.
bool same_shape(std::uint32_t a, std::uint32_t b) {
    return (a & 0xFFFE0C00u) == (b & 0xFFFE0C00u) && is_mono(a) == is_mono(b);
}

// The header of an MPEG audio stream of these parameters with bit-rate
// index `index` (no CRC, no padding).
std::uint32_t header_like(std::uint32_t header, std::uint32_t index) {
    return (header & ~0x0001F200u) | 0x00010000u | index << 12;
}

}  // namespace

bool Mp3Edges::applies(const AVCodecParameters* par, const AVOutputFormat* format) {
    return par && par->codec_id == AV_CODEC_ID_MP3 && par->sample_rate > 0 && format &&
           std::strcmp(format->name, "mp3") == 0;
}

std::int64_t Mp3Edges::lead_in_samples(const AVCodecParameters* par) {
    if (!par || par->codec_id != AV_CODEC_ID_MP3 || par->sample_rate <= 0) return 0;
    // The smallest frame of the stream's kind (the lowest bit rate) carries
    // the fewest bytes of main data: the reservoir then reaches furthest.
    const bool mpeg1 = par->sample_rate >= 32000;
    const int samples = mpeg1 ? 1152 : 576;
    const int lowest_bit_rate = mpeg1 ? 32000 : 8000;
    const int mono = par->ch_layout.nb_channels == 1;
    const int side = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    const int bytes = samples / 8 * lowest_bit_rate / par->sample_rate;
    const int area = std::max(bytes - 4 - side, 1);
    const int reach = mpeg1 ? 511 : 255;
    // Overlap, the frames the reservoir reaches into, and those that put the
    // start up to the delay field's limit after the clip's first sample.
    const int frames = std::min(
        kMaxLeadInFrames,
        std::max(2 + (reach + area - 1) / area + 1, (kMaxGapless + kDecoderDelay) / samples + 1));
    return static_cast<std::int64_t>(frames) * samples;
}

Mp3Edges::Mp3Edges(const AVStream* stream, std::int64_t first, std::int64_t end, bool lead_in,
                   bool alone)
    : time_base_(stream->time_base),
      sample_rate_(stream->codecpar->sample_rate),
      mono_(stream->codecpar->ch_layout.nb_channels == 1),
      first_(first),
      end_(std::max(end, first)),
      origin_(av_rescale_q(first, AVRational{1, sample_rate_}, time_base_)),
      lead_in_(lead_in ? lead_in_samples(stream->codecpar) : 0),
      lead_in_wanted_(lead_in),
      alone_(alone) {}

// Reads the frame facts of `pkt`; false when it is no layer III frame of
// the stream's shape.
bool Mp3Edges::read_frame(AVPacket* pkt, Frame& f) {
    f.at = pkt->pts == AV_NOPTS_VALUE
               ? out_end_
               : av_rescale_q(pkt->pts, time_base_, AVRational{1, sample_rate_});
    std::size_t side_size = 0;
    if (const std::uint8_t* side =
            av_packet_get_side_data(pkt, AV_PKT_DATA_SKIP_SAMPLES, &side_size);
        side && side_size >= 8)
        f.trimmed = static_cast<int>(AV_RL32(side + 4));
    MpegAudioFrame h;
    if (pkt->size < 4) return false;
    const std::uint32_t header = AV_RB32(pkt->data);
    if (!parse_mpeg_audio_header(header, h) || (header >> 17 & 3) != 1 ||
        h.sample_rate != sample_rate_ || is_mono(header) != mono_)
        return false;
    if (last_header_ && !same_shape(header, last_header_)) return false;
    const int crc = (header >> 16 & 1) ? 0 : 2;
    const int side = side_info_bytes(header);
    if (pkt->size < 4 + crc + side) return false;
    const std::uint8_t* info = pkt->data + 4 + crc;
    f.samples = h.samples;
    f.reach = is_mpeg1(header) ? (info[0] << 1 | info[1] >> 7) : info[0];
    f.area = pkt->size - 4 - crc - side;
    f.area_at = area_next_;
    area_next_ += f.area;
    last_header_ = header;
    f.pkt.reset(av_packet_alloc());
    if (!f.pkt) return false;
    av_packet_move_ref(f.pkt.get(), pkt);
    return true;
}

void Mp3Edges::give_up(const std::string& why) {
    if (!exact_) return;
    exact_ = false;
    notice_ = why;
}

ClipPacket Mp3Edges::take(AVPacket* pkt) {
    if (ended_) return ClipPacket::End;
    Frame f;
    if (!read_frame(pkt, f)) {
        give_up(pkt->size >= 4 && (AV_RB32(pkt->data) >> 17 & 3) == 1
                    ? "the MP3 changes its sample rate or channel mode near or within the "
                      "clip, so the clip keeps whole frames at its edges"
                    : "the MP3 holds data that is no layer III frame near or within the clip, "
                      "so the clip keeps whole frames at its edges");
        // Kept whole, by the packet rule.
        f.samples = f.samples > 0 ? f.samples : (sample_rate_ >= 32000 ? 1152 : 576);
        f.pkt.reset(av_packet_alloc());
        if (!f.pkt) return ClipPacket::Drop;
        av_packet_move_ref(f.pkt.get(), pkt);
    }
    if (f.at >= end_ || (f.at >= first_ && f.trimmed >= f.samples)) {
        if (!decided_) decide(true);
        // A few frames more, which the padding drops again: FFmpeg takes a
        // file for MP3 only when enough frames follow one another.
        const std::int64_t end = input_end_ >= 0 ? std::min(end_, input_end_) : end_;
        if (alone_ && any_ && frames_out_ < kMinFrames &&
            f.at + f.samples - end + kDecoderDelay <= kMaxGapless) {
            let_go(std::move(f));
            return ClipPacket::Drop;
        }
        ended_ = true;
        return ClipPacket::End;
    }
    if (decided_) {
        let_go(std::move(f));
        return ClipPacket::Drop;
    }
    held_.push_back(std::move(f));
    // Frames too early to matter (the seek may land before the lead-in).
    while (held_.size() > 1 && held_.front().at + held_.front().samples <= first_ - lead_in_)
        held_.pop_front();
    // Decide once the frame holding the start is here and no frame still to
    // come can reach back before the lead-in's first frame.
    const auto start = std::find_if(held_.begin(), held_.end(),
                                    [&](const Frame& h) { return h.at + h.samples > first_; });
    if (start == held_.end()) return ClipPacket::Drop;
    const auto s = static_cast<int>(start - held_.begin());
    const int k0 = std::max(s - overlap_frames(start->samples), 0);
    const int reach = last_header_ ? max_reach(last_header_) : 511;
    if (!exact_ || !lead_in_wanted_ ||
        held_.back().area_at >= held_[static_cast<std::size_t>(k0)].area_at + reach)
        decide(false);
    return ClipPacket::Drop;
}

void Mp3Edges::decide(bool short_clip) {
    decided_ = true;
    const auto start = std::find_if(held_.begin(), held_.end(),
                                    [&](const Frame& h) { return h.at + h.samples > first_; });
    if (start == held_.end()) {  // the input ends before the clip begins
        held_.clear();
        return;
    }
    const auto s = static_cast<int>(start - held_.begin());
    const int n = start->samples;
    const auto at = [&](int i) -> Frame& { return held_[static_cast<std::size_t>(i)]; };
    const auto let_go_from = [&](int from) {
        for (int j = from; j < static_cast<int>(held_.size()); ++j) let_go(std::move(at(j)));
        held_.clear();
    };
    if (!exact_ || !lead_in_wanted_) {
        let_go_from(s);  // the packet rule: from the frame that holds the start
        return;
    }
    const int k0 = std::max(s - overlap_frames(n), 0);
    const bool from_file_start = held_.front().at == 0;
    if (s - overlap_frames(n) < 0 && !from_file_start)
        give_up(
            "the frames before the MP3 clip's start could not be read, so its "
            "first frame may decode with a click");
    // The earliest byte of main data any kept frame reaches back to.
    std::int64_t need = at(k0).area_at;
    for (int j = k0; j < static_cast<int>(held_.size()); ++j)
        need = std::min(need, at(j).area_at - at(j).reach);
    int a = k0;
    while (a > 0 && at(a).area_at > need) --a;
    if (at(a).area_at > need && !from_file_start)
        give_up(
            "the frames before the MP3 clip's start could not be read, so its "
            "first frame may decode with a click");
    const std::int64_t delay = first_ - at(a).at - kDecoderDelay;
    if (delay > kMaxGapless) {
        // The frames reached into put the start too far in: one frame of
        // silence carries their bytes instead.
        if (make_carrier(static_cast<std::size_t>(k0), std::max(need, held_.front().area_at),
                         at(k0).area_at)) {
            a = k0;
        } else {
            while (a < k0 && first_ - at(a).at - kDecoderDelay > kMaxGapless) ++a;
            give_up(
                "the MP3 frames the clip's first frame needs do not fit its Info frame, "
                "so that frame may decode with a click");
        }
    } else if (delay < 0) {
        // Nearer the file's start than the decoder's delay: a frame of
        // silence leaves the decoder as it starts and moves the start on.
        make_carrier(static_cast<std::size_t>(a), 0, 0);
    } else if (short_clip) {
        // A clip of a few frames: more of the lead-in, as far as the delay
        // field reaches, so that enough frames follow one another.
        while (a > 0 && static_cast<int>(held_.size()) - a < kMinFrames &&
               first_ - at(a - 1).at - kDecoderDelay <= kMaxGapless)
            --a;
    }
    let_go_from(a);
}

// Lets go of one frame of silence before the held frame `next`, of the
// stream's shape, whose main data area ends with the stream's main data
// bytes [from, to), taken from the held frames; every granule is empty, so
// it decodes to silence and leaves nothing in the decoder but those bytes.
bool Mp3Edges::make_carrier(std::size_t next, std::int64_t from, std::int64_t to) {
    const Frame& ahead = held_[next];
    if (!ahead.pkt || ahead.pkt->size < 4) return false;
    const std::uint32_t ref = AV_RB32(ahead.pkt->data);
    const auto bytes = static_cast<int>(to - from);
    const int side = side_info_bytes(ref);
    for (std::uint32_t index = 1; index < 15; ++index) {
        const std::uint32_t header = header_like(ref, index);
        MpegAudioFrame h;
        if (!parse_mpeg_audio_header(header, h)) return false;
        if (h.bytes - 4 - side < bytes) continue;
        Frame carrier;
        carrier.pkt.reset(av_packet_alloc());
        if (!carrier.pkt || av_new_packet(carrier.pkt.get(), h.bytes) < 0) return false;
        std::uint8_t* data = carrier.pkt->data;
        std::memset(data, 0, static_cast<std::size_t>(h.bytes));
        AV_WB32(data, header);
        // The bytes reached into, from the held frames' areas, in order.
        std::uint8_t* dst = data + h.bytes - bytes;
        for (const Frame& f : held_) {
            const std::int64_t lo = std::max(from, f.area_at);
            const std::int64_t hi = std::min(to, f.area_at + f.area);
            if (lo >= hi) continue;
            const std::uint8_t* area = f.pkt->data + f.pkt->size - f.area;
            std::memcpy(dst + (lo - from), area + (lo - f.area_at),
                        static_cast<std::size_t>(hi - lo));
        }
        carrier.samples = ahead.samples;
        carrier.at = ahead.at - ahead.samples;
        const AVRational samples_tb{1, sample_rate_};
        carrier.pkt->pts = carrier.pkt->dts = av_rescale_q(carrier.at, samples_tb, time_base_);
        carrier.pkt->duration = av_rescale_q(carrier.samples, samples_tb, time_base_);
        let_go(std::move(carrier));
        return true;
    }
    return false;
}

void Mp3Edges::let_go(Frame&& f) {
    if (!any_) {
        out_first_ = f.at;
        any_ = true;
    }
    ++frames_out_;
    out_end_ = f.at + f.samples;
    if (f.at <= first_ && first_ < out_end_) {
        start_at_ = f.at;
        start_end_ = out_end_;
    }
    if (f.trimmed > 0 && input_end_ < 0) input_end_ = f.at + f.samples - f.trimmed;
    out_.push_back(std::move(f.pkt));
}

bool Mp3Edges::release(AVPacket* out) {
    if (out_.empty()) return false;
    av_packet_move_ref(out, out_.front().get());
    out_.pop_front();
    return true;
}

void Mp3Edges::finish() {
    if (!decided_) decide(true);
    ended_ = true;
    if (!any_) return;
    std::int64_t end = std::min(end_, out_end_);
    if (input_end_ >= 0) end = std::min(end, input_end_);
    // A reader drops the delay from the first frames on, but the frame that
    // carries the end's trim starts a count of its own: the delay must be
    // over before that frame. A clip inside one frame ends with the frame.
    if (alone_ && start_at_ < first_ && end < start_end_) {
        end = start_end_;
        if (exact_) notice_ = "the MP3 clip lies inside one frame, so it ends with that frame";
    }
    Mp3Gapless g;
    g.delay = static_cast<int>(
        std::clamp<std::int64_t>(first_ - out_first_ - kDecoderDelay, 0, kMaxGapless));
    g.padding =
        static_cast<int>(std::clamp<std::int64_t>(out_end_ - end + kDecoderDelay, 0, kMaxGapless));
    gapless_ = g;
}

int write_mp3_clip_gapless(OutputFile& file, const Mp3Gapless& gapless) {
    AVIOContext* io = file.io();
    if (!io || file.temp_path().empty()) return 1;
    avio_flush(io);
    if (const int error = file.write_error(); error < 0) return error;
    const std::int64_t end = avio_tell(io);
    const int fd = ::open(file.temp_path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return AVERROR(errno);
    std::uint8_t head[10];
    std::int64_t at = 0;
    std::vector<std::uint8_t> frame;
    std::int64_t got = read_at(fd, head, sizeof head, 0);
    if (got == static_cast<std::int64_t>(sizeof head) && std::memcmp(head, "ID3", 3) == 0) {
        // An ID3v2 tag: its size is four 7-bit bytes, a footer comes on top.
        at = 10 + ((head[6] & 0x7F) << 21 | (head[7] & 0x7F) << 14 | (head[8] & 0x7F) << 7 |
                   (head[9] & 0x7F));
        if (head[5] & 0x10) at += 10;
    }
    MpegAudioFrame h;
    got = read_at(fd, head, 4, at);
    if (got == 4 && parse_mpeg_audio_header(AV_RB32(head), h)) {
        frame.resize(static_cast<std::size_t>(h.bytes));
        got = read_at(fd, frame.data(), frame.size(), at);
        if (got != static_cast<std::int64_t>(frame.size())) frame.clear();
    }
    ::close(fd);
    if (got < 0) return static_cast<int>(got);
    if (frame.empty() || !rewrite_mp3_gapless(frame.data(), frame.size(), gapless)) return 1;
    if (avio_seek(io, at, SEEK_SET) < 0) return AVERROR(EIO);
    avio_write(io, frame.data(), static_cast<int>(frame.size()));
    avio_flush(io);
    if (avio_seek(io, end, SEEK_SET) < 0) return AVERROR(EIO);
    return file.write_error();
}

}  // namespace tonvale

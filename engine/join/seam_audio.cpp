/*
 * Gathers, decodes and re-encodes the little audio around a join's seam, then plans and words that
 * seam. Packets come from seek_for_seam and read_seam_packet with times in samples,
 * decode_seam_units turns coded units into float planes on that time line, join_seam_planes sets
 * two sides end to end, and encode_seam_feed gives such planes to an encoder from
 * open_seam_encoder. Beside that path, seam_span and seam_sides turn clip times into sample
 * positions, seam_move shifts a seam onto whole units, and made_seam_notice words the shift. No
 * state outlives a call except in the contexts handed in.
 */
#include "engine/join/seam_audio.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "engine/input/av_input.h"
#include "engine/input/av_ptr.h"
#include "engine/split/split_parts.h"

namespace tonvale {

// The packets read after this may begin before `target_us`, so a caller has to compare the time of
// each with the place it wants.
bool seek_for_seam(AVFormatContext* ctx, std::int64_t target_us, std::string& why) {
    if (seek_at_or_before(ctx, target_us) < 0) {
        why = "seeking in the file failed";
        return false;
    }
    return true;
}

int read_seam_packet(AVFormatContext* ctx, int stream, AVRational time_base, int sample_rate,
                     AVPacket* pkt, std::int64_t& at, const char* no_time, std::string& why) {
    for (;;) {
        const int ret = read_input_frame(ctx, pkt);
        if (ret == AVERROR_EOF) return 0;
        if (ret < 0) {
            why = "reading the file failed";
            return -1;
        }
        // Packets of other streams are dropped here, as the loop reuses `pkt`; those handed back,
        // the one without a time included, still hold their data.
        if (pkt->stream_index != stream) {
            av_packet_unref(pkt);
            continue;
        }
        if (pkt->pts == AV_NOPTS_VALUE) {
            why = no_time;
            return -1;
        }
        // Rounded to the nearest sample: in a time base of 1/14112000, pts 368640 at 44100 Hz is
        // sample 1152.
        at = av_rescale_q(pkt->pts, time_base, AVRational{1, sample_rate});
        return 1;
    }
}

bool decode_seam_units(const AVStream* stream, int sample_rate,
                       const std::vector<const CodedUnit*>& units, std::int64_t from,
                       std::int64_t to, std::int64_t need_from, std::int64_t need_to,
                       const SeamDecodeRules& rules, SeamPlanes& out, int& channels,
                       std::string& why) {
    CodecContextPtr dec;
    if (open_stream_decoder(stream, dec) < 0 || !dec) {
        why = rules.not_opened;
        return false;
    }
    channels = rules.channels > 0 ? rules.channels : dec->ch_layout.nb_channels;
    // The one refusal on the rules that leaves `why` as it was; a caller needs its own words for
    // it.
    if (channels < 1 || channels > 2) return false;
    const auto length = static_cast<std::size_t>(std::max<std::int64_t>(to - from, 0));
    out.assign(static_cast<std::size_t>(channels), std::vector<float>(length, 0.0f));
    // Marks what was really decoded, since a plane's 0.0 may be true silence or a sample that
    // never came.
    std::vector<bool> have(length, false);
    PacketPtr pkt(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    if (!pkt || !frame) return false;
    const AVRational samples_tb{1, sample_rate};
    const bool by_unit = rules.unit_samples > 0;
    bool format_ok = true;
    std::size_t next = 0;  // with `by_unit`: the unit the next frame comes from
    const auto take = [&]() {
        while (avcodec_receive_frame(dec.get(), frame.get()) >= 0) {
            const auto fmt = static_cast<AVSampleFormat>(frame->format);
            // By unit, a frame of another length or rate, or one more than there are units, cannot
            // be placed and counts as the wrong kind.
            const bool timed = by_unit
                                   ? frame->nb_samples == rules.unit_samples &&
                                         frame->sample_rate == sample_rate && next < units.size()
                                   : frame->pts != AV_NOPTS_VALUE;
            // A frame that does not fit is only noted; the loop goes on, so that the decoder is
            // emptied and `next` stays in step with the units.
            if (!timed || frame->ch_layout.nb_channels != channels ||
                (fmt != AV_SAMPLE_FMT_FLTP && fmt != AV_SAMPLE_FMT_S16P)) {
                format_ok = false;
            } else {
                // By unit, one frame a unit, in order: the decoder's own
                // times would follow the skip the first unit asks for.
                const std::int64_t at =
                    by_unit ? units[next]->at
                            : av_rescale_q(frame->pts, dec->pkt_timebase, samples_tb);
                for (int i = 0; i < frame->nb_samples; ++i) {
                    const std::int64_t t = at + i;
                    if (t < from || t >= to) continue;
                    const auto k = static_cast<std::size_t>(t - from);
                    for (int c = 0; c < channels; ++c) {
                        // Both kinds are planar, one plane a channel; 16-bit samples are scaled to
                        // the float range, -32768 to -1.0 and 16384 to 0.5.
                        const std::uint8_t* plane = frame->extended_data[c];
                        out[static_cast<std::size_t>(c)][k] =
                            fmt == AV_SAMPLE_FMT_FLTP
                                ? reinterpret_cast<const float*>(plane)[i]
                                : reinterpret_cast<const std::int16_t*>(plane)[i] / 32768.0f;
                    }
                    have[k] = true;
                }
            }
            ++next;
            av_frame_unref(frame.get());
        }
    };
    for (const CodedUnit* u : units) {
        if (av_new_packet(pkt.get(), static_cast<int>(u->bytes.size())) < 0) return false;
        std::memcpy(pkt->data, u->bytes.data(), u->bytes.size());
        pkt->pts = pkt->dts = av_rescale_q(u->at, samples_tb, dec->pkt_timebase);
        if (rules.unit_duration > 0)
            pkt->duration = av_rescale_q(rules.unit_duration, samples_tb, dec->pkt_timebase);
        const int sent = avcodec_send_packet(dec.get(), pkt.get());
        av_packet_unref(pkt.get());
        // Where refusals are tolerated, a refused unit leaves a gap, which fails the call only if
        // it touches the needed range checked below.
        if (sent < 0 && rules.send_errors_fail) {
            why = rules.not_decoded;
            return false;
        }
        take();
    }
    // An empty packet ends the input, and the decoder then gives up the frames it was holding
    // back; without it the last units' samples could be missing.
    avcodec_send_packet(dec.get(), nullptr);
    take();
    // Tested before the gaps: a rejected frame leaves its samples missing too, and would otherwise
    // be reported as not decoded.
    if (!format_ok) {
        why = rules.wrong_kind;
        return false;
    }
    // Only the part of the needed range inside [from, to) is checked: keeping [1000, 5000) with
    // [2000, 6000) needed looks at 2000 to 4999.
    for (std::int64_t t = std::max(need_from, from); t < std::min(need_to, to); ++t)
        if (!have[static_cast<std::size_t>(t - from)]) {
            why = rules.not_decoded;
            return false;
        }
    return true;
}

// Takes the distance between the two rows modulo n and moves the seam to the nearer multiple. With
// n = 1152, grid 0 and the rows 1300 samples apart, rest is 148 and moved -148; 2000 apart, rest
// is 848 and moved 304, which makes 2304, two units.
SeamMove seam_move(std::int64_t b, std::int64_t right_start, std::int64_t grid, int n,
                   std::int64_t left_file_end, std::int64_t right_file_start) {
    SeamMove m;
    // The second `% n` keeps the remainder in [0, n) when the distance is negative, as C++ gives
    // such a remainder the sign of the dividend.
    const auto rest = static_cast<int>(((b - right_start - grid) % n + n) % n);
    m.moved = rest <= n / 2 ? -rest : n - rest;
    // When the left file lacks those 304 samples, the right row starts 304 earlier instead, and
    // the distance is still 2304. When the right file lacks them too, moved becomes 304 - 1152 =
    // -848, leaving one unit of 1152; this is the one case that moves more than half a unit.
    if (m.moved > 0 && left_file_end >= 0 && b + m.moved > left_file_end) {
        if (right_start - m.moved >= right_file_start)
            std::swap(m.moved, m.earlier);
        else
            m.moved -= n;
    }
    m.seam = b + m.moved;
    m.right_from = right_start - m.earlier;
    return m;
}

// The header writes this value as a bare number; were the two to differ, the test of `profile`
// below would set a profile nobody asked for.
static_assert(SeamEncoderSettings{}.profile == FF_PROFILE_UNKNOWN);

CodecContextPtr open_seam_encoder(const SeamEncoderSettings& settings, std::string& why) {
    const AVCodec* codec = avcodec_find_encoder_by_name(settings.name);
    if (!codec) {
        why = settings.missing;
        return nullptr;
    }
    CodecContextPtr enc(avcodec_alloc_context3(codec));
    if (!enc) return nullptr;
    enc->sample_rate = settings.sample_rate;
    av_channel_layout_default(&enc->ch_layout, settings.channels);
    enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
    enc->bit_rate = settings.bit_rate;
    if (settings.profile != FF_PROFILE_UNKNOWN) enc->profile = settings.profile;
    // avcodec_open2 takes out the options it uses and leaves the rest in the dictionary, so it is
    // freed whether or not the encoder opened.
    AVDictionary* options = nullptr;
    if (settings.option) av_dict_set(&options, settings.option, settings.option_value, 0);
    const int opened = avcodec_open2(enc.get(), codec, &options);
    av_dict_free(&options);
    // A frame size of 0 means the encoder sets no fixed one, and encode_seam_feed, which steps by
    // it, could not advance.
    if (opened < 0 || enc->frame_size <= 0 ||
        (settings.frame_size > 0 && enc->frame_size != settings.frame_size)) {
        why = settings.not_opened;
        return nullptr;
    }
    return enc;
}

// Needs as many planes as the encoder has channels, each at least as long as the first, whose
// length sets how much is fed. The flush ends the encoder's stream, so each feed takes a newly
// opened encoder.
bool encode_seam_feed(AVCodecContext* enc, const SeamPlanes& feed,
                      std::vector<std::vector<std::uint8_t>>& out, std::string& why) {
    FramePtr frame(av_frame_alloc());
    PacketPtr pkt(av_packet_alloc());
    if (!frame || !pkt || feed.empty() || enc->frame_size <= 0) return false;
    const auto drain = [&]() {
        while (avcodec_receive_packet(enc, pkt.get()) >= 0) {
            out.emplace_back(pkt->data, pkt->data + pkt->size);
            av_packet_unref(pkt.get());
        }
    };
    const auto total = static_cast<std::int64_t>(feed[0].size());
    // The last frame may be short: 4000 samples at a frame size of 1152 go in as three full frames
    // and one of 544.
    for (std::int64_t at = 0; at < total; at += enc->frame_size) {
        const int n = static_cast<int>(std::min<std::int64_t>(enc->frame_size, total - at));
        // A new buffer for each frame, since the encoder may still hold a reference to the one
        // before.
        av_frame_unref(frame.get());
        frame->nb_samples = n;
        frame->format = enc->sample_fmt;
        frame->sample_rate = enc->sample_rate;
        if (av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout) < 0 ||
            av_frame_get_buffer(frame.get(), 0) < 0)
            return false;
        for (std::size_t c = 0; c < feed.size(); ++c)
            std::memcpy(frame->extended_data[c], feed[c].data() + at,
                        static_cast<std::size_t>(n) * sizeof(float));
        frame->pts = at;
        if (avcodec_send_frame(enc, frame.get()) < 0) {
            why = "encoding failed";
            return false;
        }
        // Emptied after each frame, so that the encoder does not refuse the next one because its
        // output is waiting.
        drain();
    }
    avcodec_send_frame(enc, nullptr);
    drain();
    return true;
}

// `left` is taken by value, so a caller done with it can move it in and save the copy. A channel
// that only one side has gets nothing added.
SeamPlanes join_seam_planes(SeamPlanes left, const SeamPlanes& right) {
    for (std::size_t c = 0; c < left.size() && c < right.size(); ++c)
        left[c].insert(left[c].end(), right[c].begin(), right[c].end());
    return left;
}

// At 48000 Hz with an offset of 0.05 s, a clip from 10 s to 20 s gives first 482400, end 962400
// and a length of 10 s: the offset shifts the positions, not the length.
SeamSpan seam_span(double clip_start, double clip_end, int sample_rate, double offset_s,
                   double duration_s, std::int64_t file_end) {
    SeamSpan s;
    const double start = std::max(clip_start, 0.0);
    s.to_end = !(clip_end > clip_start) || (duration_s > 0 && clip_end >= duration_s - 1e-3);
    s.first = std::llround((start + offset_s) * sample_rate);
    s.end = s.to_end ? file_end : std::llround((clip_end + offset_s) * sample_rate);
    s.length_s = (s.to_end ? duration_s : clip_end) - start;
    return s;
}

// Seams are planned from left to right, as `next_first` comes from the one before. An open left
// end becomes -1, while the right end stays the sample number seam_span gave.
SeamSides seam_sides(const std::string& left_path, const SeamSpan& l, std::int64_t next_first,
                     const std::string& right_path, const SeamSpan& r) {
    SeamSides sides;
    sides.left_path = left_path;
    sides.left_first = next_first >= 0 ? next_first : l.first;
    sides.left_end = l.to_end ? -1 : l.end;
    sides.right_path = right_path;
    sides.right_start = r.first;
    sides.right_end = r.end;
    return sides;
}

std::string seam_ms_text(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f ms", seconds * 1000);
    return text;
}

std::string seam_place_text(double output_at_s, const std::string& left_end_text,
                            const std::string& right_start_text) {
    return "the seam at " + seconds_text(output_at_s) + " of the output (" + left_end_text +
           " of the input meets " + right_start_text + ")";
}

std::string made_seam_notice(const std::string& place, const MadeSeamFacts& facts,
                             const std::string& left_end_text,
                             const std::string& right_start_text) {
    // A double, so that the sample counts below divide into fractions of a second; whole numbers
    // would give 0.
    const double rate = facts.sample_rate;
    std::string said = place + " is made anew in " + std::to_string(facts.count) + " " +
                       facts.units + " (" + seam_ms_text(facts.made_s) + "), every other " +
                       facts.unit + " copied; ";
    const double moved_s = std::abs(facts.moved) / rate;
    // Asked first, because seam_move leaves `moved` at 0 when it sets `earlier`, and the seam
    // would then be called exact.
    if (facts.earlier > 0)
        said += "it keeps " + seam_ms_text(facts.earlier / rate) + " of the audio left out (" +
                std::to_string(facts.earlier) + " samples before " + right_start_text +
                " of the input)";
    else if (facts.moved == 0)
        said += "it is exact";
    else if (facts.moved > 0)
        said += "it keeps " + seam_ms_text(moved_s) + " of the audio left out (" +
                std::to_string(facts.moved) + " samples after " + left_end_text + " of the input)";
    else
        said += "it leaves out " + seam_ms_text(moved_s) + " of the stretch before it (" +
                std::to_string(-facts.moved) + " samples before " + left_end_text +
                " of the input)";
    return said;
}

}  // namespace tonvale

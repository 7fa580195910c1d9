/*
 * Decides from probed stream parameters whether inputs can be joined by packet copy, and words the
 * reason when they cannot. AVCodecParameters are reduced to a JoinInput, and check_join then
 * measures each later row against row 1, stopping at the first mismatch. A second group of
 * functions reads shapes straight from MPEG audio and ADTS frame headers, so a change inside a
 * stream can be found and put into a clause of the same style. The clause builders assume a
 * difference has already been established. No state is kept between calls.
 */
#include "engine/join/join_compat.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "engine/cut/pcm_trim.h"

namespace tonvale {
namespace {

// Zero doubles as "not MPEG audio", so callers use the result as a condition as well as a layer
// number.
int mpeg_layer(AVCodecID codec) {
    switch (codec) {
        case AV_CODEC_ID_MP1:
            return 1;
        case AV_CODEC_ID_MP2:
            return 2;
        case AV_CODEC_ID_MP3:
            return 3;
        default:
            return 0;
    }
}

std::string row_text(int row) { return "row " + std::to_string(row); }

std::string mode_text(bool mono) { return mono ? "mono" : "stereo"; }

std::string differs(int row, const std::string& what, const std::string& value,
                    const std::string& first_value) {
    return row_text(row) + ": " + what + " " + value + ", row 1 has " + first_value;
}

std::string hz(int rate) { return std::to_string(rate) + " Hz"; }

// FFmpeg returns null for a profile it has no name for, and a std::string must not be built from
// null.
std::string aac_profile_text(int profile) {
    const char* name = avcodec_profile_name(AV_CODEC_ID_AAC, profile);
    return name ? name : "unknown";
}

// The first parameter in which `row` differs from `first` for their codec,
// or an empty string.
std::string first_difference(int row, const JoinInput& in, const JoinInput& first) {
    // The codec comes first because the later checks look only at in.codec and rely on both rows
    // sharing it. For PCM it also settles the sample format, since each format has its own codec
    // id.
    if (in.codec != first.codec) {
        const int layer = mpeg_layer(in.codec);
        const int first_layer = mpeg_layer(first.codec);
        // Two MPEG layers are different codec ids, so MP2 against MP3 is worded as layer 2 against
        // layer 3 instead of as two codec names.
        if (layer && first_layer)
            return differs(row, "MPEG audio layer", std::to_string(layer),
                           std::to_string(first_layer));
        return differs(row, "codec", avcodec_get_name(in.codec), avcodec_get_name(first.codec));
    }
    if (in.codec == AV_CODEC_ID_AAC && in.profile != first.profile)
        return differs(row, "AAC profile", aac_profile_text(in.profile),
                       aac_profile_text(first.profile));
    if (in.sample_rate != first.sample_rate)
        return differs(row, "sample rate", hz(in.sample_rate), hz(first.sample_rate));
    // MPEG audio compares only mono against not mono and returns here, before the exact channel
    // count check below.
    if (mpeg_layer(in.codec)) {
        if ((in.channels == 1) != (first.channels == 1))
            return differs(row, "channel mode", mode_text(in.channels == 1),
                           mode_text(first.channels == 1));
        return {};
    }
    if (in.codec == AV_CODEC_ID_FLAC && in.bits != first.bits)
        return differs(row, "bit depth", std::to_string(in.bits) + " bits",
                       std::to_string(first.bits) + " bits");
    if (in.channels != first.channels)
        return differs(row, "channel count", std::to_string(in.channels),
                       std::to_string(first.channels));
    return {};
}

}  // namespace

JoinInput join_input_of(const AVCodecParameters* par) {
    JoinInput in;
    // The default codec, AV_CODEC_ID_NONE, has no join container, so check_join turns such an
    // input down when it is row 1 and reports a codec difference when it follows a joinable row.
    if (!par) return in;
    in.codec = par->codec_id;
    // -99 matches the default in JoinInput, so profiles of other codecs carry no information.
    in.profile = par->codec_id == AV_CODEC_ID_AAC ? par->profile : -99;
    in.sample_rate = par->sample_rate;
    in.channels = par->ch_layout.nb_channels;
    // The raw sample size is preferred; the coded size stands in when the raw one is not set.
    if (par->codec_id == AV_CODEC_ID_FLAC)
        in.bits =
            par->bits_per_raw_sample > 0 ? par->bits_per_raw_sample : par->bits_per_coded_sample;
    return in;
}

std::optional<JoinContainer> join_container(AVCodecID codec) {
    // FFmpeg's MP3 muxer takes layer III only; its raw MPEG audio muxer the rest.
    if (mpeg_layer(codec) == 3) return JoinContainer{"mp3", ".mp3"};
    if (mpeg_layer(codec)) return JoinContainer{"mp2", ".mp2"};
    if (codec == AV_CODEC_ID_FLAC) return JoinContainer{"flac", ".flac"};
    if (codec == AV_CODEC_ID_AAC) return JoinContainer{"ipod", ".m4a"};
    // Interleaved PCM the WAV container holds and a packet copy may split.
    switch (codec) {
        case AV_CODEC_ID_PCM_U8:
        case AV_CODEC_ID_PCM_S16LE:
        case AV_CODEC_ID_PCM_S24LE:
        case AV_CODEC_ID_PCM_S32LE:
        case AV_CODEC_ID_PCM_F32LE:
        case AV_CODEC_ID_PCM_F64LE:
            if (pcm_sample_bytes(codec) > 0) return JoinContainer{"wav", ".wav"};
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

JoinVerdict check_join(const std::vector<JoinInput>& rows) {
    JoinVerdict v;
    if (rows.empty()) {
        v.cause = "there are no inputs to join";
        return v;
    }
    const JoinInput& first = rows.front();
    // Testing row 1 is enough: a later row with another codec fails in first_difference.
    if (!join_container(first.codec)) {
        v.row = 1;
        v.cause = row_text(1) + ": " +
                  (first.codec == AV_CODEC_ID_NONE ? std::string("no audio codec is known")
                                                   : std::string(avcodec_get_name(first.codec))) +
                  " cannot be joined without re-encoding";
        return v;
    }
    // Equality with row 1 proves nothing if its own values are unknown. Once its rate is positive,
    // a later row with rate 0 counts as different.
    if (first.sample_rate <= 0 || first.channels <= 0) {
        v.row = 1;
        v.cause = row_text(1) + ": its sample rate or channel count is unknown";
        return v;
    }
    for (std::size_t i = 1; i < rows.size(); ++i) {
        // Rows are numbered from 1 in messages, so index 1 is reported as row 2.
        std::string cause = first_difference(static_cast<int>(i) + 1, rows[i], first);
        if (!cause.empty()) {
            v.row = static_cast<int>(i) + 1;
            v.cause = std::move(cause);
            return v;
        }
    }
    v.joinable = true;
    return v;
}

// Reads the first four bytes only. For example, FF FB 90 00 gives version 3, layer code 1 and rate
// code 0, hence layer III, 44100 Hz, not mono.
std::optional<MpegFrameShape> mpeg_frame_shape(const std::uint8_t* data, std::size_t size) {
    if (!data || size < 4) return std::nullopt;
    if (data[0] != 0xFF || (data[1] & 0xE0) != 0xE0) return std::nullopt;
    const unsigned version = (data[1] >> 3) & 3;  // 0: MPEG 2.5, 2: MPEG 2, 3: MPEG 1
    const unsigned layer_code = (data[1] >> 1) & 3;
    const unsigned rate_code = (data[2] >> 2) & 3;
    // These are the reserved codes. Refusing rate code 3 also keeps the index inside kRates, and
    // refusing layer code 0 turns away ADTS headers, which share the sync bits.
    if (version == 1 || layer_code == 0 || rate_code == 3) return std::nullopt;
    static constexpr int kRates[3] = {44100, 48000, 32000};
    MpegFrameShape s;
    s.layer = 4 - static_cast<int>(layer_code);
    // The table holds MPEG 1 rates; MPEG 2 halves them and MPEG 2.5 quarters them, so 44100
    // becomes 22050 or 11025.
    s.sample_rate = kRates[rate_code] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    // Only mode 3 is single channel; stereo, joint stereo and dual channel all count as not mono.
    s.mono = ((data[3] >> 6) & 3) == 3;
    return s;
}

// A rate or bit depth of 0 is passed over. The channel clause is the untested last case, so call
// this only when one of the three values really differs.
std::string flac_format_change_cause(int row, int sample_rate, int bits, int channels,
                                     const JoinInput& expected) {
    const std::string at = row_text(row) + ": the ";
    if (sample_rate > 0 && sample_rate != expected.sample_rate)
        return at + "sample rate changes to " + hz(sample_rate) + " mid-file, row 1 has " +
               hz(expected.sample_rate);
    if (bits > 0 && bits != expected.bits)
        return at + "bit depth changes to " + std::to_string(bits) + " bits mid-file, row 1 has " +
               std::to_string(expected.bits) + " bits";
    return at + "channel count changes to " + std::to_string(channels) + " mid-file, row 1 has " +
           std::to_string(expected.channels);
}

std::string mpeg_shape_change_cause(int row, const MpegFrameShape& found,
                                    const MpegFrameShape& expected) {
    const std::string at = row_text(row) + ": the ";
    if (found.layer != expected.layer)
        return at + "MPEG audio layer changes to " + std::to_string(found.layer) +
               " mid-file, row 1 has " + std::to_string(expected.layer);
    if (found.sample_rate != expected.sample_rate)
        return at + "sample rate changes to " + hz(found.sample_rate) + " mid-file, row 1 has " +
               hz(expected.sample_rate);
    // Reached when layer and rate agree, which leaves the channel mode as the only field that can
    // differ.
    return at + "channel mode changes to " + mode_text(found.mono) + " mid-file, row 1 has " +
           mode_text(expected.mono);
}

std::optional<AdtsShape> adts_shape(const std::uint8_t* data, std::size_t size) {
    static constexpr int kRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                       22050, 16000, 12000, 11025, 8000,  7350};
    // The mask demands the sync bits and a zero layer field but ignores the MPEG version and CRC
    // bits, so a second byte of F0, F1, F8 or F9 passes.
    if (!data || size < 7 || data[0] != 0xFF || (data[1] & 0xF6) != 0xF0) return std::nullopt;
    const int rate_index = (data[2] >> 2) & 0x0F;
    if (rate_index >= 13) return std::nullopt;
    // The channel configuration straddles two bytes: its high bit ends byte 2 and its low two bits
    // start byte 3. Bytes 2 and 3 of 50 80 give profile 1, rate index 4 (44100 Hz) and
    // configuration 2.
    return AdtsShape{data[2] >> 6, kRates[rate_index], ((data[2] & 1) << 2) | (data[3] >> 6)};
}

std::size_t adts_frame_bytes(const std::uint8_t* data, std::size_t size) {
    if (!adts_shape(data, size)) return 0;
    // The 13-bit length is spread over three bytes as 2, 8 and 3 bits. With bytes 3 to 5 of 80 2E
    // 7F it is 0 + 368 + 3 = 371. It is not compared with `size`, so the caller has to check that
    // the whole frame is present.
    return (static_cast<std::size_t>(data[3] & 0x03) << 11) |
           (static_cast<std::size_t>(data[4]) << 3) | (data[5] >> 5);
}

std::string adts_shape_change_cause(int row, const AdtsShape& found, const AdtsShape& expected,
                                    const JoinInput& first) {
    const std::string at = row_text(row) + ": the ";
    // Change is judged against the row's own first frame, header against header, while the text
    // quotes row 1's probed values.
    if (found.profile != expected.profile)
        return at + "AAC profile changes to " + aac_profile_text(found.profile) +
               " mid-file, row 1 has " + aac_profile_text(first.profile);
    if (found.sample_rate != expected.sample_rate) {
        // With spectral band replication the stream plays at twice the core rate.
        const int factor =
            expected.sample_rate > 0 && first.sample_rate == 2 * expected.sample_rate ? 2 : 1;
        return at + "sample rate changes to " + hz(found.sample_rate * factor) +
               " mid-file, row 1 has " + hz(first.sample_rate);
    }
    // Configurations 1 to 6 equal their channel count, but 7 stands for eight channels.
    const int channels = found.channel_config == 7 ? 8 : found.channel_config;
    return at + "channel count changes to " + std::to_string(channels) + " mid-file, row 1 has " +
           std::to_string(first.channels);
}

}  // namespace tonvale

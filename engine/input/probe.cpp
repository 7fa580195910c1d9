#include "engine/input/probe.h"

#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "engine/bitstream/mpeg_audio_seek.h"
#include "engine/cut/ogg_edges.h"
#include "engine/input/av_input.h"
#include "engine/output/file_ops.h"
#include "engine/output/output_naming.h"

namespace tonvale {
namespace {

bool is_skipped_codec(AVCodecID id) {
    return id == AV_CODEC_ID_PNG || id == AV_CODEC_ID_DVD_NAV || id == AV_CODEC_ID_MJPEG;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Whether the file FFmpeg could not open is a free-format MP3 (FFmpeg says
// no more than "invalid argument" of one): its first frames, after an ID3v2
// tag if any.
bool free_format_mp3(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    std::uint8_t tag[10];
    std::int64_t at = 0;
    if (read_at(fd, tag, sizeof tag, 0) == static_cast<std::int64_t>(sizeof tag) &&
        std::memcmp(tag, "ID3", 3) == 0)
        at = 10 + ((tag[6] & 0x7F) << 21 | (tag[7] & 0x7F) << 14 | (tag[8] & 0x7F) << 7 |
                   (tag[9] & 0x7F));
    std::vector<std::uint8_t> frames(std::size_t{16} << 10);
    const std::int64_t got = read_at(fd, frames.data(), frames.size(), at);
    ::close(fd);
    return got > 0 &&
           begins_with_free_format_mpeg_audio(frames.data(), static_cast<std::size_t>(got));
}

}  // namespace

ProbeResult probe(const std::string& path, const InterruptSource* interrupt) {
    ProbeResult found;
    auto refuse = [&found](int error, int code) {
        found.cause = FailureCause{FailureStep::Open, error, false};
        found.code = code;
        return found;
    };

    InputFormatPtr fmt;
    if (const int ret = open_input_file(path, fmt, interrupt); ret < 0)
        return refuse(
            ret != kErrorNotRegularFile && free_format_mp3(path) ? kErrorFreeFormatMp3 : ret, -1);
    if (const int ret = read_stream_info(fmt.get()); ret < 0)
        return refuse(free_format_mp3(path) ? kErrorFreeFormatMp3 : ret, -2);

    const bool named_mp3 =
        equals_ignoring_case(path_extension_text(fmt->url ? fmt->url : ""), "mp3");

    std::vector<CodecContextPtr> decoders;
    try {
        decoders.resize(fmt->nb_streams);
    } catch (const std::bad_alloc&) {
        return refuse(AVERROR(ENOMEM), -12);
    }

    bool has_video = false;
    int decoded_streams = 0;
    bool described_audio = false;  // an audio stream whose rate and channels FFmpeg read
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        const AVCodecParameters* par = fmt->streams[i]->codecpar;
        // A cover picture is no video, whatever image it holds (or fails to hold).
        if (is_skipped_codec(par->codec_id) || par->codec_type == AVMEDIA_TYPE_SUBTITLE ||
            (fmt->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC))
            continue;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO) has_video = true;
        CodecContextPtr ctx;
        // AVERROR(ENOMEM) is -12, the result for a context that cannot be allocated.
        if (const int ret = open_stream_decoder(fmt->streams[i], ctx); ret < 0)
            return refuse(ret, ret);
        if (!ctx) continue;
        decoders[i] = std::move(ctx);
        ++decoded_streams;
        if (par->codec_type == AVMEDIA_TYPE_AUDIO && par->sample_rate > 0 &&
            par->ch_layout.nb_channels > 0) {
            if (!described_audio) {
                found.sample_rate = par->sample_rate;
                found.channels = par->ch_layout.nb_channels;
                found.bit_rate = par->bit_rate > 0 ? par->bit_rate : fmt->bit_rate;
            }
            described_audio = true;
        }

        found.duration_us = heard_duration(fmt.get());
        found.start_time_us = 0;
        if (named_mp3) {
            switch (par->codec_id) {
                case AV_CODEC_ID_AAC:
                    found.aac_in_mp3 = true;
                    break;
                case AV_CODEC_ID_MP2:
                    found.mp2_in_mp3 = true;
                    break;
                case AV_CODEC_ID_PCM_S16LE:
                    found.pcm_in_mp3 = true;
                    break;
                case AV_CODEC_ID_FLAC:
                    found.flac_in_mp3 = true;
                    break;
                default:
                    break;
            }
        }
    }
    if (has_video) return refuse(kErrorHoldsVideo, -1);
    found.code = 0;
    // Opened, but nothing in it could be decoded: say so where the caller
    // would refuse it. A reader chosen by the file's name that found no
    // frame in it (no rate, no channels) was given bytes that are not its
    // format: invalid data, not a length it could not read.
    if (found.duration_us <= 0)
        found.cause = FailureCause{FailureStep::Open,
                                   decoded_streams == 0 ? AVERROR_DECODER_NOT_FOUND
                                   : !described_audio   ? AVERROR_INVALIDDATA
                                                        : kErrorNoLength,
                                   false};
    return found;
}

ProbeResult probe(const std::string& path, const std::atomic<std::uint8_t>& stop) {
    InterruptSource interrupt;
    interrupt.stop = &stop;
    return probe(path, &interrupt);
}

std::string ProbeResult::real_extension() const {
    if (aac_in_mp3) return ".aac";
    if (mp2_in_mp3) return ".mp2";
    if (pcm_in_mp3) return ".wav";
    if (flac_in_mp3) return ".flac";
    return {};
}

bool unreadable_as_audio(const FailureCause& cause) {
    // A demuxer that cannot parse what it was given says "invalid data";
    // FFmpeg's MP3 reader, chosen by a ".mp3" name, says "invalid argument"
    // of bytes that are no MP3 ("Failed to read frame size").
    return cause.step == FailureStep::Open &&
           (cause.error == AVERROR_INVALIDDATA || cause.error == AVERROR(EINVAL));
}

}  // namespace tonvale

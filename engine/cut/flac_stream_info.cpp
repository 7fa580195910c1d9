/*
 * Makes a copy of the stream's FLAC header block fit the clip and sends it to the muxer as side
 * data on a packet without audio. The copy gets the clip's sample count, no checksum and, where
 * known, its block sizes, while the stream's own extradata stays untouched. The end time must be
 * final, so the call belongs after the last audio packet and before the trailer.
 */
#include "engine/cut/flac_stream_info.h"

#include <cstring>

#include "engine/input/av_ptr.h"

extern "C" {
#include <libavutil/intreadwrite.h>
}

namespace tonvale {
namespace {

constexpr int kFlacStreamInfoBytes = 34;

}  // namespace

void set_flac_total_samples(std::uint8_t* info, std::int64_t total) {
    // 36-bit total sample count: low nibble of byte 13 and bytes 14..17.
    info[13] = static_cast<uint8_t>((info[13] & 0xF0) | ((total >> 32) & 0x0F));
    for (int b = 0; b < 4; ++b) info[14 + b] = static_cast<uint8_t>(total >> (24 - 8 * b));
    // The last 16 bytes are the MD5 of the audio; all zeros mean unknown.
    std::memset(info + 18, 0, 16);
}

int write_flac_clip_stream_info(AVFormatContext* ctx, int stream, std::int64_t first_pts,
                                std::int64_t end_pts, int min_block_size, int max_block_size) {
    if (!ctx || stream < 0 || first_pts == AV_NOPTS_VALUE) return 0;
    const AVStream* st = ctx->streams[stream];
    const AVCodecParameters* par = st->codecpar;
    if (par->codec_id != AV_CODEC_ID_FLAC || std::strcmp(ctx->oformat->name, "flac") != 0 ||
        par->sample_rate <= 0)
        return 0;
    const uint8_t* info = par->extradata;
    int size = par->extradata_size;
    // Extradata may be the bare block or begin with the 4-byte marker and a 4-byte block header,
    // which are skipped.
    if (size >= 8 + kFlacStreamInfoBytes && std::memcmp(info, "fLaC", 4) == 0) {
        info += 8;
        size -= 8;
    }
    if (!info || size < kFlacStreamInfoBytes) return 0;
    const std::int64_t total =
        av_rescale_q(end_pts - first_pts, st->time_base, AVRational{1, par->sample_rate});
    PacketPtr pkt(av_packet_alloc());
    if (!pkt) return AVERROR(ENOMEM);
    uint8_t* header =
        av_packet_new_side_data(pkt.get(), AV_PKT_DATA_NEW_EXTRADATA, kFlacStreamInfoBytes);
    if (!header) return AVERROR(ENOMEM);
    std::memcpy(header, info, kFlacStreamInfoBytes);
    set_flac_total_samples(header, total);
    if (min_block_size > 0 && max_block_size >= min_block_size) {
        AV_WB16(header, min_block_size);
        AV_WB16(header + 2, max_block_size);
        std::memset(header + 4, 0, 6);  // smallest and largest frame: unknown
    }
    pkt->stream_index = stream;
    pkt->pts = pkt->dts = end_pts;
    // Takes over the packet's contents, leaving only the empty shell for PacketPtr to free.
    return av_interleaved_write_frame(ctx, pkt.get());
}

}  // namespace tonvale

/*
 * Sets the MP4 muxer's movie time unit to one sample and moves the edge of a clip too short to be
 * decoded.
 */
#include "engine/cut/mp4_edges.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/opt.h>
}

namespace tonvale {

int set_mp4_sample_timescale(AVFormatContext* ctx, int sample_rate) {
    if (!ctx || !ctx->priv_data || sample_rate <= 0) return AVERROR(EINVAL);
    return av_opt_set_int(ctx->priv_data, "movie_timescale", sample_rate, 0);
}

void keep_mp4_short_clip(std::int64_t& start, std::int64_t& end, std::int64_t packet_first,
                         std::int64_t packet_end, bool more_follow) {
    // With packet [1024, 2048), clip [1500, 1600) has 100 samples against 476 before it.
    if (end > packet_end || end - start > start - packet_first) return;
    if (more_follow)
        end = packet_end + 1;
    else
        start = packet_first;
}

}  // namespace tonvale

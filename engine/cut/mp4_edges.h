#pragma once
// What a clip of AAC copied into an MP4 file (.m4a) states so that readers
// decode exactly the clip's samples (engine/cut/trimmed_edges.h drives it).
//
// An AAC packet's samples are the overlap of its transform with the one
// before, so a clip keeps the packet before its start's (the priming
// packet). Its edit list maps the clip onto the decoded samples: FFmpeg's
// MP4 muxer writes one from the first packet's time before 0 (the media
// time: the priming packet and the part of the start's packet before the
// start) and from the sum of the packets' durations (the length, so the last
// packet's duration ends the clip). FFmpeg's reader drops the samples before
// the media time; it decodes the last packet whole, so through FFmpeg a clip
// ends at the end of the packet that holds its end (up to 1023 samples past
// it), where readers that honour the edit list's length end it exactly.

#include <cstdint>

extern "C" {
#include <libavformat/avformat.h>
}

namespace tonvale {

// The longest AAC packet (HE-AAC: 2048 samples).
inline constexpr std::int64_t kAacLongestPacket = 2048;

// Sets the MP4 muxer of `ctx` to count the movie's times (the edit list's
// length among them) in `sample_rate` units instead of thousandths of a
// second, so that the length is exact to the sample. Before the header.
int set_mp4_sample_timescale(AVFormatContext* ctx, int sample_rate);

// FFmpeg's MP4 reader drops a clip's only packet (the one holding both its
// start and its end) when the clip is no longer than the stretch of that
// packet before the start: it decodes nothing. Such a clip is kept one
// sample into the next packet, or, with no packet after it, from the
// packet's start. `start`, `end`: the clip; `packet_first`, `packet_end`:
// the packet holding the start; `more_follow`: a packet follows it. Updates
// `start` and `end` (samples).
void keep_mp4_short_clip(std::int64_t& start, std::int64_t& end, std::int64_t packet_first,
                         std::int64_t packet_end, bool more_follow);

}  // namespace tonvale

#pragma once
// What a clip copied into an Ogg file states so that readers decode exactly
// the clip's samples (engine/cut/trimmed_edges.h drives it):
//
// - Opus: a stream's OpusHead header says how many decoded samples to drop
//   at its start (pre-skip, at most 65535), and the granule position of its
//   last page where it ends. A clip keeps packets from kOpusPreRoll samples
//   before its start, so that the decoder has settled when the clip begins,
//   and its pre-skip drops them and the part of the start's packet before
//   the start. FFmpeg's Ogg muxer computes a packet's granule position as its
//   time + duration + the stream's initial padding; its reader turns the
//   last page's into end trimming. FFmpeg 5.1's decoder drops what is left
//   of a pre-skip when the packet carrying the end trimming comes: a clip
//   that begins and ends inside one packet starts, through FFmpeg, at that
//   packet's start.
// - Vorbis: a packet's samples are the overlap of its block with the one
//   before, so a clip keeps the packet before its start's. The first audio
//   page's granule position below the samples decoded from it trims the
//   start (libvorbis does it at the page's last packet, so that page holds
//   just the first two packets); the last page's trims the end. FFmpeg's
//   reader honours the end only and starts at the start's packet.
//   A clip whose packets fit on one page (the first is also the last: the
//   start's packet and the one before) is timed the way FFmpeg's reader
//   times such a page: from 0 at the first packet, as long as FFmpeg's
//   Vorbis parser takes it to be; libvorbis then ends it up to that much
//   late.
// - A chained file (a second stream begins after the first has ended, as
//   when Ogg files are concatenated) restarts its times with each stream:
//   no time in it names one place, so it is refused.

#include <cstdint>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

namespace tonvale {

// Samples (48 kHz, 400 ms) decoded ahead of an Opus clip's start. The
// decoder's state settles in about that: after the 80 ms Opus asks for at
// least, the first samples still differ from the input's decode by up to 4%
// of full scale, after 240 ms by 0.02%, after 400 ms by no more than the
// rest of the clip does.
inline constexpr std::int64_t kOpusPreRoll = 19200;
// The longest Opus packet (120 ms).
inline constexpr std::int64_t kOpusLongestPacket = 5760;
// The longest Vorbis packet (half of the largest block, 8192 samples).
inline constexpr std::int64_t kVorbisLongestPacket = 4096;

// Writes `samples` as the pre-skip of the OpusHead header held in `par`'s
// extradata and as `par`'s initial padding (which FFmpeg's Ogg muxer adds to
// every granule position). AVERROR_INVALIDDATA when the extradata is no
// OpusHead header, AVERROR(ERANGE) when `samples` is outside 0..65535.
int set_opus_pre_skip(AVCodecParameters* par, std::int64_t samples);

// The duration FFmpeg's Vorbis parser gives `pkt` as the first packet of a
// stream described by `par` (it takes the block before it to be a short
// one); -1 when the packet or the headers cannot be parsed.
std::int64_t vorbis_first_packet_duration(const AVCodecParameters* par, const AVPacket* pkt);

// The length of `ctx`'s audio as it is heard (AV_TIME_BASE units): its
// duration, less an Ogg Opus stream's pre-skip, which FFmpeg's Ogg reader
// counts in (the last page's granule position counts the samples the
// pre-skip drops).
std::int64_t heard_duration(const AVFormatContext* ctx);

// Whether the Ogg file `path` chains streams: its last page belongs to no
// stream that begins the file, or a page in the file's last 64 KiB begins a
// stream. Reads the first pages and the last 64 KiB only. False when the
// file cannot be read as Ogg (its reader reports that itself).
bool ogg_file_is_chained(const std::string& path);

}  // namespace tonvale

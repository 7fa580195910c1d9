#pragma once
// The length of an MPEG audio file (MP3, MP2) whose header does not count
// its frames.
//
// Without an Info (Xing) or VBRI frame stating the frame count, FFmpeg
// guesses the length from the bit rate of the first frames it reads, which
// for a VBR file can be far off: a loud start makes a long quiet file seem
// short, a quiet start makes it seem long. Every frame of one stream lasts
// the same, and its header alone says where the next one begins, so counting
// the frames gives the exact length without decoding anything.

#include <cstdint>

extern "C" {
#include <libavformat/avformat.h>
}

namespace tonvale {

// For a context opened on an MPEG audio file whose stream information has
// been read and whose length FFmpeg only estimated from the bit rate: counts
// the frames from `first_frame` to the end of the file and sets the stream's
// and the context's duration to their length (what a full decode yields).
// `first_frame` is the read position at which opening the file left the
// context: its first audio frame, after the tags and after an Info frame
// that FFmpeg skipped. The context's read position is not used. Bytes that
// are no frame inside the file are stepped over to the next frame, as the
// demuxer does (the damaged frame before them counts whole), and a last
// frame the end of the file cuts short counts, as a decoder takes it.
// Returns 1 when it set the length; 0 when it left FFmpeg's: not such a
// file, a change of layer, sample rate or channel count, or more than a
// megabyte without a frame; a negative error code when reading failed or
// the context's interrupt callback said stop.
int count_mpeg_audio_length(AVFormatContext* ctx, std::int64_t first_frame);

}  // namespace tonvale

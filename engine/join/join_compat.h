#pragma once
// Whether the inputs of a merge can be joined by copying their packets, one
// input after the other, into one file of their own container: a plain join
// is valid only when every input has the same codec and the parameters a
// reader takes from the file's header once for the whole stream.
//
//   MP3 (MPEG audio): same layer, sample rate and channel mode (mono or not);
//                     any bit rate, CBR and VBR mixed.
//   FLAC:             same sample rate, bit depth and channel count.
//   PCM (WAV):        same sample format, sample rate and channel count.
//   AAC:              same profile, sample rate and channel count.
// Any other codec is not joined without re-encoding.
//
// Pure functions over probed parameters and frame headers; any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/codec_par.h>
}

#include "engine/join/copy_join.h"

namespace tonvale {

// What a packet join depends on, read from one input's audio stream.
struct JoinInput {
    AVCodecID codec = AV_CODEC_ID_NONE;
    int profile = -99;  // AAC: FF_PROFILE_AAC_*; unused otherwise
    int sample_rate = 0;
    int channels = 0;
    int bits = 0;  // FLAC: bits per sample; unused otherwise
};

JoinInput join_input_of(const AVCodecParameters* par);

// The container a packet join of `codec` writes: its muxer and the output's
// extension (".mp3", ".flac", ".wav", ".m4a"), or null for a codec that is not
// joined without re-encoding.
struct JoinContainer {
    const char* muxer;
    const char* extension;
};
std::optional<JoinContainer> join_container(AVCodecID codec);

// The verdict (copy_join.h) on the rows in their order.
JoinVerdict check_join(const std::vector<JoinInput>& rows);

// The shape an MPEG audio frame header states. Frames within one stream that
// state another shape than its first frame make a packet join invalid (and
// most players stumble over them).
struct MpegFrameShape {
    int layer = 0;  // 1..3
    int sample_rate = 0;
    bool mono = false;
    bool operator==(const MpegFrameShape&) const = default;
};
std::optional<MpegFrameShape> mpeg_frame_shape(const std::uint8_t* data, std::size_t size);

// The clause for a frame of row `row` (1-based) whose shape `found` differs
// from `expected`, the shape of row 1, e.g. "row 2: the sample rate changes
// to 48000 Hz mid-file, row 1 has 44100 Hz".
std::string mpeg_shape_change_cause(int row, const MpegFrameShape& found,
                                    const MpegFrameShape& expected);

// The same for a FLAC frame of row `row` whose sample rate, bit depth or
// channel count (0: the stream header's) differs from row 1's `expected`.
std::string flac_format_change_cause(int row, int sample_rate, int bits, int channels,
                                     const JoinInput& expected);

// What the 7-byte header of an ADTS frame (AAC as raw .aac files carry it,
// and as FFmpeg's demuxer hands their packets on) says of the stream.
struct AdtsShape {
    int profile = 0;         // FF_PROFILE_AAC_*: the header's object type less 1
    int sample_rate = 0;     // of the core coder, in Hz
    int channel_config = 0;  // 0: stated in the frame itself
    bool operator==(const AdtsShape&) const = default;
};
std::optional<AdtsShape> adts_shape(const std::uint8_t* data, std::size_t size);

// The length of the ADTS frame starting at `data`, its header included, as
// the header states it; 0 when `data` starts no ADTS header.
std::size_t adts_frame_bytes(const std::uint8_t* data, std::size_t size);

// The clause for an ADTS frame of row `row` whose shape `found` differs from
// `expected`, the row's first frame (which passed for row 1's `first`).
std::string adts_shape_change_cause(int row, const AdtsShape& found, const AdtsShape& expected,
                                    const JoinInput& first);

}  // namespace tonvale

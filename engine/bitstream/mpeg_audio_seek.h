#pragma once
// Seeking in an MPEG audio file (MP3, MP2) without reading it through.
//
// Such a file has no index, so FFmpeg lands exactly on the frame at a time by
// reading and parsing every packet from the beginning of the file. The frame
// headers alone say where each frame begins and how long it lasts; walking
// them finds the same frame far faster. The frame found is handed to FFmpeg as
// an index entry, and av_seek_frame() then goes straight there and goes on
// exactly as it would have after reading up to it.
//
// FFmpeg's first packets are checked against the headers first. A walk
// starts from the nearest entry FFmpeg holds before the target (a packet it
// read, or a frame an earlier walk found) and checks every entry it passes.
// It gives up, leaving the seek entirely to FFmpeg, on anything but an
// unbroken run of frames of one kind: junk between frames, a tag, a
// free-format frame, a change of layer or sample rate, the end of the file.

#include <cstdint>

extern "C" {
#include <libavformat/avformat.h>
}

namespace tonvale {

// Header facts of one MPEG audio frame.
struct MpegAudioFrame {
    int bytes = 0;    // whole frame, header included
    int samples = 0;  // per channel
    int sample_rate = 0;
    int bit_rate = 0;  // bits per second
};

// Reads a 4-byte frame header (big-endian). False for anything that is not
// the header of a frame whose size the header gives (free format, reserved
// values, no sync).
bool parse_mpeg_audio_header(std::uint32_t header, MpegAudioFrame& out);

// Whether `data` (a file's first bytes) begins, after an ID3v2 tag if any,
// with free-format MPEG audio: a frame header that states no bit rate,
// followed within the bytes by another of the same kind. FFmpeg's reader
// cannot find where such frames end.
bool begins_with_free_format_mpeg_audio(const std::uint8_t* data, std::size_t size);

// For a context opened on an MPEG audio file, whose stream information has
// been read, and before av_seek_frame(ctx, -1, target_us, AVSEEK_FLAG_BACKWARD)
// (or avformat_seek_file() with target_us as the latest landing point):
// adds the index entries that let that seek go straight to the frame holding
// target_us. Reads a few packets and moves the read position on the way (the
// seek puts both right). Returns true when it added entries, false when it
// left the seek to FFmpeg.
bool index_mpeg_audio_seek(AVFormatContext* ctx, std::int64_t target_us);

}  // namespace tonvale

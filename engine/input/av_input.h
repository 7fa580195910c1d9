#pragma once
// Opening a user's file for reading, the one way every part of the program
// does it: the probe, the conversion worker, the player and the waveform.
//
// Only the named local file is read, and only when it is a regular file (a
// pipe or a device could block a read for ever or never end). The protocol
// whitelist is "file", and every nested open a demuxer attempts (playlists,
// concat lists, HLS and the like, which could pull in other files or the
// network) is refused.
//
// Probing is bounded: every context gets the limits below, so a hostile file
// cannot make opening or reading the stream information read without end,
// create streams without end, or run for minutes. These are the only options
// the program ever hands to the demuxer.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/input/av_ptr.h"

namespace tonvale {

// Bytes the demuxer may read to detect the format and to fill in the stream
// information.
inline constexpr std::int64_t kMaxProbeBytes = 5'000'000;
inline constexpr std::int64_t kMaxFormatProbeBytes = 1 << 20;
// Stream time, in microseconds, that reading the stream information may cover.
inline constexpr std::int64_t kMaxAnalyzeDurationUs = 10'000'000;
// Packets per stream that reading the stream information may decode.
inline constexpr int kMaxProbePackets = 2500;
// A demuxer that meets more streams than this fails; no audio file has them.
inline constexpr int kMaxInputStreams = 64;
// The largest single block FFmpeg may allocate in this process, set by the
// first open_input_file(). A header that claims a 2 GB tag makes a demuxer
// allocate (and zero) that much before it reads a byte of it; no audio file
// needs a block this large, so such an open now fails with ENOMEM.
inline constexpr std::size_t kMaxFfmpegAllocationBytes = std::size_t{256} << 20;
// Bytes of the file that opening it may read (the headers and tags, a large
// cover picture included), and that reading the stream information may read
// beyond where it started: a few times what its probing may take, since it
// also reads the packets of streams it skips. A demuxer that keeps reading
// past these (in gigabytes of zeros, say) gives up with AVERROR_EXIT.
inline constexpr std::int64_t kMaxOpenBytes = 256 << 20;
inline constexpr std::int64_t kMaxStreamInfoBytes = 4 * kMaxProbeBytes;
// Wall-clock limits of opening a file and of reading its stream information,
// each on top of any deadline the caller gives.
inline constexpr std::chrono::milliseconds kOpenTimeLimit{10'000};
inline constexpr std::chrono::milliseconds kStreamInfoTimeLimit{10'000};

// Lets a blocking FFmpeg call give up: when the stop flag reads non-zero or
// the deadline has passed, FFmpeg's interrupt callback says "abort". The
// object must outlive the context it was given to. Any thread may set the
// flag; FFmpeg polls it on the thread that runs the call.
struct InterruptSource {
    const std::atomic<std::uint8_t>* stop = nullptr;
    const std::atomic<bool>* stop_bool = nullptr;
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();

    bool should_abort() const;
    static int callback(void* opaque);
};

// Opens `path_utf8` with FFmpeg's demuxer (no forced format). Returns 0 and
// fills `out`, or a negative FFmpeg error code: AVERROR(ENOENT) and the like
// when the file cannot be opened, AVERROR(EISDIR) for a folder,
// kErrorNotRegularFile (failure_cause.h) for a pipe, device or socket,
// AVERROR_EXIT when `interrupt`, kOpenTimeLimit or kMaxOpenBytes stopped it.
// `interrupt` may be null; when given it stays attached to the context.
int open_input_file(const std::string& path_utf8, InputFormatPtr& out,
                    const InterruptSource* interrupt = nullptr);

// avformat_find_stream_info for a context from open_input_file, given up
// after kStreamInfoTimeLimit (AVERROR_EXIT) as well as when the context's own
// interrupt source says so, or after reading kMaxStreamInfoBytes (FFmpeg
// itself would report that as success with
// incomplete streams). An MP3 (or MP2) file without a frame count in its
// header then has its frames counted for its length (count_mpeg_audio_length
// in engine/bitstream/mpeg_audio_length.h): this reads the file to its end
// (about 0.1 s for 200 MB), stopped only by the context's interrupt source.
// At most once per context: FFmpeg crashes on a second call after an
// interrupted one. Same thread as the one that uses the context.
int read_stream_info(AVFormatContext* ctx);

// av_read_frame, except that a read that fails at the end of the file with
// no read error of its own is the end of the input (AVERROR_EOF): a last
// frame cut short, which some demuxers (raw AAC) report as an I/O error.
// The whole frames before it are kept, as the FFmpeg command line keeps
// them; a failing disk still fails.
int read_input_frame(AVFormatContext* ctx, AVPacket* pkt);

// av_seek_frame(ctx, -1, target_us, AVSEEK_FLAG_BACKWARD): the nearest
// seek point at or before the target. When that fails (a FLAC file of one
// frame offers no seek point at all), the input is read again from its first
// byte, where the demuxer finds its first packet, so that no packet at or
// after the target is lost. Returns what the last seek returned.
int seek_at_or_before(AVFormatContext* ctx, std::int64_t target_us);

// The decoder of one stream of a context from open_input_file, set up the
// one way every reader does it: FFmpeg's decoder for the stream's codec,
// given the stream's parameters and its time base (the time base of the
// packets it is sent). An audio or video decoder is opened; a context for
// another kind of stream is left unopened (it only describes the stream).
// `thread_count` 0 lets the decoder use as many threads as it can.
// Returns 0 and fills `out`; 0 with `out` empty when FFmpeg has no decoder
// for the codec; AVERROR(ENOMEM), or the error of copying the parameters or
// of opening the decoder (then `out` is empty). Same thread as the context's.
int open_stream_decoder(const AVStream* stream, CodecContextPtr& out, int thread_count = 1);

// Formats an FFmpeg error code as text (for showing, at the edge only).
std::string av_error_text(int code);

}  // namespace tonvale

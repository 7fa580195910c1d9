#pragma once
// Exact edges for copies into containers that trim their streams' first and
// last packets: Ogg Opus and Vorbis (ogg_edges.h) and AAC in MP4
// (mp4_edges.h). Every other stream keeps the packet rule
// (copy_cut_packets.h).
//
// A clip [start, end) of the input's time line (in samples) keeps the
// packets from the first one its format needs before the start (pre-roll:
// 400 ms for Opus, the packet before the start's for Vorbis and AAC) up to
// the one holding its last sample. They are written with the start at time 0
// (the pre-roll before it) and the last one's duration ending at `end`; the
// muxer turns these times into the container's trims (pre-skip, granule
// positions, edit list).
//
// A copy cut plans its clip by reading ahead from its seek (plan_clip());
// a split plans each part from the packets it has just read, and puts a
// seam between parts of Vorbis or AAC on a packet's start, where FFmpeg,
// which honours only one of those formats' trims, decodes both parts
// exactly (seams_on_packets()).

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "engine/cut/copy_cut_packets.h"
#include "engine/input/av_input.h"
#include "engine/job/failure_cause.h"

namespace tonvale {

enum class TrimFormat : std::uint8_t {
    None,       // the packet rule
    OggOpus,    // pre-skip and the last page's granule position: exact
    OggVorbis,  // the first and last pages' granule positions (FFmpeg: the end only)
    Mp4Aac,     // the edit list (FFmpeg: the start only)
};

// The trim a muxer writes for a stream of `par`'s codec.
TrimFormat trim_format(const AVOutputFormat* muxer, const AVCodecParameters* par);

// One packet's stretch of the input's time line, in samples.
struct PacketSpan {
    std::int64_t first = 0;
    std::int64_t count = 0;
    std::int64_t end() const { return first + count; }
};

// The packet's stretch, from its time and duration in `time_base`.
PacketSpan span_of(const AVPacket* pkt, AVRational time_base, int sample_rate);

class TrimmedClip {
  public:
    TrimmedClip(TrimFormat format, int sample_rate) : format_(format), rate_(sample_rate) {}
    TrimFormat format() const { return format_; }

    // Samples before a clip's start where its first packet may begin: a
    // seek for the clip goes that far back.
    static std::int64_t lead(TrimFormat format);
    // Whether parts that meet should meet on a packet's start.
    static bool seams_on_packets(TrimFormat format);

    // Plans the clip [start, end) from `window`: packets in the input's
    // order, the last one the first that ends after `start`.
    // `more_follow`: a packet follows that one. Returns the index in
    // `window` of the first packet the clip keeps.
    std::size_t plan(const std::vector<PacketSpan>& window, std::int64_t start, std::int64_t end,
                     bool more_follow);
    // The plan wanted a packet from before the window (a seek landed late).
    bool wants_earlier() const { return wants_earlier_; }
    std::int64_t start() const { return start_; }
    std::int64_t end() const { return end_; }
    std::int64_t first_kept() const { return first_kept_; }
    // Moves the end (a split's seam moved to a packet's start or end).
    void set_end(std::int64_t end) { end_ = end; }
    // A Vorbis clip planned to span pages needs a packet after its start's:
    // it cannot end where that packet ends.
    bool needs_packet_after_start() const { return format_ == TrimFormat::OggVorbis && !one_page_; }
    std::int64_t start_packet_end() const { return start_packet_end_; }

    // The output the clip is written to: its muxer and audio stream. Sets
    // what the stream's header states about the clip (the Opus pre-skip,
    // the MP4 time scale); before the header is written.
    int attach(AVFormatContext* out, int stream);

    // A packet of the clip's stream on its way out (times in the output
    // stream's time base, still on the input's time line): kept with its
    // times and duration set, dropped before the clip, or the clip's end.
    ClipPacket apply(AVPacket* pkt);
    // Set when the packets' times went back (a chained Ogg stream): the
    // clip ended there and is not to be kept. 0 otherwise.
    int error() const { return error_; }

  private:
    TrimFormat format_;
    int rate_;
    std::int64_t start_ = 0;
    std::int64_t end_ = 0;
    std::int64_t first_kept_ = 0;
    std::int64_t start_packet_ = 0;  // the packet holding the start
    std::int64_t start_packet_end_ = 0;
    std::int64_t origin_ = 0;  // input sample written at time 0
    bool wants_earlier_ = false;
    bool one_page_ = false;  // Vorbis: the clip's packets fit on its first page
    AVFormatContext* out_ = nullptr;
    AVStream* stream_ = nullptr;
    int kept_ = 0;
    std::int64_t last_first_ = 0;
    int error_ = 0;
};

// The first sample of `st`'s time line (its start time; 0 when unknown).
std::int64_t stream_first_sample(const AVStream* st);

// A sample a second before the stream's first: a seek there lands on its
// first packet (a seek to the first sample may land on the packet after an
// encoder's priming packet, which comes before it).
std::int64_t before_first_sample(const AVStream* st);

// Seeks `in` to the last seek point of `stream` at or before `sample`.
// Returns what av_seek_frame returned.
int seek_to_sample(AVFormatContext* in, int stream, std::int64_t sample);

// Plans `clip` [start, end) of `stream` of the open input `input` (the file
// `path`) by reading its packets from a seek lead() before the start up to
// the packet after the start's, and leaves `input` where the copy reads
// from: `seek_sample`, set here to the seek's target, or
// before_first_sample() when that lies before the stream or the demuxer's
// seek lands past it. An Ogg file is read
// on a demuxer of its own (FFmpeg's Ogg reader mistimes a stream's last page
// when it seeks back over it after reading it, so `input` seeks only once);
// an MP4 file seeks by its index, on `input` itself. Returns 0 or the error
// of opening or reading the file; a clip no packet reaches keeps none.
int plan_clip(AVFormatContext* input, const std::string& path, const InterruptSource* interrupt,
              int stream, TrimmedClip& clip, std::int64_t start, std::int64_t end,
              std::int64_t& seek_sample);

}  // namespace tonvale

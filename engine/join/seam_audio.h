#pragma once
// What the seams made anew in a join without re-encoding share, whatever the
// format (mp3_seam.h for MP3 frames, aac_seam.h for AAC packets): the two
// stretches a seam joins, the coded units read around it, their decoding to
// samples on the file's time line, feeding an encoder those samples, and the
// planning and wording of a seam in the join (copy_join_*_seams.cpp). What
// differs by format (frame grids, the bit reservoir, window shapes) stays in
// each format's own file.
//
// Worker thread (the join's); pure of any state but what it is handed.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/rational.h>
}

#include "engine/input/av_ptr.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVPacket;
struct AVStream;

namespace tonvale {

// The two stretches a seam joins, each on its own file's time line (for
// MP3, the raw one: before any gapless trim).
struct SeamSides {
    std::string left_path;
    std::int64_t left_first = 0;  // the first sample the left row copies (its start)
    std::int64_t left_end = 0;    // the left row's asked end (exclusive); -1: its file's end
    std::string right_path;
    std::int64_t right_start = 0;  // the right row's asked start
    std::int64_t right_end = 0;    // the right row's end (exclusive)
};

// Planar audio, one vector of samples a channel.
using SeamPlanes = std::vector<std::vector<float>>;

// One coded frame or packet of a file, as read.
struct CodedUnit {
    std::int64_t at = 0;  // its first sample on the file's time line
    std::vector<std::uint8_t> bytes;
};

// Seeks `ctx` at or before `target_us` (its time line, microseconds); false
// with `why` when it cannot.
bool seek_for_seam(AVFormatContext* ctx, std::int64_t target_us, std::string& why);

// The next packet of stream `stream` (time base `time_base`) in `pkt`, and
// its time in samples at `sample_rate`: 1; 0 at the file's end; -1 with `why`
// when reading fails or the packet has no time (`no_time` says so). The
// caller unrefs `pkt`.
int read_seam_packet(AVFormatContext* ctx, int stream, AVRational time_base, int sample_rate,
                     AVPacket* pkt, std::int64_t& at, const char* no_time, std::string& why);

// How a format's units decode, and what a failure says.
struct SeamDecodeRules {
    const char* not_opened = "";    // why, when the decoder does not open
    const char* not_decoded = "";   // why, when samples needed are missing
    const char* wrong_kind = "";    // why, when a decoded frame is not of the kind expected
    int unit_samples = 0;           // > 0: every unit decodes to one frame of this many
                                    // samples, timed by its unit (else by the frame's own time)
    int unit_duration = 0;          // > 0: the samples each unit says it lasts
    bool send_errors_fail = false;  // a unit the decoder refuses fails the whole
    int channels = 0;               // > 0: the channels every frame must have (else the
                                    // decoder's)
};

// Decodes `units` (in order, from a fresh decoder of `stream`, whose sample
// rate is `sample_rate`) and keeps the samples [from, to) of every channel;
// what no unit gives stays silent. False, with `why` where the rules say one,
// when any of [need_from, need_to) is missing, a frame is not of the kind
// expected, or there are other than one or two channels. `channels`: the
// channels kept.
bool decode_seam_units(const AVStream* stream, int sample_rate,
                       const std::vector<const CodedUnit*>& units, std::int64_t from,
                       std::int64_t to, std::int64_t need_from, std::int64_t need_to,
                       const SeamDecodeRules& rules, SeamPlanes& out, int& channels,
                       std::string& why);

// The same over any vector of units (or of types built on one).
template <typename Unit>
bool decode_seam_units(const AVStream* stream, int sample_rate, const std::vector<Unit>& units,
                       std::int64_t from, std::int64_t to, std::int64_t need_from,
                       std::int64_t need_to, const SeamDecodeRules& rules, SeamPlanes& out,
                       int& channels, std::string& why) {
    std::vector<const CodedUnit*> list;
    list.reserve(units.size());
    for (const Unit& u : units) list.push_back(&u);
    return decode_seam_units(stream, sample_rate, list, from, to, need_from, need_to, rules, out,
                             channels, why);
}

// The unit of `units` that begins at `at`, or none.
template <typename Unit>
const Unit* seam_unit_at(const std::vector<Unit>& units, std::int64_t at) {
    for (const Unit& u : units)
        if (u.at == at) return &u;
    return nullptr;
}

// How a seam moves so that the audio between the copied units is a whole
// number of units of `n` samples: `moved` samples more (> 0) or fewer (< 0)
// of the left row, at most half a unit; or, where that would run past the
// left file's end (`left_file_end`, -1: not near it), `earlier` samples of
// the right file before its start, when the right file (from
// `right_file_start`) has them, else a unit fewer of the left row.
// `b`: the left row's end; `right_start`: the right row's start; `grid`:
// (seam - right start) must be `grid` modulo n.
struct SeamMove {
    int moved = 0;
    int earlier = 0;
    std::int64_t seam = 0;        // where the left row's audio now ends (b + moved)
    std::int64_t right_from = 0;  // where the right row's audio now begins
};
SeamMove seam_move(std::int64_t b, std::int64_t right_start, std::int64_t grid, int n,
                   std::int64_t left_file_end, std::int64_t right_file_start);

// The encoder of the made units: FFmpeg's encoder `name` for planar float
// audio of `channels` channels at `sample_rate`, `bit_rate` bits a second,
// with `profile` (when not FFmpeg's unknown one), one private option, and
// frames of `frame_size` samples.
struct SeamEncoderSettings {
    const char* name = "";
    const char* missing = "";  // why, when this FFmpeg has no such encoder
    int sample_rate = 0;
    int channels = 0;
    std::int64_t bit_rate = 0;
    int profile = -99;  // FF_PROFILE_UNKNOWN
    const char* option = nullptr;
    const char* option_value = nullptr;
    int frame_size = 0;           // > 0: the samples a frame the encoder must take
    const char* not_opened = "";  // why, when it does not open (or takes other frames)
};
// The encoder, opened; none, with `why` (but when out of memory), when it is
// missing or does not open as asked.
CodecContextPtr open_seam_encoder(const SeamEncoderSettings& settings, std::string& why);

// Feeds the opened encoder `enc` the samples of `feed` (planar float, its
// channels), its frame size at a time, from the first sample, then flushes
// it; its packets go to `out`, in order.
bool encode_seam_feed(AVCodecContext* enc, const SeamPlanes& feed,
                      std::vector<std::vector<std::uint8_t>>& out, std::string& why);

// The left side's samples followed by the right side's, channel by channel.
SeamPlanes join_seam_planes(SeamPlanes left, const SeamPlanes& right);

// a / b rounded towards minus infinity (b > 0).
inline std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Reads a byte run bit by bit, most significant first; past its end, zeros.
class SeamBitReader {
  public:
    SeamBitReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    unsigned get(int n) {
        unsigned v = 0;
        for (int i = 0; i < n; ++i, ++pos_) {
            const std::size_t byte = pos_ >> 3;
            const unsigned bit = byte < size_ ? (data_[byte] >> (7 - (pos_ & 7)) & 1u) : 0u;
            v = v << 1 | bit;
        }
        return v;
    }
    std::size_t left() const { return size_ * 8 > pos_ ? size_ * 8 - pos_ : 0; }
    std::size_t position() const { return pos_; }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// ---- Planning the seams of a join (copy_join_*_seams.cpp) ----

// A row's asked stretch on its file's time line, in samples; `to_end`: it
// runs to the file's end.
struct SeamSpan {
    std::int64_t first = 0;
    std::int64_t end = 0;
    bool to_end = false;
    double length_s = 0;
};
// The stretch of a row from `clip_start` to `clip_end` (seconds; an end not
// after the start, or within a millisecond of the file's length, is the
// file's end) on a time line whose first decoded sample is `offset_s` in,
// `duration_s` long and ending at sample `file_end`.
SeamSpan seam_span(double clip_start, double clip_end, int sample_rate, double offset_s,
                   double duration_s, std::int64_t file_end);

// Whether a row is its whole file (copied straight, meeting as the file has it).
inline bool seam_row_whole(double clip_start, const SeamSpan& span) {
    return clip_start <= 0 && span.to_end;
}

// The sides of the seam between the rows `l` and `r`; `next_first` (>= 0):
// where the seam before moved the left row's start.
SeamSides seam_sides(const std::string& left_path, const SeamSpan& l, std::int64_t next_first,
                     const std::string& right_path, const SeamSpan& r);

// "12 ms": a length for a notice.
std::string seam_ms_text(double seconds);

// "the seam at <output_at> of the output (<left_end> of the input meets
// <right_start>)".
std::string seam_place_text(double output_at_s, const std::string& left_end_text,
                            const std::string& right_start_text);

// What a seam made anew says after its place: " is made anew in 3 MP3 frames
// (78 ms), every other frame copied; it ...", and how far it moved.
struct MadeSeamFacts {
    std::size_t count = 0;   // units made
    const char* units = "";  // their name in the plural, "MP3 frames"
    const char* unit = "";   // in the singular, "frame"
    double made_s = 0;       // their length
    int moved = 0;           // the seam's moves (mp3_seam.h, aac_seam.h)
    int earlier = 0;
    int sample_rate = 0;
};
std::string made_seam_notice(const std::string& place, const MadeSeamFacts& facts,
                             const std::string& left_end_text, const std::string& right_start_text);

}  // namespace tonvale

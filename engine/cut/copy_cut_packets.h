#pragma once
// The copy cut's packet rules (engine/cut/): what a cut that copies packets
// changes in them on their way out (this header), PCM cut to the sample
// (pcm_trim.h), the FLAC stream header a clip hands to the muxer
// (flac_stream_info.h), and exact edges for the containers that trim them:
// Ogg Opus and Vorbis, AAC in MP4 (trimmed_edges.h, ogg_edges.h,
// mp4_edges.h). The worker (engine/job/) drives the cut itself.
//
// What a copy cut changes in the packets of its audio stream on their way to
// the output, so that the clip starts at time 0 and, for PCM, holds exactly
// the samples asked for:
// - FLAC frames are renumbered from 0 (readers take times from the numbers);
// - PCM packets are split at the clip's first and last sample;
// - an Opus stream's first packet lies its start padding before 0, as in a
//   file encoded from scratch, so that the samples the reader skips end at 0
//   (in containers other than Ogg, whose clips trimmed_edges.h makes).
// With exact edges (a copy cut, a split), formats that can carry them get
// them from their own rule, which may hold packets back and let them go
// later (release()): MP3 into .mp3 (mp3_edges.h), FLAC into .flac
// (flac_edges.h).
// Every other packet passes unchanged (the clip keeps whole packets).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

#include "engine/bitstream/flac_frame.h"
#include "engine/bitstream/mp3_info_frame.h"

namespace tonvale {

class FlacEdges;
class Mp3Edges;
class OutputFile;

// Which edges of a clip its format's rule makes exact, where it has one.
enum class ClipEdges {
    Packets,  // none: whole packets
    Exact,    // both: the clip is a file of its own (a copy cut, a split's part)
    // A row of a join without re-encoding. FLAC rows are exact at both ends.
    // MP3 carries one delay and one padding for the whole file: the first
    // row's start is exact, every other border meets at whole frames (none
    // of them wholly before a row's start or after its end), and the last
    // row's padding makes its end exact.
    JoinFirstRow,
    JoinRow,
};

enum class ClipPacket {
    Keep,  // write the packet (possibly changed)
    Drop,  // nothing of it is written now (an edge rule may hold it: see release())
    End,   // it starts at or after the clip's end: the clip is complete
};

class CopyCutPackets {
  public:
    // `out`: the output's audio stream (null when there is none); the clip
    // runs from `start_s` for `length_s` seconds of the input's time line.
    // `edges`: which edges the format's own rule, where it has one, makes
    // start and end at the asked samples.
    CopyCutPackets(const AVStream* out, const AVOutputFormat* format, double start_s,
                   double length_s, ClipEdges edges = ClipEdges::Packets);
    ~CopyCutPackets();
    CopyCutPackets(CopyCutPackets&&) noexcept;
    CopyCutPackets& operator=(CopyCutPackets&&) noexcept;

    // Whether clips of a stream of `par` written by the muxer `format` get
    // exact edges from their format's rule.
    static bool has_exact_edges(const AVCodecParameters* par, const AVOutputFormat* format);
    // How many seconds before the clip's start reading must begin for the
    // exact edges of a stream of `par` written by `format` (0: the start).
    static double lead_in_seconds(const AVCodecParameters* par, const AVOutputFormat* format);

    // `pkt` belongs to the audio stream; its times are in the output
    // stream's time base, not yet moved to start at 0. After every call,
    // write what release() hands out before `pkt` itself.
    ClipPacket apply(AVPacket* pkt);
    // The next packet an edge rule lets go (times as for apply()); false
    // when none is waiting.
    bool release(AVPacket* out);
    // At the end of the input, of the clip or of a stop: the edge rules let
    // go of what they hold (then drain release()).
    void finish();

    // FLAC with exact edges (flac_edges.h): whether apply() would hand the
    // frame at `pts` lasting `duration` on whole but for its number, and
    // the note that the caller wrote such a frame itself instead.
    bool passes_whole(std::int64_t pts, std::int64_t duration) const;
    void passed(std::int64_t pts, std::int64_t duration);

    // Whether an edge rule ends the clip (apply() says End): the caller's
    // own end test by time then stays out of its way.
    bool ends_clip() const { return mp3_ || flac_edges_; }

    // The time, in the output stream's time base, that becomes 0 in the
    // clip, given the first packet written (its time before the move).
    std::int64_t clip_zero(std::int64_t first_pts) const;

    // Why the edges keep the packet rule where they could be exact; empty
    // otherwise.
    std::string notice() const;
    // MP3: the delay and padding the clip's frames need in the Info frame
    // (after finish()); nothing for other formats.
    std::optional<Mp3Gapless> mp3_gapless() const;

    // Just before the muxer's trailer, for the output's audio stream `stream`
    // whose packets span [first_pts, end_pts): the stream header a FLAC
    // clip hands the muxer (flac_stream_info.h). Returns 0 or what writing
    // returned.
    int finish_stream(AVFormatContext* ctx, int stream, std::int64_t first_pts,
                      std::int64_t end_pts) const;

    // After the muxer's trailer, before the file is finished: what the edge
    // rules write into the file's headers (the MP3 Info frame's delay and
    // padding). Returns 0 or a negative error code.
    int finish_file(OutputFile& file) const;

  private:
    ClipPacket split_pcm(AVPacket* pkt);

    AVCodecID codec_ = AV_CODEC_ID_NONE;
    AVRational time_base_{1, 1};
    int sample_rate_ = 0;
    int frame_bytes_ = 0;  // PCM: bytes of one sample of every channel
    std::int64_t clip_first_ = 0;
    std::int64_t clip_end_ = 0;
    std::int64_t lead_in_ = 0;
    FlacRenumbering flac_;
    std::unique_ptr<Mp3Edges> mp3_;
    std::unique_ptr<FlacEdges> flac_edges_;
};

}  // namespace tonvale

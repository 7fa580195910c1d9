#pragma once
// MP3 clips exact to the sample without re-encoding.
//
// A layer III frame cannot be cut, and it cannot be decoded alone: its main
// data may begin up to 511 bytes back, inside the frames before it (the bit
// reservoir, `main_data_begin`), and its first samples overlap the two
// granules before it (transform overlap and synthesis filter). A clip
// therefore keeps the frames its first frame leans on, and its Info frame
// states the encoder delay and padding that make a gapless reader (FFmpeg:
// it drops delay + 529 samples at the start and padding - 529 at the end)
// drop exactly the samples before the asked start and after the asked end.
//
// The lead-in: the two granules before the frame that holds the start (one
// frame of MPEG-1, two of MPEG-2 and 2.5), and the frames holding the main
// data any kept frame reaches back to. When those frames put the start more
// than 4095 samples (the field's limit) after the clip's first sample, the
// frames before the overlap are replaced by one frame of silence that
// carries only the bytes reached back to (every granule empty), so the
// delay always fits. When the start lies so near the beginning of a file
// that the delay would be negative (a file without an Info frame), one
// frame of silence comes first: it leaves the decoder as it starts.
//
// Frames are named by their first sample in the decoder's output of the
// input stream (FFmpeg's time line for MP3: the first frame at 0, the input's
// own delay included), and the clip's samples [first, end) on that line.
//
// Where the edges cannot be exact the packets of the clip are kept whole
// (the packet rule) and notice() says why: a frame of another sample rate or
// channel mode than the stream (a file that changes mid-stream), or bytes
// that are no layer III frame. Free-format streams FFmpeg does not read at
// all, so they never get here.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

#include "engine/bitstream/mp3_info_frame.h"
#include "engine/cut/copy_cut_packets.h"
#include "engine/input/av_ptr.h"

namespace tonvale {

class OutputFile;

class Mp3Edges {
  public:
    // A clip of the samples [first, end) of `stream` (the output's MP3
    // stream, times in its time base). `lead_in`: the start is exact (else
    // the clip starts with the frame that holds its first sample). `alone`:
    // the clip is a file of its own, whose Info frame trims both its ends
    // (else a row of a join, whose start or end the join's Info frame trims).
    Mp3Edges(const AVStream* stream, std::int64_t first, std::int64_t end, bool lead_in = true,
             bool alone = true);

    // Whether a stream's clips get exact edges: MP3 (layer III) written by
    // the MP3 muxer (its Info frame carries them).
    static bool applies(const AVCodecParameters* par, const AVOutputFormat* format);
    // How many samples before the clip's first one reading should begin, so
    // that the lead-in is there.
    static std::int64_t lead_in_samples(const AVCodecParameters* par);

    // Takes the stream's next packet, in order. Keep: write it (after the
    // packets release() hands out); Drop: nothing of it is written now (it
    // may be held and handed out later); End: the clip is complete.
    ClipPacket take(AVPacket* pkt);
    // The next packet let go, in order; false when none is waiting.
    bool release(AVPacket* out);
    // At the end of the input (or of the clip): lets go of what is held.
    void finish();

    // The time (stream time base) of the clip's first sample: it becomes 0.
    std::int64_t origin() const { return origin_; }
    // The delay and padding the Info frame must state, once finish() ran;
    // nothing when no frame was let go.
    std::optional<Mp3Gapless> gapless() const { return gapless_; }
    // Why the edges keep the packet rule; empty when they are exact.
    const std::string& notice() const { return notice_; }

  private:
    struct Frame {
        PacketPtr pkt;
        std::int64_t at = 0;       // first sample
        int samples = 0;           // per channel
        int reach = 0;             // main_data_begin: bytes back into the frames before
        std::int64_t area_at = 0;  // where its main data area begins, in the stream's main data
        int area = 0;              // bytes of its main data area
        int trimmed = 0;           // samples the input's gapless end drops of it
    };

    bool read_frame(AVPacket* pkt, Frame& f);
    void decide(bool short_clip);
    void let_go(Frame&& f);
    void give_up(const std::string& why);
    bool make_carrier(std::size_t next, std::int64_t from, std::int64_t to);

    AVRational time_base_{1, 1};
    int sample_rate_ = 0;
    bool mono_ = false;
    std::int64_t first_ = 0;  // in samples
    std::int64_t end_ = 0;
    std::int64_t origin_ = 0;  // first_, in the time base
    std::int64_t lead_in_ = 0;

    bool lead_in_wanted_ = true;
    bool alone_ = true;
    bool exact_ = true;
    bool decided_ = false;
    bool ended_ = false;
    std::string notice_;
    std::deque<Frame> held_;      // the lead-in, before the decision
    std::deque<PacketPtr> out_;   // let go, waiting for release()
    std::int64_t area_next_ = 0;  // where the next frame's main data area begins
    std::uint32_t last_header_ = 0;

    // What was let go: the first sample of the first frame, the sample
    // after the last, and where the input's own gapless end lies (or -1).
    bool any_ = false;
    std::int64_t out_first_ = 0;
    std::int64_t out_end_ = 0;
    int frames_out_ = 0;
    // The frame holding the clip's first sample.
    std::int64_t start_at_ = 0;
    std::int64_t start_end_ = 0;
    std::int64_t input_end_ = -1;
    std::optional<Mp3Gapless> gapless_;  // set by finish()
};

// Writes `gapless` into the Info frame FFmpeg's MP3 muxer wrote at the head
// of `file` (after its ID3v2 tag), after the trailer and before the file is
// finished. Returns 0, or a negative error code when reading or writing
// failed; a file without such a frame is left as it is (1).
int write_mp3_clip_gapless(OutputFile& file, const Mp3Gapless& gapless);

}  // namespace tonvale

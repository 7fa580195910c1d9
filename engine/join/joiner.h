#pragma once
// Inside the join without re-encoding (engine/join/copy_join.h): the object that
// runs one join. copy_join.cpp checks the rows, writes the output's header,
// copies rows packet by packet through FFmpeg's demuxer and finishes the
// output; copy_join_whole_rows.cpp copies the MP3 and FLAC rows used whole
// straight from their files, and the frames inside a FLAC row that is not.
// Nothing else includes this.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "engine/bitstream/mp3_info_frame.h"
#include "engine/cut/copy_cut_packets.h"
#include "engine/input/av_input.h"
#include "engine/input/av_ptr.h"
#include "engine/job/conversion_job.h"
#include "engine/job/conversion_state.h"
#include "engine/job/conversion_worker.h"
#include "engine/job/failure_cause.h"
#include "engine/join/aac_seam.h"
#include "engine/join/join_compat.h"
#include "engine/join/mp3_seam.h"
#include "engine/output/output_file.h"
#include "engine/tags/tags.h"

namespace tonvale::joining {

// Bytes a renumbered FLAC frame may grow by: its coded number is at most 7
// bytes long, and at least 1.
inline constexpr int kFlacNumberGrowth = 6;

// How the frames inside a FLAC row, copied straight from its file, hand the
// row back to its packet copy (Joiner::copy_flac_inner_frames()).
struct FlacInnerRun {
    enum class Next {
        Packets,  // nothing was copied: the packet that began it goes on as ever
        Edge,     // `edge` holds the frame after the copied ones (the row's end
                  // lies in it or before it); the row ends with it
        FileEnd,  // the file's frames ended: so does the row
        Resume,   // the walk met a frame it cannot judge (damaged): the packet
                  // copy goes on from the frame at `resume_at`
    };
    Next next = Next::Packets;
    std::int64_t frames = 0;
    std::int64_t last_at = 0;    // the last copied frame's time, as the packet had it
    std::int64_t resume_at = 0;  // in the output's time base, on the file's time line
    PacketPtr edge;
    // Edge: the frame after `edge` is of another format; when the row's
    // edge rule reads past `edge`, the join is refused with this cause.
    std::string change;
};

class Joiner {
  public:
    Joiner(ConversionJob& job, ConversionState& state, const ConversionHooks* hooks)
        : job_(job), state_(state), hooks_(hooks) {}
    ~Joiner() { detach(); }
    Joiner(const Joiner&) = delete;
    Joiner& operator=(const Joiner&) = delete;

    int run();

  private:
    bool stopped() {
        if (!stop_seen_ && job_.stop_is_requested()) stop_seen_ = true;
        return stop_seen_;
    }
    int fail(int index, FailureStep step, int error, std::string detail = {});
    int check_rows();
    int open_output(const AVFormatContext* first_input, const AVStream* first);
    int copy_row(int index);
    int copy_mp3_row(int index, AVFormatContext* ic, int audio);
    int copy_flac_row(int index, AVFormatContext* ic, int audio);
    int copy_flac_inner_frames(int index, const AVPacket* first, std::int64_t near_pos,
                               std::int64_t delta, CopyCutPackets& clip,
                               const AVCodecParameters* par, FlacInnerRun& run);
    void start_mp3_frames(std::uint32_t first_header);
    int put_frames(const std::uint8_t* data, std::size_t size);
    void note_mp3_gapless(int index, std::int64_t first_frame, bool from_start, bool to_the_end);
    int write_packet(AVPacket* pkt);
    void note_flac_block(std::int64_t duration);
    void set_flac_block_sizes();
    int finish_output();
    void update_progress();
    void detach() {
        if (ctx_) ctx_->pb = nullptr;
    }
    void abandon() {
        detach();
        ctx_.reset();
        file_.discard();
    }

    ConversionJob& job_;
    ConversionState& state_;
    const ConversionHooks* hooks_;
    InterruptSource interrupt_;
    bool stop_seen_ = false;
    // What a failing step noted before it returned its error.
    FailureStep step_ = FailureStep::Decode;
    std::string detail_;

    std::vector<JoinInput> rows_;
    std::optional<MpegFrameShape> mpeg_shape_;  // row 1's, for MPEG audio
    int min_block_ = 0;                         // FLAC block sizes over every row
    int max_block_ = 0;
    double total_s_ = 0;

    OutputFile file_;
    OutputTags tags_;      // row 1's tags and cover
    OutputFormatPtr ctx_;  // borrows file_'s I/O context
    AVStream* out_ = nullptr;
    AVRational tb_{1, 1};
    bool started_ = false;
    std::int64_t start_pts_ = 0;  // first packet of the whole, in tb_
    std::int64_t end_pts_ = 0;    // end of the last packet written, in tb_
    // FLAC block sizes written, in samples, the last frame's aside.
    int min_written_block_ = 0;
    int max_written_block_ = 0;
    int last_block_ = 0;
    std::int64_t packets_written_ = 0;

    // MP3 (layer III) and FLAC: the muxer writes only the tags; the frames
    // follow as they are (FLAC's renumbered), after an Info frame of our own
    // for MP3; FLAC's stream header is brought up to date at the end.
    bool mp3_frames_ = false;
    bool flac_frames_ = false;
    Mp3InfoFrame info_;
    bool info_started_ = false;
    std::int64_t info_at_ = -1;  // where the Info frame lies, when written
    Mp3Gapless gapless_;
    // Rows whose edges keep whole AAC packets: what each kept of its file
    // before its start and after its end (seconds; 0 at a file's own edge)
    // and where it begins in the output (seconds), for the notice of each
    // seam (aac_seam_notices()).
    struct WholePacketEdges {
        double before_s = 0;
        double after_s = 0;
        double output_at_s = 0;
        double start_s = 0;  // the row's asked start and end in its file
        double end_s = 0;
        bool known = false;
    };
    std::vector<WholePacketEdges> whole_packet_edges_;
    void note_aac_seams();
    // MP3 seams made anew (copy_join_mp3_seams.cpp): planned once the rows
    // are checked, each with its notice; a row's copied edges moved to them
    // (`start` and `length` as copy_row() has them, before the file's
    // offset is added); the made frames written after the row before them.
    void plan_mp3_seams();
    void bend_to_mp3_seams(int index, double offset, bool to_the_end, double& start,
                           double& length) const;
    int write_mp3_seam(int index);
    // One per border between rows: the frames made for it, or nothing.
    std::vector<std::optional<Mp3Seam>> mp3_seams_;
    // AAC seams made anew (copy_join_aac_seams.cpp): planned as the MP3
    // ones, each with its notice (or why it keeps whole packets); the
    // packets a row copies bounded by them (its file's samples; unbounded
    // where no seam was made); the made packets written after the row before.
    struct AacRowBounds {
        std::int64_t from = INT64_MIN;
        std::int64_t until = INT64_MAX;
    };
    void plan_aac_seams();
    AacRowBounds aac_row_bounds(int index) const;
    int write_aac_seam(int index);
    std::vector<std::optional<AacSeam>> aac_seams_;
    std::vector<std::string> aac_seam_why_;   // per border: why whole packets meet there
    std::vector<std::string> aac_seam_said_;  // per border: the notice of a made seam
    // The block a FLAC row used whole is read into, kept for the next row:
    // fresh memory costs a page fault per page touched.
    std::unique_ptr<std::uint8_t[]> flac_in_;
};

}  // namespace tonvale::joining

// The MP3 and FLAC rows of a join without re-encoding that are used whole,
// and the frames inside a FLAC row that is not: their frames are read
// straight from the files (engine/join/joiner.h).

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavutil/intreadwrite.h>
}

#include "engine/bitstream/end_tags.h"
#include "engine/bitstream/flac_frame.h"
#include "engine/bitstream/flac_frame_walk.h"
#include "engine/bitstream/mpeg_audio_seek.h"
#include "engine/bitstream/mpeg_frame_run.h"
#include "engine/join/joiner.h"
#include "engine/output/file_ops.h"

namespace tonvale::joining {
namespace {

// An MP3 row copied whole goes from file to file in pieces of this size,
// the progress updated and a stop looked for between them.
constexpr std::int64_t kMp3CopyChunkBytes = std::int64_t{8} << 20;
// A FLAC row copied whole is read, and its renumbered frames written, in
// blocks of about this size: small enough to stay in the processor's cache.
constexpr std::size_t kFlacBlockBytes = std::size_t{256} << 10;
// Samples FFmpeg's MP3 decoder puts before the encoder's first: a reader
// trims the Info frame's delay plus these, and its padding less these.
constexpr int kMp3DecoderDelay = 529;
// Longer than any valid FLAC frame: the frame walk stops at such a frame.
constexpr std::size_t kMaxFlacFrameBytes = std::size_t{4} << 20;

// Where FFmpeg's first audio packet of `ic` begins in the file (-1: none, or
// no position). Returns 0 or a read error.
int first_audio_packet_at(AVFormatContext* ic, int audio, std::int64_t& at) {
    at = -1;
    PacketPtr pkt(av_packet_alloc());
    if (!pkt) return AVERROR(ENOMEM);
    int ret = 0;
    while ((ret = av_read_frame(ic, pkt.get())) >= 0 && pkt->stream_index != audio)
        av_packet_unref(pkt.get());
    if (ret == AVERROR_EOF) return 0;
    if (ret < 0) return ret;
    if (pkt->size >= 4) at = pkt->pos;
    return 0;
}

// An input file read directly by the frame copies, closed with it.
class ReadFd {
  public:
    explicit ReadFd(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~ReadFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    ReadFd(const ReadFd&) = delete;
    ReadFd& operator=(const ReadFd&) = delete;
    int get() const { return fd_; }
    // Reads up to `size` bytes at `offset`: the count read (short only at
    // the end of the file), or a negative error code.
    std::int64_t read_at(std::uint8_t* data, std::size_t size, std::int64_t offset) const {
        return tonvale::read_at(fd_, data, size, offset);
    }

  private:
    int fd_;
};

// The encoder delay and padding the Info frame before byte `first_frame`
// (where FFmpeg found the first audio packet) of `path` states, if any.
std::optional<Mp3Gapless> gapless_of(const std::string& path, std::int64_t first_frame) {
    const ReadFd fd(path);
    std::vector<std::uint8_t> frame;
    if (fd.get() < 0 || first_frame <= 0 || !read_frame_before(fd.get(), first_frame, frame))
        return std::nullopt;
    return read_mp3_gapless(frame.data(), frame.size());
}

}  // namespace

// Copies an MP3 row that is used whole by reading its frames straight from
// the file, when they are an unbroken run to its end. Returns 1 when copied,
// 0 when the row is left to the packet copy (nothing written), or an error.
int Joiner::copy_mp3_row(int index, AVFormatContext* ic, int audio) {
    const auto k = static_cast<std::size_t>(index);
    // After the tags and the input's own Info frame.
    std::int64_t first = -1;
    if (const int ret = first_audio_packet_at(ic, audio, first); ret < 0)
        return stopped() ? 0 : ret;
    if (first < 0) return 0;
    const ReadFd fd(job_.input_paths[k]);
    if (fd.get() < 0) return 0;
    std::uint8_t head[4];
    MpegAudioFrame shape;
    if (fd.read_at(head, sizeof head, first) != static_cast<std::int64_t>(sizeof head) ||
        !parse_mpeg_audio_header(AV_RB32(head), shape))
        return 0;
    // A frame wholly of the encoder's delay or padding at a border between
    // rows would be heard: such a row goes to the packet copy, which leaves
    // those frames out. (LAME's never has one.)
    if (const auto g = gapless_of(job_.input_paths[k], first)) {
        const bool after_first = index > 0;
        const bool before_last = index < job_.input_count - 1;
        if ((after_first && g->delay + kMp3DecoderDelay >= shape.samples) ||
            (before_last && g->padding - kMp3DecoderDelay >= shape.samples))
            return 0;
    }
    start_mp3_frames(AV_RB32(head));
    // One walk reads the row and counts its frames and checksum before a
    // byte of it is written; the bytes then go from file to file.
    Mp3InfoFrame counted = info_;
    MpegFrameReceiver receiver;
    receiver.frame = [&](std::size_t bytes, int bit_rate_index) {
        counted.add_frame(bytes, bit_rate_index);
    };
    receiver.block = [&](const std::uint8_t* data, std::size_t size) {
        if (hooks_ && hooks_->packet_read) hooks_->packet_read(index);
        if (stopped()) return AVERROR_EXIT;
        counted.add_music(data, size);
        return 0;
    };
    const MpegFrameRun run = walk_mpeg_frames(fd.get(), first, *mpeg_shape_, &receiver);
    if (run.end == MpegFrameRun::End::OtherShape) {
        detail_ = mpeg_shape_change_cause(index + 1, run.other, *mpeg_shape_);
        return kErrorJoinMismatch;
    }
    if (stopped()) return 1;
    if (!run.whole() || run.frames == 0) return 0;

    const std::int64_t row_start = end_pts_;
    if (!started_) {
        start_pts_ = row_start;
        started_ = true;
    }
    const std::int64_t row_end =
        row_start + av_rescale_q(run.frames * shape.samples, AVRational{1, shape.sample_rate}, tb_);
    const std::int64_t length = run.end_offset - first;
    step_ = FailureStep::Write;
    for (std::int64_t done = 0; done < length;) {
        if (stopped()) return 1;
        const std::int64_t chunk = std::min(length - done, kMp3CopyChunkBytes);
        const int ret = file_.append_from(fd.get(), first + done, chunk);
        if (ret < 0) return ret;
        done += chunk;
        end_pts_ = row_start + (row_end - row_start) * done / length;
        state_.written_position = static_cast<double>(end_pts_ - start_pts_) * av_q2d(tb_);
        update_progress();
    }
    step_ = FailureStep::Decode;
    info_ = counted;
    packets_written_ += run.frames;
    note_mp3_gapless(index, first, true, true);
    job_.clip_length[k] = total_s_;
    return 1;
}

// Copies a FLAC row that is used whole by walking its frames straight from
// the file and writing them renumbered. Returns 1 when copied, 0 when the
// walk met anything but an unbroken run of valid frames to the end of the
// file (what it wrote is then cut off again and the row is left to the
// packet copy), or an error.
int Joiner::copy_flac_row(int index, AVFormatContext* ic, int audio) {
    const auto k = static_cast<std::size_t>(index);
    std::int64_t first = -1;
    if (const int ret = first_audio_packet_at(ic, audio, first); ret < 0)
        return stopped() ? 0 : ret;
    const AVCodecParameters* par = ic->streams[audio]->codecpar;
    const FlacStreamFormat format{static_cast<std::uint32_t>(par->sample_rate),
                                  static_cast<unsigned>(par->ch_layout.nb_channels),
                                  static_cast<unsigned>(par->bits_per_raw_sample)};
    const ReadFd fd(job_.input_paths[k]);
    struct stat st {};
    if (first < 0 || format.sample_rate == 0 || format.bits_per_sample == 0 || fd.get() < 0 ||
        ::fstat(fd.get(), &st) != 0)
        return 0;

    // What the row changes, to be put back when it is left to the packet copy.
    const std::int64_t written_before = avio_tell(file_.io());
    const std::int64_t end_before = end_pts_;
    const std::int64_t start_before = start_pts_;
    const bool started_before = started_;
    const std::int64_t packets_before = packets_written_;
    const int blocks_before[3] = {min_written_block_, max_written_block_, last_block_};
    const auto leave_to_packets = [&]() {
        end_pts_ = end_before;
        start_pts_ = start_before;
        started_ = started_before;
        packets_written_ = packets_before;
        min_written_block_ = blocks_before[0];
        max_written_block_ = blocks_before[1];
        last_block_ = blocks_before[2];
        return file_.truncate_to(written_before);
    };

    const AVRational sample_tb{1, par->sample_rate};
    // Room for a block read after the start of a frame not yet ended; not
    // cleared first.
    const std::size_t room = kFlacBlockBytes + kMaxFlacFrameBytes;
    if (!flac_in_) flac_in_ = std::make_unique_for_overwrite<std::uint8_t[]>(room);
    const auto& in = flac_in_;
    std::int64_t next_read = first;
    // The frames end where tags at the end of the file begin.
    const std::int64_t audio_end = end_tags_at(fd.get(), st.st_size);
    auto read_more = [&](std::size_t keep, bool& ends) -> std::int64_t {
        if (keep > kMaxFlacFrameBytes) return 0;  // no frame is that long
        const auto want = static_cast<std::size_t>(
            std::clamp<std::int64_t>(audio_end - next_read, 0, kFlacBlockBytes));
        const std::int64_t n = fd.read_at(in.get() + keep, want, next_read);
        if (n < 0) return n;
        next_read += n;
        ends = next_read >= audio_end || n < static_cast<std::int64_t>(want);
        if (hooks_ && hooks_->packet_read) hooks_->packet_read(index);
        return static_cast<std::int64_t>(keep) + n;
    };
    bool ends = false;
    std::int64_t have = read_more(0, ends);
    if (have < 0) return static_cast<int>(have);
    FlacFrameWalker walker(in.get(), static_cast<std::size_t>(have), format, ends);
    std::size_t unreported = 0;  // bytes written since the progress was updated
    const auto report = [&]() {
        unreported = 0;
        state_.written_position = static_cast<double>(end_pts_ - start_pts_) * av_q2d(tb_);
        update_progress();
    };
    for (;;) {
        if (stopped()) return 1;
        if (const auto f = walker.next()) {
            if (!started_) {
                start_pts_ = end_pts_;
                started_ = true;
            }
            // Every frame states its first sample, counted over the whole join:
            // a new header and checksum around the frame's own body.
            const auto first_sample =
                static_cast<std::uint64_t>(av_rescale_q(end_pts_ - start_pts_, tb_, sample_tb));
            const std::uint8_t* frame = in.get() + f->offset;
            const auto pieces = renumbered_valid_flac_frame(frame, f->size, first_sample, true);
            if (!pieces) return leave_to_packets();
            int error = put_frames(pieces->header, pieces->header_size);
            if (error == 0) error = put_frames(frame + pieces->body_offset, pieces->body_size);
            if (error == 0) error = put_frames(pieces->crc, sizeof pieces->crc);
            if (error < 0) return error;
            unreported += f->size;
            const std::int64_t duration = av_rescale_q(f->block_size, sample_tb, tb_);
            note_flac_block(duration);
            end_pts_ += duration;
            ++packets_written_;
            if (unreported >= kFlacBlockBytes) report();
            continue;
        }
        if (const auto& stop = walker.stop()) {
            // A valid frame of another format: the join cannot hold it.
            const auto h = stop->other_format ? read_flac_frame_header(
                                                    in.get() + stop->offset,
                                                    static_cast<std::size_t>(have) - stop->offset)
                                              : std::nullopt;
            if (!h) return leave_to_packets();
            detail_ = flac_format_change_cause(index + 1, static_cast<int>(h->sample_rate),
                                               static_cast<int>(h->bits_per_sample),
                                               static_cast<int>(h->channels), rows_.front());
            return kErrorJoinMismatch;
        }
        if (!walker.needs_more()) break;  // the end of the file
        const std::size_t resume = walker.resume_offset();
        const std::size_t keep = static_cast<std::size_t>(have) - resume;
        std::memmove(in.get(), in.get() + resume, keep);
        have = read_more(keep, ends);
        if (have < 0) return static_cast<int>(have);
        if (have == 0) return leave_to_packets();
        walker.more(in.get(), static_cast<std::size_t>(have), ends);
    }
    if (walker.frames() == 0) return leave_to_packets();
    report();
    job_.clip_length[k] = total_s_;
    return 1;
}

// Copies the frames of a FLAC row that its edge rule passes whole straight
// from the file, from the frame FFmpeg's demuxer handed out as `first` (its
// time in the output's time base, not yet moved; its bytes lie at or after
// `near_pos`, where the demuxer read the block holding its start) up to the
// frame that holds the row's end. Each goes out as the packet copy would
// write it: a new header stating its first sample counted over the join, its
// body unchanged and a CRC-16 derived from the old one. `delta` moves the
// file's times to the join's. Returns 0 with `run` saying what is left to the
// packet copy, or an error (a frame of another format within the row:
// kErrorJoinMismatch).
int Joiner::copy_flac_inner_frames(int index, const AVPacket* first, std::int64_t near_pos,
                                   std::int64_t delta, CopyCutPackets& clip,
                                   const AVCodecParameters* par, FlacInnerRun& run) {
    run = FlacInnerRun{};
    const auto k = static_cast<std::size_t>(index);
    const FlacStreamFormat format{static_cast<std::uint32_t>(par->sample_rate),
                                  static_cast<unsigned>(par->ch_layout.nb_channels),
                                  static_cast<unsigned>(par->bits_per_raw_sample)};
    if (near_pos < 0 || first->pts == AV_NOPTS_VALUE || first->size < 2 ||
        static_cast<std::size_t>(first->size) > kMaxFlacFrameBytes || format.sample_rate == 0 ||
        format.bits_per_sample == 0 || out_->codecpar->sample_rate <= 0)
        return 0;
    const ReadFd fd(job_.input_paths[k]);
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) return 0;

    const std::size_t room = kFlacBlockBytes + kMaxFlacFrameBytes;
    if (!flac_in_) flac_in_ = std::make_unique_for_overwrite<std::uint8_t[]>(room);
    std::uint8_t* const in = flac_in_.get();
    // The demuxer's frame among the bytes read from where its block began.
    const auto frame_size = static_cast<std::size_t>(first->size);
    std::int64_t n = fd.read_at(in, kFlacBlockBytes + frame_size, near_pos);
    if (n < static_cast<std::int64_t>(frame_size)) return n < 0 ? static_cast<int>(n) : 0;
    std::int64_t from = -1;
    for (std::size_t at = 0; at + frame_size <= static_cast<std::size_t>(n); ++at) {
        const void* hit = std::memchr(in + at, first->data[0], static_cast<std::size_t>(n) - at);
        if (!hit) break;
        at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - in);
        if (at + frame_size > static_cast<std::size_t>(n)) break;
        if (std::memcmp(in + at, first->data, frame_size) == 0) {
            from = near_pos + static_cast<std::int64_t>(at);
            break;
        }
    }
    if (from < 0) return 0;

    const std::int64_t audio_end = end_tags_at(fd.get(), st.st_size);
    std::int64_t next_read = from;
    auto read_more = [&](std::size_t keep, bool& ends) -> std::int64_t {
        if (keep > kMaxFlacFrameBytes) return 0;  // no frame is that long
        const auto want = static_cast<std::size_t>(
            std::clamp<std::int64_t>(audio_end - next_read, 0, kFlacBlockBytes));
        const std::int64_t got = fd.read_at(in + keep, want, next_read);
        if (got < 0) return got;
        next_read += got;
        ends = next_read >= audio_end || got < static_cast<std::int64_t>(want);
        if (hooks_ && hooks_->packet_read) hooks_->packet_read(index);
        return static_cast<std::int64_t>(keep) + got;
    };
    bool ends = false;
    std::int64_t have = read_more(0, ends);
    if (have < 0) return static_cast<int>(have);
    FlacFrameWalker walker(in, static_cast<std::size_t>(have), format, ends);

    const AVRational file_samples{1, par->sample_rate};
    const AVRational join_samples{1, out_->codecpar->sample_rate};
    std::int64_t at = first->pts;  // the next frame's time, as the packet would have it
    std::size_t unreported = 0;
    const auto report = [&]() {
        unreported = 0;
        state_.written_position = static_cast<double>(end_pts_ - start_pts_) * av_q2d(tb_);
        update_progress();
    };
    // The walk hands the rest of the row back: from the frame at `at` on.
    const auto resume = [&]() {
        if (run.frames == 0) return 0;  // the demuxer's packet goes on as ever
        run.next = FlacInnerRun::Next::Resume;
        run.resume_at = at;
        report();
        return 0;
    };
    // The frame of `size` bytes at `data`, lasting `duration`, as the next
    // packet of the row.
    const auto hand_over = [&](const std::uint8_t* data, std::size_t size,
                               std::int64_t duration) -> int {
        run.edge.reset(av_packet_alloc());
        if (!run.edge) return AVERROR(ENOMEM);
        const int ret = av_new_packet(run.edge.get(), static_cast<int>(size));
        if (ret < 0) return ret;
        std::memcpy(run.edge->data, data, size);
        run.edge->pts = run.edge->dts = at;
        run.edge->duration = duration;
        run.next = FlacInnerRun::Next::Edge;
        report();
        return 0;
    };
    for (;;) {
        if (stopped()) return 0;
        if (const auto f = walker.next()) {
            const std::uint8_t* frame = in + f->offset;
            const std::int64_t duration = av_rescale_q(f->block_size, file_samples, tb_);
            if (run.frames == 0 && f->size != frame_size) return 0;
            if (!clip.passes_whole(at, duration)) {
                if (run.frames == 0) return 0;
                return hand_over(frame, f->size, duration);
            }
            const std::int64_t t = at + delta;
            if (!started_) {
                start_pts_ = t;
                started_ = true;
            }
            const auto first_sample =
                static_cast<std::uint64_t>(av_rescale_q(t - start_pts_, tb_, join_samples));
            const auto pieces = renumbered_valid_flac_frame(frame, f->size, first_sample, true);
            if (!pieces) return resume();
            int error = put_frames(pieces->header, pieces->header_size);
            if (error == 0) error = put_frames(frame + pieces->body_offset, pieces->body_size);
            if (error == 0) error = put_frames(pieces->crc, sizeof pieces->crc);
            if (error < 0) return error;
            note_flac_block(duration);
            end_pts_ = std::max(end_pts_, t + duration);
            clip.passed(at, duration);
            ++packets_written_;
            ++run.frames;
            run.last_at = at;
            at += duration;
            unreported += f->size;
            if (unreported >= kFlacBlockBytes) report();
            continue;
        }
        if (const auto& stop = walker.stop()) {
            // A whole frame followed by one of another format: the frame goes
            // to the edge rule, and the join is refused if the rule reads on.
            const std::size_t pos = walker.resume_offset();
            const auto h = stop->other_format ? read_flac_frame_header(
                                                    in + stop->offset,
                                                    static_cast<std::size_t>(have) - stop->offset)
                                              : std::nullopt;
            const auto before = h && stop->offset > pos
                                    ? read_flac_frame(in + pos, stop->offset - pos)
                                    : std::nullopt;
            if (!h || !before || run.frames == 0) return resume();
            run.change = flac_format_change_cause(index + 1, static_cast<int>(h->sample_rate),
                                                  static_cast<int>(h->bits_per_sample),
                                                  static_cast<int>(h->channels), rows_.front());
            return hand_over(in + pos, stop->offset - pos,
                             av_rescale_q(before->block_size, file_samples, tb_));
        }
        if (!walker.needs_more()) break;  // the end of the file
        const std::size_t resume_at = walker.resume_offset();
        const std::size_t keep = static_cast<std::size_t>(have) - resume_at;
        std::memmove(in, in + resume_at, keep);
        have = read_more(keep, ends);
        if (have < 0) return static_cast<int>(have);
        if (have == 0) return resume();
        walker.more(in, static_cast<std::size_t>(have), ends);
    }
    if (run.frames == 0) return 0;
    run.next = FlacInnerRun::Next::FileEnd;
    report();
    return 0;
}

void Joiner::start_mp3_frames(std::uint32_t first_header) {
    if (info_started_) return;
    info_started_ = true;
    if (!info_.start(first_header, out_->codecpar->bit_rate))
        return;  // the file then goes without one
    info_at_ = avio_tell(file_.io());
    avio_write(file_.io(), info_.bytes().data(), static_cast<int>(info_.bytes().size()));
}

int Joiner::put_frames(const std::uint8_t* data, std::size_t size) {
    if (mp3_frames_) info_.add_music(data, size);
    avio_write(file_.io(), data, static_cast<int>(size));
    step_ = FailureStep::Write;
    const int error = file_.write_error();
    if (error == 0) step_ = FailureStep::Decode;
    return error;
}

// The first row's delay when it is copied from its start, and the last
// row's padding when it is copied to its end: the only samples a player may
// trim from a join.
void Joiner::note_mp3_gapless(int index, std::int64_t first_frame, bool from_start,
                              bool to_the_end) {
    const bool first_row = index == 0;
    const bool last_row = index == job_.input_count - 1;
    if (!(first_row && from_start) && !(last_row && to_the_end)) return;
    const auto found = gapless_of(job_.input_paths[static_cast<std::size_t>(index)], first_frame);
    if (!found) return;
    if (first_row && from_start) {
        gapless_.delay = found->delay;
        gapless_.encoder = found->encoder;
    }
    if (last_row && to_the_end) gapless_.padding = found->padding;
}

}  // namespace tonvale::joining

#include "engine/copy_join.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

extern "C" {
#include <libavutil/intreadwrite.h>
}

#include "engine/av_input.h"
#include "engine/conversion_state.h"
#include "engine/copy_cut_packets.h"
#include "engine/end_tags.h"
#include "engine/flac_frame.h"
#include "engine/flac_frame_walk.h"
#include "engine/flac_stream_info.h"
#include "engine/mp3_info_frame.h"
#include "engine/mpeg_audio_seek.h"
#include "engine/mpeg_frame_run.h"
#include "engine/output_file.h"
#include "engine/probe.h"
#include "engine/tags.h"

namespace tonvale {
namespace {

constexpr int kFlacStreamInfoBytes = 34;
// Bytes a renumbered FLAC frame may grow by: its coded number is at most 7
// bytes long, and at least 1.
constexpr int kFlacNumberGrowth = 6;
// An MP3 row copied whole goes from file to file in pieces of this size,
// the progress updated and a stop looked for between them.
constexpr std::int64_t kMp3CopyChunkBytes = std::int64_t{8} << 20;
// A FLAC row copied whole is read, and its renumbered frames written, in
// blocks of about this size.
constexpr std::size_t kFlacBlockBytes = std::size_t{1} << 20;
// Longer than any valid FLAC frame: the frame walk stops at such a frame.
constexpr std::size_t kMaxFlacFrameBytes = std::size_t{4} << 20;
// Where a FLAC file's stream header begins: after "fLaC" and the header of
// the first metadata block, which is always the stream header.
constexpr std::int64_t kFlacStreamInfoAt = 8;
// A row without an end runs to the end of its file.
constexpr double kWholeFileSeconds = 1e9;

struct OpenedInput {
    InputFormatPtr ctx;
    int audio = -1;
};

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

int open_audio_input(const std::string& path, OpenedInput& in, const InterruptSource* interrupt) {
    int ret = open_input_file(path, in.ctx, interrupt);
    if (ret < 0) return ret;
    ret = read_stream_info(in.ctx.get());
    if (ret < 0) return ret;
    in.audio = av_find_best_stream(in.ctx.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    return in.audio < 0 ? AVERROR_STREAM_NOT_FOUND : 0;
}

// The FLAC stream header in a stream's extradata (with or without the
// "fLaC" marker and block header before it), or null.
std::uint8_t* flac_stream_info(AVCodecParameters* par) {
    std::uint8_t* info = par->extradata;
    int size = par->extradata_size;
    if (info && size >= 8 + kFlacStreamInfoBytes && std::memcmp(info, "fLaC", 4) == 0) {
        info += 8;
        size -= 8;
    }
    return info && size >= kFlacStreamInfoBytes ? info : nullptr;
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
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n =
                ::pread(fd_, data + done, size - done, offset + static_cast<off_t>(done));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return AVERROR(errno);
            if (n == 0) break;
            done += static_cast<std::size_t>(n);
        }
        return static_cast<std::int64_t>(done);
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

std::string with_extension(const std::string& path, const char* extension) {
    std::filesystem::path p(path);
    if (p.extension() == extension) return path;
    p.replace_extension(extension);
    return p.string();
}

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
};

int Joiner::fail(int index, FailureStep step, int error, std::string detail) {
    abandon();
    const auto i = static_cast<std::size_t>(index);
    job_.failure[i] = FailureCause{step, error < 0 ? error : AVERROR_BUG, false, std::move(detail)};
    if (hooks_ && hooks_->failed)
        hooks_->failed(index, failure_sentence(job_.failure[i]).c_str(), job_.failure[i].error);
    job_.publish_status(index, kStatusFailed);
    job_.current_input.store(index, std::memory_order_release);
    return kConversionFailed;
}

int Joiner::run() {
    const int count = job_.input_count;
    if (count < 1 || count > kMaxInputs) return kConversionFailed;
    if (static_cast<int>(job_.input_paths.size()) < count || job_.output_paths.empty())
        return fail(0, FailureStep::Open, AVERROR(EINVAL));
    interrupt_.stop = &job_.stop_requested;
    job_.begin_run(count);
    state_.written_position = 0.0;

    const int checked = check_rows();
    if (checked != 0) return checked;
    for (int index = 0; index < count; ++index) {
        if (stopped()) {
            abandon();
            return 0;
        }
        step_ = FailureStep::Decode;
        detail_.clear();
        int ret = copy_row(index);
        if (ret < 0) return fail(index, step_, ret, detail_);
        if (stopped()) {  // the join can never be finished
            abandon();
            return 0;
        }
        if (index == count - 1) {
            if (packets_written_ == 0) return fail(index, FailureStep::Decode, kErrorNoAudio);
            ret = finish_output();
            if (ret < 0) return fail(index, step_, ret);
            job_.progress_percent.store(100, std::memory_order_relaxed);
        }
        job_.publish_status(index, kStatusDone);
        job_.advance_input();
    }
    return 0;
}

// Opens every row once and checks that a plain join is valid, before
// anything is written. Returns 0, or ends the run (stopped: 0 too).
int Joiner::check_rows() {
    rows_.clear();
    total_s_ = 0;
    for (int i = 0; i < job_.input_count; ++i) {
        if (stopped()) return 0;
        const auto k = static_cast<std::size_t>(i);
        OpenedInput in;
        const int ret = open_audio_input(job_.input_paths[k], in, &interrupt_);
        if (ret < 0) {
            if (stopped()) return 0;
            return fail(i, FailureStep::Open, ret);
        }
        AVCodecParameters* par = in.ctx->streams[in.audio]->codecpar;
        rows_.push_back(join_input_of(par));
        if (par->codec_id == AV_CODEC_ID_FLAC) {
            if (const std::uint8_t* info = flac_stream_info(par)) {
                const int lo = AV_RB16(info);
                const int hi = AV_RB16(info + 2);
                min_block_ = min_block_ ? std::min(min_block_, lo) : lo;
                max_block_ = std::max(max_block_, hi);
            }
        }
        const double start = job_.clip_start[k];
        const double end = job_.clip_end[k];
        const double whole = in.ctx->duration > 0 ? in.ctx->duration / 1e6 : 0.0;
        total_s_ += end > start ? end - std::max(start, 0.0) : std::max(whole - start, 0.0);
    }
    if (stopped()) return 0;
    const JoinVerdict verdict = check_join(rows_);
    if (!verdict.joinable) {
        const int row = std::clamp(verdict.row, 1, job_.input_count);
        return fail(row - 1, FailureStep::Open, kErrorJoinMismatch, verdict.cause);
    }
    const JoinInput& first = rows_.front();
    if (const auto c = join_container(first.codec); c && std::strcmp(c->muxer, "mp3") == 0) {
        const int layer = first.codec == AV_CODEC_ID_MP1   ? 1
                          : first.codec == AV_CODEC_ID_MP2 ? 2
                                                           : 3;
        mpeg_shape_ = MpegFrameShape{layer, first.sample_rate, first.channels == 1};
    }
    return 0;
}

int Joiner::open_output(const AVFormatContext* first_input, const AVStream* first) {
    step_ = FailureStep::Write;
    const auto container = join_container(first->codecpar->codec_id);
    if (!container) return kErrorStreamsRefused;
    job_.output_paths[0] = with_extension(job_.output_paths[0], container->extension);
    AVFormatContext* oc = nullptr;
    int ret = avformat_alloc_output_context2(&oc, nullptr, container->muxer, nullptr);
    ctx_.reset(oc);
    if (ret < 0) return ret;
    out_ = avformat_new_stream(oc, nullptr);
    if (!out_) return AVERROR(ENOMEM);
    ret = avcodec_parameters_copy(out_->codecpar, first->codecpar);
    if (ret < 0) return ret;
    out_->codecpar->codec_tag = 0;
    out_->time_base = AVRational{1, first->codecpar->sample_rate};
    if (std::uint8_t* info = flac_stream_info(out_->codecpar)) {
        // Block sizes that hold for every row; frame sizes unknown (0).
        AV_WB16(info, min_block_ > 0 ? min_block_ : AV_RB16(info));
        AV_WB16(info + 2, max_block_ > 0 ? max_block_ : AV_RB16(info + 2));
        AV_WB24(info + 4, 0);
        AV_WB24(info + 7, 0);
    }
    ret = file_.create(job_.output_paths[0]);
    if (ret < 0) return ret;
    oc->pb = file_.io();
    oc->flags |= AVFMT_FLAG_CUSTOM_IO;
    oc->flush_packets = 0;
    ret = tags_.apply(first_input, oc);
    if (ret < 0) return ret;
    mp3_frames_ = first->codecpar->codec_id == AV_CODEC_ID_MP3;
    flac_frames_ = first->codecpar->codec_id == AV_CODEC_ID_FLAC;
    AVDictionary* options = nullptr;
    if (mp3_frames_) av_dict_set(&options, "write_xing", "0", 0);
    ret = avformat_write_header(oc, &options);
    av_dict_free(&options);
    if (ret >= 0) ret = tags_.write_cover(oc);
    // The tags are complete; the muxer has nothing more to write.
    if (ret >= 0 && (mp3_frames_ || flac_frames_)) ret = av_write_trailer(oc);
    const int io_error = file_.write_error();
    if (io_error < 0) return io_error;
    if (ret < 0) return ret;
    if (mp3_frames_ || flac_frames_) detach();
    tb_ = out_->time_base;
    return 0;
}

int Joiner::copy_row(int index) {
    const auto k = static_cast<std::size_t>(index);
    const bool last_row = index == job_.input_count - 1;
    OpenedInput in;
    step_ = FailureStep::Open;
    int ret = open_audio_input(job_.input_paths[k], in, &interrupt_);
    if (ret < 0) return stopped() ? 0 : ret;
    AVFormatContext* ic = in.ctx.get();
    const AVStream* ist = ic->streams[in.audio];
    // The row must still be what was checked (the file may have changed since).
    const JoinInput now = join_input_of(ist->codecpar);
    if (index > 0) {
        const JoinVerdict again = check_join({rows_.front(), now});
        if (!again.joinable) {
            // The verdict names the pair's second row ("row 2: ...").
            detail_ = "row " + std::to_string(index + 1) + again.cause.substr(5);
            return kErrorJoinMismatch;
        }
    }
    for (unsigned s = 0; s < ic->nb_streams; ++s)
        if (static_cast<int>(s) != in.audio) ic->streams[s]->discard = AVDISCARD_ALL;
    if (index == 0) {
        ret = open_output(ic, ist);
        if (ret < 0) return ret;
    }
    step_ = FailureStep::Decode;
    const double row_end = job_.clip_end[k];
    const double file_length = ic->duration > 0 ? ic->duration / 1e6 : 0.0;
    const bool whole_row =
        job_.clip_start[k] <= 0 &&
        (!(row_end > job_.clip_start[k]) || (file_length > 0 && row_end >= file_length - 1e-3));
    if ((mp3_frames_ || flac_frames_) && whole_row && ic->pb && ic->pb->seekable) {
        ret = mp3_frames_ ? copy_mp3_row(index, ic, in.audio) : copy_flac_row(index, ic, in.audio);
        if (ret != 0) return ret < 0 ? ret : 0;
        // Left to FFmpeg's demuxer, from the start of the file.
        in = OpenedInput{};
        step_ = FailureStep::Open;
        ret = open_audio_input(job_.input_paths[k], in, &interrupt_);
        if (ret < 0) return stopped() ? 0 : ret;
        ic = in.ctx.get();
        ist = ic->streams[in.audio];
        for (unsigned s = 0; s < ic->nb_streams; ++s)
            if (static_cast<int>(s) != in.audio) ic->streams[s]->discard = AVDISCARD_ALL;
        step_ = FailureStep::Decode;
    }

    const double offset = ic->start_time == AV_NOPTS_VALUE ? 0.0 : ic->start_time / 1e6;
    double start = job_.clip_start[k];
    const double end = job_.clip_end[k];
    // An end at the file's length (what a launch fills in for a whole row)
    // keeps every packet, the padding after the length the container states
    // included.
    const double whole = ic->duration > 0 ? ic->duration / 1e6 : 0.0;
    const bool to_the_end = !(end > start) || (whole > 0 && end >= whole - 1e-3);
    const double length = to_the_end ? kWholeFileSeconds : end - std::max(start, 0.0);
    if (start > 0) {
        start += offset;
        const auto target_us = static_cast<std::int64_t>(start * 1e6);
        index_mpeg_audio_seek(ic, target_us);
        av_seek_frame(ic, -1, target_us, AVSEEK_FLAG_BACKWARD);
    }
    CopyCutPackets clip(out_, ctx_->oformat, std::max(start, offset), length);
    const bool flac = now.codec == AV_CODEC_ID_FLAC;
    const std::int64_t row_offset = end_pts_;
    std::int64_t delta = 0;
    std::int64_t last_in_row = AV_NOPTS_VALUE;  // pts of the row's last packet, from its start
    std::int64_t first_frame_at = -1;           // file position of the row's first packet
    PacketPtr pkt(av_packet_alloc());
    if (!pkt) return AVERROR(ENOMEM);
    for (;;) {
        if (stopped()) return 0;
        ret = av_read_frame(ic, pkt.get());
        if (ret == AVERROR_EOF) break;
        if (ret == AVERROR_EXIT && stopped()) return 0;
        if (ret == AVERROR(EAGAIN)) {
            std::this_thread::yield();
            continue;
        }
        if (ret < 0) return ret;
        if (pkt->stream_index != in.audio) {
            av_packet_unref(pkt.get());
            continue;
        }
        if (hooks_ && hooks_->packet_read) hooks_->packet_read(index);
        if (last_in_row != AV_NOPTS_VALUE &&
            static_cast<double>(last_in_row) * av_q2d(tb_) >= length) {
            av_packet_unref(pkt.get());
            break;
        }
        if (mpeg_shape_) {
            const auto shape = mpeg_frame_shape(pkt->data, static_cast<std::size_t>(pkt->size));
            if (shape && !(*shape == *mpeg_shape_)) {
                detail_ = mpeg_shape_change_cause(index + 1, *shape, *mpeg_shape_);
                return kErrorJoinMismatch;
            }
        }
        av_packet_rescale_ts(pkt.get(), ist->time_base, tb_);
        if (first_frame_at < 0) first_frame_at = pkt->pos;
        pkt->pos = -1;
        if (!flac) {
            const ClipPacket kept = clip.apply(pkt.get());
            if (kept != ClipPacket::Keep) {
                av_packet_unref(pkt.get());
                if (kept == ClipPacket::End) break;
                continue;
            }
        }
        const std::int64_t t0 = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
        if (last_in_row == AV_NOPTS_VALUE) {
            const std::int64_t first = t0 == AV_NOPTS_VALUE ? 0 : t0;
            // The first row keeps a start before 0 (an encoder's priming
            // samples the container skips); every later one follows the end
            // of the one before.
            delta = index == 0 ? -std::max<std::int64_t>(first, 0) : row_offset - first;
        }
        if (pkt->pts != AV_NOPTS_VALUE) pkt->pts += delta;
        if (pkt->dts != AV_NOPTS_VALUE) pkt->dts += delta;
        const std::int64_t t = t0 == AV_NOPTS_VALUE ? end_pts_ : t0 + delta;
        if (pkt->pts == AV_NOPTS_VALUE) pkt->pts = pkt->dts = t;
        last_in_row = t - row_offset;

        // Gapless trimming: only the first row's start and the last row's end.
        std::size_t side_size = 0;
        if (std::uint8_t* skip =
                av_packet_get_side_data(pkt.get(), AV_PKT_DATA_SKIP_SAMPLES, &side_size);
            skip && side_size >= 8) {
            if (index > 0 || start > 0) AV_WL32(skip, 0);
            if (!last_row || !to_the_end) AV_WL32(skip + 4, 0);
        }
        if (flac) {
            ret = av_packet_make_writable(pkt.get());
            if (ret < 0) return ret;
            const int size = pkt->size;
            ret = av_grow_packet(pkt.get(), kFlacNumberGrowth);
            if (ret < 0) return ret;
            // Every frame states its first sample: the rows' short last
            // frames make frame numbers untrue.
            const auto first_sample = static_cast<std::uint64_t>(
                av_rescale_q(t - start_pts_, tb_, AVRational{1, out_->codecpar->sample_rate}));
            const std::size_t renumbered =
                renumber_flac_frame(pkt->data, static_cast<std::size_t>(size),
                                    static_cast<std::size_t>(pkt->size), first_sample, true);
            av_shrink_packet(pkt.get(), renumbered ? static_cast<int>(renumbered) : size);
            note_flac_block(pkt->duration);
        }
        if (!started_) {
            start_pts_ = t;
            started_ = true;
        }
        end_pts_ = std::max(end_pts_, t + std::max<std::int64_t>(pkt->duration, 0));
        state_.written_position = static_cast<double>(t - start_pts_) * av_q2d(tb_);
        update_progress();
        pkt->stream_index = out_->index;
        ret = write_packet(pkt.get());
        if (ret < 0) return ret;
    }
    if (mp3_frames_)
        note_mp3_gapless(index, first_frame_at, start <= 0,
                         to_the_end && last_in_row != AV_NOPTS_VALUE);
    job_.clip_length[k] = total_s_;
    return 0;
}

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
    if (::pread(fd.get(), head, sizeof head, first) != static_cast<ssize_t>(sizeof head) ||
        !parse_mpeg_audio_header(AV_RB32(head), shape))
        return 0;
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
    // Room for a block read after the start of a frame not yet ended, and
    // for a block of frames written plus one more; neither is cleared first.
    const std::size_t room = kFlacBlockBytes + kMaxFlacFrameBytes + kFlacNumberGrowth;
    const auto in = std::make_unique_for_overwrite<std::uint8_t[]>(room);
    const auto out = std::make_unique_for_overwrite<std::uint8_t[]>(room);
    std::size_t out_size = 0;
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
    const auto write_out = [&]() {
        const int error = put_frames(out.get(), out_size);
        out_size = 0;
        state_.written_position = static_cast<double>(end_pts_ - start_pts_) * av_q2d(tb_);
        update_progress();
        return error;
    };
    for (;;) {
        if (stopped()) return 1;
        if (const auto f = walker.next()) {
            if (!started_) {
                start_pts_ = end_pts_;
                started_ = true;
            }
            std::uint8_t* frame = out.get() + out_size;
            std::memcpy(frame, in.get() + f->offset, f->size);
            // Every frame states its first sample, counted over the whole join.
            const auto first_sample =
                static_cast<std::uint64_t>(av_rescale_q(end_pts_ - start_pts_, tb_, sample_tb));
            const std::size_t size = renumber_valid_flac_frame(
                frame, f->size, f->size + kFlacNumberGrowth, first_sample, true);
            if (size == 0) return leave_to_packets();
            out_size += size;
            const std::int64_t duration = av_rescale_q(f->block_size, sample_tb, tb_);
            note_flac_block(duration);
            end_pts_ += duration;
            ++packets_written_;
            if (out_size >= kFlacBlockBytes)
                if (const int error = write_out(); error < 0) return error;
            continue;
        }
        if (walker.stop()) return leave_to_packets();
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
    if (const int error = write_out(); error < 0) return error;
    job_.clip_length[k] = total_s_;
    return 1;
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

void Joiner::note_flac_block(std::int64_t duration) {
    if (last_block_ > 0) {
        min_written_block_ =
            min_written_block_ ? std::min(min_written_block_, last_block_) : last_block_;
        max_written_block_ = std::max(max_written_block_, last_block_);
    }
    last_block_ =
        static_cast<int>(av_rescale_q(duration, tb_, AVRational{1, out_->codecpar->sample_rate}));
}

// The stream header's block sizes: those of the frames written (the last one
// may be shorter), or the inputs' when there was only one frame.
void Joiner::set_flac_block_sizes() {
    std::uint8_t* info = flac_stream_info(out_->codecpar);
    if (!info) return;
    const int lo = min_written_block_ > 0 ? min_written_block_ : last_block_;
    const int hi = std::max(max_written_block_, last_block_);
    if (lo >= 16 && hi >= lo && hi <= 65535) {
        AV_WB16(info, lo);
        AV_WB16(info + 2, hi);
    }
}

// A packet the muxer refuses on its own (a damaged input's times going
// backwards) is dropped; a failed write ends the run.
int Joiner::write_packet(AVPacket* pkt) {
    if (mp3_frames_ || flac_frames_) {
        if (mp3_frames_ && pkt->size >= 4) {
            const std::uint32_t header = AV_RB32(pkt->data);
            start_mp3_frames(header);
            if (MpegAudioFrame f; parse_mpeg_audio_header(header, f))
                info_.add_frame(static_cast<std::size_t>(pkt->size),
                                static_cast<int>(header >> 12 & 15));
        }
        const int error = put_frames(pkt->data, static_cast<std::size_t>(pkt->size));
        av_packet_unref(pkt);
        if (error < 0) return error;
        ++packets_written_;
        return 0;
    }
    const int ret = av_write_frame(ctx_.get(), pkt);
    av_packet_unref(pkt);
    const int error = file_.write_error();
    if (error < 0 || ret == AVERROR(ENOMEM) || ret == AVERROR(EIO) || ret == AVERROR(ENOSPC)) {
        step_ = FailureStep::Write;
        return error < 0 ? error : ret;
    }
    if (ret >= 0) ++packets_written_;
    return 0;
}

int Joiner::finish_output() {
    step_ = FailureStep::Finish;
    if (rows_.front().codec == AV_CODEC_ID_FLAC) set_flac_block_sizes();
    int ret = 0;
    if (mp3_frames_) {
        if (info_at_ >= 0) {
            info_.finish(gapless_);
            AVIOContext* io = file_.io();
            if (avio_seek(io, info_at_, SEEK_SET) >= 0)
                avio_write(io, info_.bytes().data(), static_cast<int>(info_.bytes().size()));
            else
                ret = AVERROR(EIO);
        }
    } else if (flac_frames_) {
        std::uint8_t info[kFlacStreamInfoBytes];
        if (const std::uint8_t* now = flac_stream_info(out_->codecpar)) {
            std::memcpy(info, now, sizeof info);
            set_flac_total_samples(info, av_rescale_q(end_pts_ - start_pts_, tb_,
                                                      AVRational{1, out_->codecpar->sample_rate}));
            AVIOContext* io = file_.io();
            if (avio_seek(io, kFlacStreamInfoAt, SEEK_SET) >= 0)
                avio_write(io, info, sizeof info);
            else
                ret = AVERROR(EIO);
        }
    } else {
        ret = write_flac_clip_stream_info(ctx_.get(), out_->index, start_pts_, end_pts_);
        if (ret < 0) return ret;
        ret = av_write_trailer(ctx_.get());
    }
    detach();
    if (const int error = file_.write_error(); error < 0 && ret >= 0) ret = error;
    const int closed = file_.finish();
    if (ret >= 0) ret = closed;
    if (ret < 0) return ret;
    ctx_.reset();
    // Judged the way a file the user adds is judged, before it gets its name.
    auto check = std::make_unique<ConversionJob>();
    check->probe_path = file_.temp_path();
    if (!probe_accepted(probe(*check), *check)) return kErrorUnplayable;
    std::string name = job_.output_paths[0];
    ret = file_.publish(name);
    if (ret < 0) return ret;
    job_.output_paths[0] = name;
    return 0;
}

void Joiner::update_progress() {
    int percent = 100;
    if (total_s_ > 0) {
        const double value = std::max(state_.written_position, 0.0) * 100.0 / total_s_;
        percent = value >= 100.0 ? 99 : static_cast<int>(value);
    }
    job_.progress_percent.store(percent, std::memory_order_relaxed);
}

}  // namespace

int run_copy_join(ConversionJob& job, ConversionState& state, const ConversionHooks* hooks) {
    Joiner joiner(job, state, hooks);
    return joiner.run();
}

JoinVerdict check_join_files(const std::vector<std::string>& paths) {
    std::vector<JoinInput> rows;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        OpenedInput in;
        const int ret = open_audio_input(paths[i], in, nullptr);
        if (ret < 0) {
            JoinVerdict v;
            v.row = static_cast<int>(i) + 1;
            v.cause = "row " + std::to_string(v.row) + ": " + failure_cause_text(ret);
            return v;
        }
        rows.push_back(join_input_of(in.ctx->streams[in.audio]->codecpar));
    }
    return check_join(rows);
}

}  // namespace tonvale

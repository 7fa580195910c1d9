#include "engine/join/copy_join.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

extern "C" {
#include <libavutil/intreadwrite.h>
}

#include "engine/bitstream/flac_frame.h"
#include "engine/bitstream/flac_frame_walk.h"
#include "engine/bitstream/mpeg_audio_seek.h"
#include "engine/cut/copy_cut_packets.h"
#include "engine/cut/flac_stream_info.h"
#include "engine/input/av_input.h"
#include "engine/input/probe.h"
#include "engine/job/conversion_state.h"
#include "engine/join/joiner.h"
#include "engine/output/output_file.h"
#include "engine/split/split_parts.h"
#include "engine/tags/tags.h"

namespace tonvale {
namespace {

constexpr int kFlacStreamInfoBytes = 34;
// Where a FLAC file's stream header begins: after "fLaC" and the header of
// the first metadata block, which is always the stream header.
constexpr std::int64_t kFlacStreamInfoAt = 8;
// A row without an end runs to the end of its file.
constexpr double kWholeFileSeconds = 1e9;

struct OpenedInput {
    InputFormatPtr ctx;
    int audio = -1;
};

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

// The cause, when the MPEG audio frame in `pkt` is of another layer, sample
// rate or channel mode than the join's: the file changes mid-stream.
std::optional<std::string> mpeg_shape_change(const AVPacket* pkt, int row,
                                             const MpegFrameShape& join) {
    const auto shape = mpeg_frame_shape(pkt->data, static_cast<std::size_t>(pkt->size));
    if (!shape || *shape == join) return std::nullopt;
    return mpeg_shape_change_cause(row, *shape, join);
}

// The cause, when the FLAC frame in `pkt` is valid but of another sample
// rate, bit depth or channel count than row 1: the file changes mid-stream.
std::optional<std::string> flac_format_change(const AVPacket* pkt, int row,
                                              const JoinInput& first) {
    const auto h = read_flac_frame_header(pkt->data, static_cast<std::size_t>(pkt->size));
    const FlacStreamFormat format{static_cast<std::uint32_t>(first.sample_rate),
                                  static_cast<unsigned>(first.channels),
                                  static_cast<unsigned>(first.bits)};
    if (!h || flac_frame_fits(*h, format)) return std::nullopt;
    return flac_format_change_cause(row, static_cast<int>(h->sample_rate),
                                    static_cast<int>(h->bits_per_sample),
                                    static_cast<int>(h->channels), first);
}

// The cause, when the ADTS header in `pkt` states another profile, sample
// rate or channel layout than the row's first one (`seen`, set by the first
// call): the file changes mid-stream.
std::optional<std::string> adts_change(const AVPacket* pkt, int row, const JoinInput& first,
                                       std::optional<AdtsShape>& seen) {
    const auto shape = adts_shape(pkt->data, static_cast<std::size_t>(pkt->size));
    if (!shape) return std::nullopt;
    if (!seen) seen = shape;
    const bool channels_differ = shape->channel_config != 0 && seen->channel_config != 0 &&
                                 shape->channel_config != seen->channel_config;
    if (shape->profile == seen->profile && shape->sample_rate == seen->sample_rate &&
        !channels_differ)
        return std::nullopt;
    return adts_shape_change_cause(row, *shape, *seen, first);
}

std::string with_extension(const std::string& path, const char* extension) {
    std::filesystem::path p(path);
    if (p.extension() == extension) return path;
    p.replace_extension(extension);
    return p.string();
}

}  // namespace

namespace joining {

int Joiner::fail(int index, FailureStep step, int error, std::string detail) {
    abandon();
    // Rows that differ are what checking the rows finds, wherever it is met:
    // before anything is written, or in a frame that changes mid-file.
    if (error == kErrorJoinMismatch) step = FailureStep::CheckRows;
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
    if (!job_.sized_for(count)) {
        if (job_.failure.empty() || job_.input_status.empty()) return kConversionFailed;
        return fail(0, FailureStep::Open, AVERROR(EINVAL));
    }
    interrupt_.stop = &job_.stop_requested;
    job_.begin_run(count);
    state_.written_position = 0.0;

    const int checked = check_rows();
    if (checked != 0) return checked;
    plan_mp3_seams();
    plan_aac_seams();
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
        return fail(row - 1, FailureStep::CheckRows, kErrorJoinMismatch, verdict.cause);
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
    job_.cover_left_out = tags_.left_out();
    mp3_frames_ = first->codecpar->codec_id == AV_CODEC_ID_MP3;
    flac_frames_ = first->codecpar->codec_id == AV_CODEC_ID_FLAC;
    AVDictionary* options = nullptr;
    if (mp3_frames_) av_dict_set(&options, "write_xing", "0", 0);
    ret = write_output_header(oc, &options);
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
    double length = to_the_end ? kWholeFileSeconds : end - std::max(start, 0.0);
    bend_to_mp3_seams(index, offset, to_the_end, start, length);
    // Rows beside a made AAC seam: from and up to its copied packets.
    const AacRowBounds aac_bounds = aac_row_bounds(index);
    if (aac_bounds.from != INT64_MIN) {
        const double old_start = std::max(start, 0.0);
        start = static_cast<double>(aac_bounds.from) / ist->codecpar->sample_rate - offset;
        if (!to_the_end) length -= start - old_start;
    }
    if (aac_bounds.until != INT64_MAX) length = kWholeFileSeconds;
    // The row's edges, exact where the format can carry them in a join.
    const ClipEdges edges = index == 0 ? ClipEdges::JoinFirstRow : ClipEdges::JoinRow;
    if (start > 0) {
        start += offset;
        const double lead_in = edges == ClipEdges::JoinFirstRow
                                   ? CopyCutPackets::lead_in_seconds(ist->codecpar, ctx_->oformat)
                                   : 0.0;
        const auto target_us = static_cast<std::int64_t>(std::max(start - lead_in, 0.0) * 1e6);
        index_mpeg_audio_seek(ic, target_us);
        seek_at_or_before(ic, target_us);
    }
    CopyCutPackets clip(out_, ctx_->oformat, std::max(start, offset), length, edges);
    const bool flac = now.codec == AV_CODEC_ID_FLAC;
    // An AAC packet decodes to a whole frame, however short a duration its
    // file gives its last one (the encoder's padding, which that file's edit
    // list trims). A row that another follows plays that whole frame, so the
    // index keeps it whole too: the index and the audio agree. In the time
    // base of the output; the longest packet of the row when the stream
    // states no frame size.
    const bool whole_aac_frames = now.codec == AV_CODEC_ID_AAC && !last_row && to_the_end;
    std::int64_t aac_frame =
        whole_aac_frames && ist->codecpar->frame_size > 0 && ist->codecpar->sample_rate > 0
            ? av_rescale_q(ist->codecpar->frame_size, AVRational{1, ist->codecpar->sample_rate},
                           tb_)
            : 0;
    const std::int64_t row_offset = end_pts_;
    std::int64_t delta = 0;
    std::int64_t last_in_row = AV_NOPTS_VALUE;  // pts of the row's last packet, from its start
    std::int64_t first_frame_at = -1;           // file position of the row's first packet
    // Raw AAC files: every packet starts with an ADTS header of its own.
    const bool adts = now.codec == AV_CODEC_ID_AAC && std::strcmp(ic->iformat->name, "aac") == 0;
    std::optional<AdtsShape> row_adts;           // the row's first ADTS header, if any
    std::int64_t row_first_in = AV_NOPTS_VALUE;  // the row's first packet, its file's time in tb_
    // Moves a packet of the row to its place in the join and writes it.
    const auto write_row_packet = [&](AVPacket* p) -> int {
        const std::int64_t t0 = p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
        if (last_in_row == AV_NOPTS_VALUE) {
            const std::int64_t first = t0 == AV_NOPTS_VALUE ? 0 : t0;
            row_first_in = first;
            // The first row keeps a start before 0 (an encoder's priming
            // samples the container skips); every later one follows the end
            // of the one before.
            delta = index == 0 ? -std::max<std::int64_t>(first, 0) : row_offset - first;
        }
        if (p->pts != AV_NOPTS_VALUE) p->pts += delta;
        if (p->dts != AV_NOPTS_VALUE) p->dts += delta;
        const std::int64_t t = t0 == AV_NOPTS_VALUE ? end_pts_ : t0 + delta;
        if (p->pts == AV_NOPTS_VALUE) p->pts = p->dts = t;
        last_in_row = t - row_offset;

        // Gapless trimming: only the first row's start and the last row's end.
        std::size_t side_size = 0;
        if (std::uint8_t* skip = av_packet_get_side_data(p, AV_PKT_DATA_SKIP_SAMPLES, &side_size);
            skip && side_size >= 8) {
            if (index > 0 || start > 0) AV_WL32(skip, 0);
            if (!last_row || !to_the_end) AV_WL32(skip + 4, 0);
        }
        if (flac) {
            int r = av_packet_make_writable(p);
            if (r < 0) return r;
            const int size = p->size;
            r = av_grow_packet(p, kFlacNumberGrowth);
            if (r < 0) return r;
            // Every frame states its first sample: the rows' short last
            // frames make frame numbers untrue.
            const auto first_sample = static_cast<std::uint64_t>(
                av_rescale_q(t - start_pts_, tb_, AVRational{1, out_->codecpar->sample_rate}));
            const std::size_t renumbered =
                renumber_flac_frame(p->data, static_cast<std::size_t>(size),
                                    static_cast<std::size_t>(p->size), first_sample, true);
            av_shrink_packet(p, renumbered ? static_cast<int>(renumbered) : size);
            note_flac_block(p->duration);
        }
        if (!started_) {
            start_pts_ = t;
            started_ = true;
        }
        end_pts_ = std::max(end_pts_, t + std::max<std::int64_t>(p->duration, 0));
        state_.written_position = static_cast<double>(t - start_pts_) * av_q2d(tb_);
        update_progress();
        p->stream_index = out_->index;
        return write_packet(p);
    };
    PacketPtr held(av_packet_alloc());
    if (!held) return AVERROR(ENOMEM);
    const auto write_released = [&]() -> int {
        while (clip.release(held.get())) {
            const int r = write_row_packet(held.get());
            if (r < 0) return r;
        }
        return 0;
    };
    PacketPtr pkt(av_packet_alloc());
    if (!pkt) return AVERROR(ENOMEM);
    // FLAC: the frames the row's edge rule passes whole are copied straight
    // from the file (copy_flac_inner_frames()), once a row; after a frame
    // the walk could not judge, the packets before it are left out.
    bool flac_inner = flac && clip.ends_clip() && ic->pb && ic->pb->seekable;
    std::int64_t resume_at = AV_NOPTS_VALUE;
    for (;;) {
        if (stopped()) return 0;
        ret = read_input_frame(ic, pkt.get());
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
        if (!clip.ends_clip() && last_in_row != AV_NOPTS_VALUE &&
            static_cast<double>(last_in_row) * av_q2d(tb_) >= length) {
            av_packet_unref(pkt.get());
            break;
        }
        if (adts && static_cast<std::size_t>(pkt->size) <
                        adts_frame_bytes(pkt->data, static_cast<std::size_t>(pkt->size))) {
            // The file ends inside this frame: the row ends before it.
            av_packet_unref(pkt.get());
            break;
        }
        // A frame whose header states another format than the join's.
        auto change = mpeg_shape_ ? mpeg_shape_change(pkt.get(), index + 1, *mpeg_shape_)
                      : adts      ? adts_change(pkt.get(), index + 1, rows_.front(), row_adts)
                      : flac      ? flac_format_change(pkt.get(), index + 1, rows_.front())
                                  : std::nullopt;
        if (change) {
            detail_ = std::move(*change);
            return kErrorJoinMismatch;
        }
        av_packet_rescale_ts(pkt.get(), ist->time_base, tb_);
        if (resume_at != AV_NOPTS_VALUE && pkt->pts != AV_NOPTS_VALUE && pkt->pts < resume_at) {
            av_packet_unref(pkt.get());
            continue;
        }
        if (aac_bounds.from != INT64_MIN || aac_bounds.until != INT64_MAX) {
            const std::int64_t t = av_rescale_q(pkt->pts, tb_, AVRational{1, now.sample_rate});
            if (pkt->pts != AV_NOPTS_VALUE && (t < aac_bounds.from || t >= aac_bounds.until)) {
                const bool past = t >= aac_bounds.until;
                av_packet_unref(pkt.get());
                if (past) break;
                continue;
            }
        }
        if (whole_aac_frames && pkt->duration > 0) {
            aac_frame = std::max(aac_frame, pkt->duration);
            pkt->duration = aac_frame;
        }
        if (first_frame_at < 0) first_frame_at = pkt->pos;
        const std::int64_t read_at = pkt->pos;
        pkt->pos = -1;
        if (flac_inner && clip.passes_whole(pkt->pts, pkt->duration)) {
            flac_inner = false;
            const std::int64_t d = last_in_row != AV_NOPTS_VALUE ? delta
                                   : index == 0 ? -std::max<std::int64_t>(pkt->pts, 0)
                                                : row_offset - pkt->pts;
            FlacInnerRun run;
            ret = copy_flac_inner_frames(index, pkt.get(), read_at, d, clip, ist->codecpar, run);
            if (ret < 0) return ret;
            if (stopped()) return 0;
            if (run.frames > 0) {
                delta = d;
                last_in_row = run.last_at + d - row_offset;
            }
            if (run.next != FlacInnerRun::Next::Packets) {
                av_packet_unref(pkt.get());
                if (run.next == FlacInnerRun::Next::Resume) {
                    resume_at = run.resume_at;
                    ret = seek_at_or_before(ic, av_rescale_q(resume_at, tb_, AV_TIME_BASE_Q));
                    if (ret < 0) return ret;
                    continue;
                }
                if (run.next == FlacInnerRun::Next::FileEnd) break;
                const ClipPacket kept = clip.apply(run.edge.get());
                ret = write_released();
                if (ret < 0) return ret;
                if (kept == ClipPacket::Keep) {
                    ret = write_row_packet(run.edge.get());
                    if (ret < 0) return ret;
                }
                if (kept != ClipPacket::End && !run.change.empty()) {
                    detail_ = std::move(run.change);
                    return kErrorJoinMismatch;
                }
                break;
            }
        }
        if (!flac || clip.ends_clip()) {
            const ClipPacket kept = clip.apply(pkt.get());
            // What the row's edge rule lets go comes first.
            ret = write_released();
            if (ret < 0) return ret;
            if (kept != ClipPacket::Keep) {
                av_packet_unref(pkt.get());
                if (kept == ClipPacket::End) break;
                continue;
            }
        }
        ret = write_row_packet(pkt.get());
        if (ret < 0) return ret;
    }
    clip.finish();
    ret = write_released();
    if (ret < 0) return ret;
    if (mp3_frames_) {
        note_mp3_gapless(index, first_frame_at, start <= 0,
                         to_the_end && last_in_row != AV_NOPTS_VALUE);
        // The row's edge rule knows what the join's Info frame must trim:
        // before the first row's start and after the last row's end.
        if (const auto g = clip.mp3_gapless()) {
            if (index == 0) gapless_.delay = g->delay;
            if (last_row) gapless_.padding = g->padding;
        }
        ret = write_mp3_seam(index);
        if (ret < 0) return ret;
    }
    if (now.codec == AV_CODEC_ID_AAC && row_first_in != AV_NOPTS_VALUE) {
        // What the row kept of its file around the asked stretch, all on
        // its file's time line (the asked start includes its start time).
        WholePacketEdges edges;
        const double tb = av_q2d(tb_);
        edges.output_at_s = static_cast<double>(std::max<std::int64_t>(row_offset, 0)) * tb;
        edges.start_s = std::max(start, offset);
        edges.end_s = to_the_end ? 0 : end + offset;
        edges.before_s = start > 0 ? std::max(edges.start_s - row_first_in * tb, 0.0) : 0.0;
        edges.after_s =
            to_the_end ? 0.0
                       : std::max(static_cast<double>(end_pts_ - delta) * tb - edges.end_s, 0.0);
        edges.known = true;
        whole_packet_edges_.resize(static_cast<std::size_t>(job_.input_count));
        whole_packet_edges_[k] = edges;
        if (last_row) note_aac_seams();
    }
    ret = write_aac_seam(index);
    if (ret < 0) return ret;
    job_.clip_length[k] = total_s_;
    return 0;
}

// One notice per seam between rows of AAC packets that keep audio left out
// of the stretches: how much, on each side, and where the seam lies.
void Joiner::note_aac_seams() {
    const auto ms = [](double s) { return std::to_string(std::lround(s * 1000)) + " ms"; };
    for (std::size_t k = 0; k + 1 < whole_packet_edges_.size(); ++k) {
        const WholePacketEdges& a = whole_packet_edges_[k];
        const WholePacketEdges& b = whole_packet_edges_[k + 1];
        if (k < aac_seam_said_.size() && !aac_seam_said_[k].empty()) {
            job_.notices.push_back(aac_seam_said_[k]);
            continue;
        }
        if (!a.known || !b.known || a.after_s + b.before_s <= 0) continue;
        const std::string why = k < aac_seam_why_.size() && !aac_seam_why_[k].empty()
                                    ? " (" + aac_seam_why_[k] + ")"
                                    : std::string();
        job_.notices.push_back(
            "the seam at " + seconds_text(b.output_at_s) + " of the output is not exact: AAC " +
            "packets meet whole there" + why + ", so it keeps " + ms(a.after_s + b.before_s) +
            " of the audio left out (" + ms(a.after_s) + " after " + seconds_text(a.end_s) + ", " +
            ms(b.before_s) + " before " + seconds_text(b.start_s) + " of the input)");
    }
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
    if (!probe(file_.temp_path()).accepted()) return kErrorUnplayable;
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

}  // namespace joining

int run_copy_join(ConversionJob& job, ConversionState& state, const ConversionHooks* hooks) {
    joining::Joiner joiner(job, state, hooks);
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

#include "engine/split/split_job.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "engine/bitstream/mpeg_audio_seek.h"
#include "engine/cut/copy_cut_packets.h"
#include "engine/cut/flac_stream_info.h"
#include "engine/cut/ogg_edges.h"
#include "engine/cut/pcm_trim.h"
#include "engine/cut/trimmed_edges.h"
#include "engine/input/av_input.h"
#include "engine/input/av_ptr.h"
#include "engine/input/probe.h"
#include "engine/job/conversion_state.h"
#include "engine/job/conversion_worker.h"
#include "engine/job/launch_checks.h"
#include "engine/output/output_file.h"
#include "engine/output/output_formats.h"
#include "engine/output/output_naming.h"
#include "engine/tags/tags.h"

namespace tonvale {

void SplitJob::reset_parts() {
    part_status = std::vector<std::atomic<std::int8_t>>(parts.size());
    for (auto& s : part_status) s.store(kStatusPending, std::memory_order_relaxed);
    output_paths.assign(parts.size(), std::string());
    current_part.store(-1, std::memory_order_relaxed);
    part_percent.store(0, std::memory_order_relaxed);
    overall_percent.store(0, std::memory_order_relaxed);
    failed_part = -1;
    failure = FailureCause{};
    empty_parts.clear();
    cover_left_out = CoverLeftOut::No;
    notices.clear();
}

namespace {

int percent_of(double done, double total) {
    if (!(total > 0)) return 100;
    const double p = done * 100.0 / total;
    return p <= 0 ? 0 : p >= 100 ? 100 : static_cast<int>(p);
}

// The output file name of part k, before it is made unique.
std::string part_title(const SplitJob& job, std::size_t k) {
    return part_file_title(job.parts[k], job.input_title, static_cast<int>(job.parts.size()));
}

// The number of tracks a part's "k/n" counts: a part 0 before the first
// track (a cue sheet's pregap) is none of them.
std::size_t track_total(const SplitJob& job) {
    std::size_t n = 0;
    for (const SplitPart& p : job.parts) n += p.track > 0;
    return n;
}

// The part's own title, track ("k/n"), performer and further tags, as
// (key, value) pairs to set over the input's tags.
std::vector<std::pair<std::string, std::string>> part_tags(const SplitPart& part,
                                                           std::size_t count) {
    std::vector<std::pair<std::string, std::string>> tags = part.tags;
    tags.emplace_back("track", std::to_string(part.track) + "/" + std::to_string(count));
    if (!part.title.empty()) tags.emplace_back("title", part.title);
    if (!part.performer.empty()) tags.emplace_back("artist", part.performer);
    return tags;
}

// No packet of an audio codec lasts this long (FLAC's largest block, 65535
// samples, lasts 8.2 s at 8 kHz): a part at least this long always holds one.
constexpr double kLongestPacket_s = 10.0;

// One part being written by the copying split.
struct PartWriter {
    OutputFile file;
    OutputFormatPtr ctx;
    std::optional<CopyCutPackets> packets;
    std::optional<TrimmedClip> trimmed;  // a container that trims the part's edges
    std::int64_t shift = 0;              // subtracted from every time: the part starts at 0
    bool first = true;
    std::int64_t first_pts = AV_NOPTS_VALUE;
    std::int64_t end_pts = AV_NOPTS_VALUE;
    std::int64_t written = 0;

    ~PartWriter() { abandon(); }
    AVStream* stream() const { return ctx->streams[0]; }
    void abandon() {
        if (ctx) ctx->pb = nullptr;
        ctx.reset();
        if (file.is_open()) file.discard();
    }
};

class CopySplit {
  public:
    explicit CopySplit(SplitJob& job) : job_(job) {}
    int run();

  private:
    int fail(FailureStep step, int code) {
        if (!job_.failure.failed())
            job_.failure = FailureCause{step, code < 0 ? code : AVERROR_BUG, false};
        return kConversionFailed;
    }
    int open_input();
    int open_part(std::size_t k);
    int finish_part(std::size_t k);
    int write(std::size_t k, AVPacket* pkt);
    int write_copy(std::size_t k, const AVPacket* pkt);
    int route_trimmed(const AVPacket* pkt, std::size_t& cursor);
    void snap_seam(std::size_t n, const PacketSpan& span, TrimmedClip* prev);
    int feed(AVPacket* pkt);
    int put(AVPacket* pkt);
    int put_released();
    int replay_lead_in(std::size_t k, std::int64_t before);
    void remember(const AVPacket* pkt, std::int64_t first);
    void seek_to_first_part();

    SplitJob& job_;
    InterruptSource interrupt_;
    InputFormatPtr input_;
    int audio_ = -1;
    AVRational tb_{1, 1};
    double offset_s_ = 0.0;  // the input's start time
    int pcm_frame_bytes_ = 0;
    int sample_rate_ = 0;
    // Parts cut at their samples (PCM, and the formats with exact edges):
    // packets go to every part they overlap.
    bool at_samples_ = false;
    // Samples a part's edge rule reads before its first (MP3: the frames its
    // first frame leans on), kept from the part before: the recent packets.
    std::int64_t lead_in_ = 0;
    std::deque<PacketPtr> recent_;
    std::vector<std::int64_t> first_sample_;  // per part: its first sample (with offset)
    std::vector<std::int64_t> end_sample_;
    std::unique_ptr<PartWriter> part_;
    OutputTags tags_;  // every part's, over the input's: its cover is judged once
    std::size_t open_index_ = 0;
    std::vector<bool> reached_;  // per part: a packet fell in it
    // A container that trims the parts' edges (trimmed_edges.h): the packets
    // just read (the next part's pre-roll), the next part to open and its
    // plan, where the first seek went.
    TrimFormat trim_ = TrimFormat::None;
    std::deque<std::pair<PacketPtr, PacketSpan>> window_;
    std::size_t next_part_ = 0;
    std::optional<TrimmedClip> next_clip_;
    std::int64_t seek_sample_ = std::numeric_limits<std::int64_t>::min();
    std::int64_t stream_end_ = std::numeric_limits<std::int64_t>::max();
    bool first_read_ = true;
    bool stopped_ = false;
    int failed_part_ = -1;

    void mark_failed() {
        job_.failed_part = failed_part_;
        if (failed_part_ >= 0)
            job_.part_status[static_cast<std::size_t>(failed_part_)].store(
                kStatusFailed, std::memory_order_release);
    }
};

int CopySplit::open_input() {
    int ret = open_input_file(job_.input_path, input_, &interrupt_);
    if (ret < 0) return ret;
    ret = read_stream_info(input_.get());
    if (ret < 0) return ret;
    audio_ = av_find_best_stream(input_.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (audio_ < 0) return audio_;
    for (unsigned i = 0; i < input_->nb_streams; ++i)
        if (static_cast<int>(i) != audio_) input_->streams[i]->discard = AVDISCARD_ALL;
    const AVStream* st = input_->streams[audio_];
    tb_ = st->time_base;
    const std::int64_t start = input_->start_time;
    offset_s_ = start == AV_NOPTS_VALUE ? 0.0 : static_cast<double>(start) / 1e6;
    sample_rate_ = st->codecpar->sample_rate;
    pcm_frame_bytes_ =
        pcm_sample_bytes(st->codecpar->codec_id) * st->codecpar->ch_layout.nb_channels;
    const AVOutputFormat* muxer =
        av_guess_format(nullptr, ("part" + job_.extension).c_str(), nullptr);
    at_samples_ = sample_rate_ > 0 &&
                  (pcm_frame_bytes_ > 0 || CopyCutPackets::has_exact_edges(st->codecpar, muxer));
    lead_in_ = std::llround(CopyCutPackets::lead_in_seconds(st->codecpar, muxer) * sample_rate_);
    if (sample_rate_ > 0) {
        for (const SplitPart& p : job_.parts) {
            first_sample_.push_back(std::llround((p.start_s + offset_s_) * sample_rate_));
            end_sample_.push_back(std::llround((p.end_s + offset_s_) * sample_rate_));
        }
        // Far enough for any file (2^50 samples), near enough not to overflow.
        if (job_.last_part_to_end)
            end_sample_.back() = first_sample_.back() + (std::int64_t{1} << 50);
        trim_ = trim_format(muxer, st->codecpar);
        if (st->duration > 0)
            stream_end_ = stream_first_sample(st) +
                          av_rescale_q(st->duration, st->time_base, AVRational{1, sample_rate_});
        if (trim_ != TrimFormat::None && trim_ != TrimFormat::Mp4Aac &&
            ogg_file_is_chained(job_.input_path))
            return kErrorChainedOgg;
    }
    return 0;
}

void CopySplit::seek_to_first_part() {
    if (trim_ != TrimFormat::None) {
        // Back by the first part's pre-roll.
        const AVStream* st = input_->streams[audio_];
        const std::int64_t target = first_sample_.front() - TrimmedClip::lead(trim_);
        if (target <= stream_first_sample(st)) return;
        seek_sample_ = target;
        seek_to_sample(input_.get(), audio_, target);
        return;
    }
    const double start = job_.parts.front().start_s;
    if (!(start > 0)) return;
    const double lead_in = sample_rate_ > 0 ? static_cast<double>(lead_in_) / sample_rate_ : 0.0;
    const auto target = static_cast<std::int64_t>(std::max(start + offset_s_ - lead_in, 0.0) * 1e6);
    index_mpeg_audio_seek(input_.get(), target);
    seek_at_or_before(input_.get(), target);
}

int CopySplit::open_part(std::size_t k) {
    part_ = std::make_unique<PartWriter>();
    open_index_ = k;
    const std::string path =
        unique_output_path(job_.output_folder, part_title(job_, k), job_.extension);
    job_.output_paths[k] = path;
    AVFormatContext* ctx = nullptr;
    int ret = avformat_alloc_output_context2(&ctx, nullptr, nullptr, path.c_str());
    if (ret < 0 || !ctx) return ret < 0 ? ret : AVERROR(ENOMEM);
    part_->ctx.reset(ctx);
    const AVStream* in = input_->streams[audio_];
    AVStream* out = avformat_new_stream(ctx, nullptr);
    if (!out) return AVERROR(ENOMEM);
    ret = avcodec_parameters_copy(out->codecpar, in->codecpar);
    if (ret < 0) return ret;
    out->codecpar->codec_tag = 0;
    out->time_base = in->time_base;
    if (next_clip_) {
        part_->trimmed = std::move(next_clip_);
        next_clip_.reset();
        ret = part_->trimmed->attach(ctx, 0);
        if (ret < 0) return ret;
    }
    ret = tags_.apply(input_.get(), ctx,
                      TagOverrides::from_pairs(part_tags(job_.parts[k], track_total(job_))));
    if (ret < 0) return ret;
    job_.cover_left_out = tags_.left_out();
    if (!(ctx->oformat->flags & AVFMT_NOFILE)) {
        ret = part_->file.create(path);
        if (ret < 0) return ret;
        ctx->pb = part_->file.io();
        ctx->flags |= AVFMT_FLAG_CUSTOM_IO;
        ctx->flush_packets = 0;
    }
    ret = write_output_header(ctx);
    if (ret < 0) return ret;
    ret = tags_.write_cover(ctx);
    if (ret < 0) return ret;
    ret = part_->file.write_error();
    if (ret < 0) return ret;
    const SplitPart& p = job_.parts[k];
    if (at_samples_) {
        // Exact sample bounds, so that part k ends on the sample part k+1 starts on.
        part_->packets.emplace(
            out, ctx->oformat, static_cast<double>(first_sample_[k]) / sample_rate_,
            static_cast<double>(end_sample_[k] - first_sample_[k]) / sample_rate_,
            ClipEdges::Exact);
    } else {
        part_->packets.emplace(out, ctx->oformat, p.start_s + offset_s_, p.end_s - p.start_s);
    }
    job_.current_part.store(static_cast<int>(k), std::memory_order_release);
    return 0;
}

int CopySplit::write(std::size_t k, AVPacket* pkt) {
    reached_[k] = true;
    if (job_.find_empty_parts_only) return 0;
    if (!part_ || open_index_ != k) {
        if (part_) {
            const int ret = finish_part(open_index_);
            if (ret < 0) {
                failed_part_ = static_cast<int>(open_index_);
                return ret;
            }
        }
        failed_part_ = static_cast<int>(k);
        int ret = open_part(k);
        if (ret < 0) return fail(FailureStep::Write, ret);
        ret = replay_lead_in(k, pkt->pts);
        if (ret < 0) return ret;
        failed_part_ = -1;
    }
    return feed(pkt);
}

// The recent packets before `before` (input time base) that part k's edge
// rule reads before its first sample.
int CopySplit::replay_lead_in(std::size_t k, std::int64_t before) {
    if (lead_in_ <= 0) return 0;
    PacketPtr copy(av_packet_alloc());
    if (!copy) return fail(FailureStep::Decode, AVERROR(ENOMEM));
    const AVRational samples_tb{1, sample_rate_};
    for (const PacketPtr& p : recent_) {
        if (p->pts >= before) break;
        const std::int64_t end =
            av_rescale_q(p->pts + std::max<std::int64_t>(p->duration, 0), tb_, samples_tb);
        if (end <= first_sample_[k] - lead_in_) continue;
        const int ret = av_packet_ref(copy.get(), p.get());
        if (ret < 0) return fail(FailureStep::Decode, ret);
        const int fed = feed(copy.get());
        av_packet_unref(copy.get());
        if (fed < 0) return fed;
    }
    return 0;
}

// Keeps a packet (starting at sample `first`) for the lead-in of the next
// part, and forgets those too early for any.
void CopySplit::remember(const AVPacket* pkt, std::int64_t first) {
    if (lead_in_ <= 0) return;
    const AVRational samples_tb{1, sample_rate_};
    while (!recent_.empty()) {
        const AVPacket* p = recent_.front().get();
        const std::int64_t end =
            av_rescale_q(p->pts + std::max<std::int64_t>(p->duration, 0), tb_, samples_tb);
        if (end > first - lead_in_) break;
        recent_.pop_front();
    }
    PacketPtr copy(av_packet_alloc());
    if (copy && av_packet_ref(copy.get(), pkt) >= 0) recent_.push_back(std::move(copy));
}

// A packet of the open part, through its edge rule.
int CopySplit::feed(AVPacket* pkt) {
    PartWriter& w = *part_;
    AVStream* out = w.stream();
    av_packet_rescale_ts(pkt, tb_, out->time_base);
    pkt->pos = -1;
    pkt->stream_index = 0;
    const ClipPacket kept = w.trimmed ? w.trimmed->apply(pkt) : w.packets->apply(pkt);
    if (w.trimmed && w.trimmed->error() < 0) {
        failed_part_ = static_cast<int>(open_index_);
        return fail(FailureStep::Decode, w.trimmed->error());
    }
    const int ret = put_released();
    if (ret < 0 || kept != ClipPacket::Keep) return ret;
    return put(pkt);
}

// What the open part's edge rule let go, in order.
int CopySplit::put_released() {
    PacketPtr held(av_packet_alloc());
    if (!held) return fail(FailureStep::Decode, AVERROR(ENOMEM));
    while (part_->packets->release(held.get())) {
        const int ret = put(held.get());
        if (ret < 0) return ret;
    }
    return 0;
}

// Writes a packet of the open part, moved so that the part starts at 0.
int CopySplit::put(AVPacket* pkt) {
    PartWriter& w = *part_;
    if (w.first) {
        if (pkt->pts != AV_NOPTS_VALUE) w.shift = w.packets->clip_zero(pkt->pts);
        w.first = false;
    }
    if (pkt->pts != AV_NOPTS_VALUE) pkt->pts -= w.shift;
    if (pkt->dts != AV_NOPTS_VALUE) pkt->dts -= w.shift;
    const std::int64_t t = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
    if (t != AV_NOPTS_VALUE) {
        if (w.first_pts == AV_NOPTS_VALUE || t < w.first_pts) w.first_pts = t;
        const std::int64_t end = t + std::max<std::int64_t>(pkt->duration, 0);
        if (w.end_pts == AV_NOPTS_VALUE || end > w.end_pts) w.end_pts = end;
    }
    ++w.written;
    av_interleaved_write_frame(w.ctx.get(), pkt);
    av_packet_unref(pkt);
    const int error = w.file.write_error();
    if (error < 0) {
        failed_part_ = static_cast<int>(open_index_);
        return fail(FailureStep::Write, error);
    }
    return 0;
}

// Writes a reference to `pkt` to part k (write() changes the packet it gets).
int CopySplit::write_copy(std::size_t k, const AVPacket* pkt) {
    PacketPtr copy(av_packet_alloc());
    if (!copy || av_packet_ref(copy.get(), pkt) < 0)
        return fail(FailureStep::Decode, AVERROR(ENOMEM));
    return write(k, copy.get());
}

// Where parts n-1 and n meet when they meet inside the packet `span`, for a
// format whose seams go on packets (trimmed_edges.h): the packet's start,
// or its end when part n-1 would have no packet of its own before it (it
// starts in this packet, or it is a Vorbis clip that needs one more packet
// than its start's). `prev`: part n-1's clip, when it is already open.
void CopySplit::snap_seam(std::size_t n, const PacketSpan& span, TrimmedClip* prev) {
    if (!TrimmedClip::seams_on_packets(trim_) || n == 0 || n >= job_.parts.size()) return;
    std::int64_t& seam = first_sample_[n];
    if (end_sample_[n - 1] != seam || seam <= span.first || seam >= span.end()) return;
    const bool at_end =
        span.first <= first_sample_[n - 1] ||
        (prev && prev->needs_packet_after_start() && span.first <= prev->start_packet_end());
    seam = end_sample_[n - 1] = at_end ? span.end() : span.first;
    if (prev) prev->set_end(seam);
    // Parts shorter than a packet that now lie before the seam are left
    // empty (they fail as holding no audio) rather than overlap it.
    for (std::size_t m = n; m < job_.parts.size() && end_sample_[m] < seam; ++m) {
        end_sample_[m] = seam;
        if (m + 1 < job_.parts.size()) first_sample_[m + 1] = std::max(first_sample_[m + 1], seam);
    }
}

// A packet of a container that trims the parts' edges goes to the open part
// while it starts before the part's end, and opens every part whose start
// it holds, after that part's pre-roll from the packets just read. Parts
// that meet in the middle of a Vorbis or AAC packet meet at its start.
int CopySplit::route_trimmed(const AVPacket* pkt, std::size_t& cursor) {
    const std::size_t count = job_.parts.size();
    const PacketSpan span = span_of(pkt, tb_, sample_rate_);
    if (first_read_) {
        first_read_ = false;
        const AVStream* st = input_->streams[audio_];
        if (span.first > seek_sample_ && seek_sample_ > stream_first_sample(st)) {
            // The seek landed past the pre-roll: read from the start.
            seek_to_sample(input_.get(), audio_, before_first_sample(st));
            return 0;
        }
    }
    snap_seam(next_part_, span, part_ && part_->trimmed ? &*part_->trimmed : nullptr);
    int ret = 0;
    if (part_ && span.first < end_sample_[open_index_]) {
        ret = write_copy(open_index_, pkt);
        if (ret < 0) return ret;
    }
    while (next_part_ < count && span.end() > first_sample_[next_part_]) {
        const std::size_t k = next_part_++;
        snap_seam(k + 1, span, nullptr);
        if (end_sample_[k] <= first_sample_[k]) continue;
        std::vector<PacketSpan> spans;
        for (const auto& [held, held_span] : window_) spans.push_back(held_span);
        spans.push_back(span);
        next_clip_.emplace(trim_, sample_rate_);
        // Whether a packet follows this one: the stream's length says.
        const bool more_follow = span.end() < stream_end_;
        const std::size_t from =
            next_clip_->plan(spans, first_sample_[k], end_sample_[k], more_follow);
        for (std::size_t i = from; i < window_.size(); ++i) {
            ret = write_copy(k, window_[i].first.get());
            if (ret < 0) return ret;
        }
        ret = write_copy(k, pkt);
        if (ret < 0) return ret;
        cursor = k;
    }
    PacketPtr held(av_packet_clone(pkt));
    if (!held) return fail(FailureStep::Decode, AVERROR(ENOMEM));
    window_.emplace_back(std::move(held), span);
    while (window_.size() > 2 &&
           window_.front().second.end() <= span.first - TrimmedClip::lead(trim_))
        window_.pop_front();
    if (next_part_ == count && (!part_ || span.end() >= end_sample_[open_index_])) cursor = count;
    return 0;
}

int CopySplit::finish_part(std::size_t k) {
    // What the edge rule still holds ends the part.
    part_->packets->finish();
    if (const int ret = put_released(); ret < 0) return ret;
    if (const std::string notice = part_->packets->notice(); !notice.empty())
        job_.notices.push_back("part " + std::to_string(k + 1) + ": " + notice);
    std::unique_ptr<PartWriter> w = std::move(part_);
    AVFormatContext* ctx = w->ctx.get();
    int ret = w->packets->finish_stream(ctx, 0, w->first_pts, w->end_pts);
    if (ret >= 0) ret = w->file.write_error();
    if (ret < 0) return fail(FailureStep::Finish, ret);
    ret = av_write_trailer(ctx);
    if (ret >= 0 && !(ctx->oformat->flags & AVFMT_NOFILE)) ret = w->packets->finish_file(w->file);
    ctx->pb = nullptr;
    if (!(ctx->oformat->flags & AVFMT_NOFILE)) {
        const int closed = w->file.finish();
        if (ret >= 0) ret = closed;
    }
    if (ret < 0) return fail(FailureStep::Finish, ret);
    w->ctx.reset();
    // The last part may end in the torn last frame of a cut-short input:
    // judge it the way a file the user adds is judged, before it is named.
    if (k + 1 == job_.parts.size() && !w->file.temp_path().empty()) {
        if (!probe(w->file.temp_path()).accepted())
            return fail(FailureStep::Finish, kErrorUnplayable);
    }
    if (!w->file.temp_path().empty()) {
        std::string name = job_.output_paths[k];
        ret = w->file.publish(name);
        if (ret < 0) return fail(FailureStep::Finish, ret);
        job_.output_paths[k] = name;
    }
    job_.part_status[k].store(kStatusDone, std::memory_order_release);
    return 0;
}

int CopySplit::run() {
    interrupt_.stop = &job_.stop_requested;
    const std::size_t count = job_.parts.size();
    reached_.assign(count, false);
    if (job_.find_empty_parts_only &&
        std::all_of(job_.parts.begin(), job_.parts.end(),
                    [](const SplitPart& p) { return p.end_s - p.start_s >= kLongestPacket_s; }))
        return 0;
    int ret = open_input();
    // The stop interrupts FFmpeg's reading: a stop, nothing written.
    if (ret < 0 && job_.stop_is_requested()) return 0;
    if (ret < 0) {
        failed_part_ = 0;
        mark_failed();
        return fail(FailureStep::Open, ret);
    }
    seek_to_first_part();
    const double first_s = job_.parts.front().start_s;
    const double total_s = job_.parts.back().end_s - first_s;
    PacketPtr pkt(av_packet_alloc());
    PacketPtr copy(av_packet_alloc());
    if (!pkt || !copy) return fail(FailureStep::Decode, AVERROR(ENOMEM));
    std::size_t cursor = 0;  // parts before it are finished or were never reached
    const auto end_of = [&](std::size_t k) {
        return k + 1 == count && job_.last_part_to_end ? std::numeric_limits<double>::infinity()
                                                       : job_.parts[k].end_s;
    };
    bool failed = false;
    for (;;) {
        if (job_.stop_is_requested()) {
            stopped_ = true;
            break;
        }
        ret = av_read_frame(input_.get(), pkt.get());
        if (ret < 0) {
            // The end, or a read error: the parts end there. A read the stop
            // interrupted is a stop.
            stopped_ = job_.stop_is_requested();
            break;
        }
        if (pkt->stream_index != audio_ || pkt->pts == AV_NOPTS_VALUE) {
            av_packet_unref(pkt.get());
            continue;
        }
        const double t = static_cast<double>(pkt->pts) * tb_.num / tb_.den - offset_s_;
        const double d =
            static_cast<double>(std::max<std::int64_t>(pkt->duration, 0)) * tb_.num / tb_.den;
        if (trim_ != TrimFormat::None) {
            ret = route_trimmed(pkt.get(), cursor);
            failed = ret < 0;
        } else if (at_samples_) {
            // A packet goes, cut to the sample by its part's edge rule, to
            // every part it overlaps.
            const AVRational samples_tb{1, sample_rate_};
            const std::int64_t first = av_rescale_q(pkt->pts, tb_, samples_tb);
            const std::int64_t end =
                first + (pcm_frame_bytes_ > 0 ? pkt->size / pcm_frame_bytes_
                                              : av_rescale_q(pkt->duration, tb_, samples_tb));
            while (cursor < count && end_sample_[cursor] <= first) ++cursor;
            for (std::size_t k = cursor; k < count && first_sample_[k] < end; ++k) {
                av_packet_ref(copy.get(), pkt.get());
                ret = write(k, copy.get());
                av_packet_unref(copy.get());
                if (ret < 0) {
                    failed = true;
                    break;
                }
            }
            if (!failed) remember(pkt.get(), first);
        } else {
            // Any other packet goes to the last part that starts before the
            // packet ends: the part whose first instant it holds.
            const double end = t + (d > 0 ? d : 1e-6);
            while (cursor + 1 < count && job_.parts[cursor + 1].start_s < end) ++cursor;
            if (job_.parts[cursor].start_s < end && t < end_of(cursor)) {
                ret = write(cursor, pkt.get());
                failed = ret < 0;
            } else if (cursor + 1 == count && t >= end_of(cursor)) {
                cursor = count;
            }
        }
        av_packet_unref(pkt.get());
        if (failed) break;
        if (cursor < count) {
            const SplitPart& p = job_.parts[cursor];
            job_.part_percent.store(percent_of(t - p.start_s, p.end_s - p.start_s),
                                    std::memory_order_relaxed);
        }
        job_.overall_percent.store(percent_of(t - first_s, total_s), std::memory_order_relaxed);
        if (cursor >= count) break;
    }
    if (failed || stopped_) {
        part_.reset();  // removes the unfinished part
        if (failed) {
            mark_failed();
            return kConversionFailed;
        }
        return 0;
    }
    if (part_) {
        failed_part_ = static_cast<int>(open_index_);
        ret = finish_part(open_index_);
        if (ret < 0) {
            mark_failed();
            return ret;
        }
    }
    // Parts no packet reached: shorter than one packet, or past the input's
    // real end.
    for (std::size_t k = 0; k < count; ++k) {
        if (reached_[k]) continue;
        job_.empty_parts.push_back(static_cast<int>(k));
        if (job_.find_empty_parts_only) continue;
        job_.part_status[k].store(kStatusFailed, std::memory_order_release);
        if (!job_.failure.failed()) {
            job_.failed_part = static_cast<int>(k);
            fail(FailureStep::Decode, kErrorNoAudio);
        }
    }
    job_.part_percent.store(100, std::memory_order_relaxed);
    job_.overall_percent.store(100, std::memory_order_relaxed);
    return job_.failure.failed() ? kConversionFailed : 0;
}

// Every part as a re-encoding cut of its own. A stop reaches the cut through
// its packet hook; a part the stop cut short is removed.
int reencode_split(SplitJob& job) {
    const std::size_t count = job.parts.size();
    const double first_s = job.parts.front().start_s;
    const double total_s = job.parts.back().end_s - first_s;
    for (std::size_t k = 0; k < count; ++k) {
        if (job.stop_is_requested()) return 0;
        const SplitPart& p = job.parts[k];
        auto cut = std::make_unique<ConversionJob>();
        cut->reset_inputs(1);
        cut->input_paths[0] = job.input_path;
        cut->output_paths[0] =
            unique_output_path(job.output_folder, part_title(job, k), job.extension);
        job.output_paths[k] = cut->output_paths[0];
        cut->clip_start[0] = p.start_s;
        cut->clip_end[0] = p.end_s;
        cut->clip_length[0] = p.end_s - p.start_s;
        cut->reencode = 1;
        cut->merge_mode = 0;
        cut->output_format = job.params.format;
        const AVCodec* encoder =
            avcodec_find_encoder_by_name(output_format(job.params.format).encoder);
        cut->audio_encoder_id = encoder ? encoder->id : AV_CODEC_ID_NONE;
        cut->audio_bit_rate = job.params.bit_rate;
        cut->audio_sample_rate = job.params.sample_rate;
        cut->audio_channels = job.params.channels;
        cut->output_tags = part_tags(p, track_total(job));
        prepare_start(*cut);
        job.current_part.store(static_cast<int>(k), std::memory_order_release);
        ConversionHooks hooks;
        ConversionJob* c = cut.get();
        // Read by the hook on the worker's own thread, as it writes it.
        ConversionState state;
        hooks.packet_read = [&job, c, &state, &p, first_s, total_s](int) {
            if (job.stop_is_requested()) c->stop_requested.store(1, std::memory_order_relaxed);
            const double at = p.start_s + state.written_position;
            job.part_percent.store(c->progress_percent.load(std::memory_order_relaxed),
                                   std::memory_order_relaxed);
            job.overall_percent.store(percent_of(at - first_s, total_s), std::memory_order_relaxed);
        };
        const int ret = run_conversion(*cut, state, &hooks);
        if (cut->cover_left_out != CoverLeftOut::No) job.cover_left_out = cut->cover_left_out;
        if (ret < 0 || cut->read_status(0) == kStatusFailed) {
            job.failed_part = static_cast<int>(k);
            job.failure = cut->failure[0];
            if (!job.failure.failed()) job.failure = FailureCause{FailureStep::Encode, AVERROR_BUG};
            job.part_status[k].store(kStatusFailed, std::memory_order_release);
            return kConversionFailed;
        }
        job.output_paths[k] = cut->output_paths[0];  // the name it took
        if (c->stop_requested.load(std::memory_order_relaxed) != 0) {
            // The cut keeps its shorter clip; a split keeps whole parts only.
            // (A cut stopped before it wrote anything named nothing.)
            if (state.output_published) std::remove(job.output_paths[k].c_str());
            return 0;
        }
        job.part_status[k].store(kStatusDone, std::memory_order_release);
    }
    job.part_percent.store(100, std::memory_order_relaxed);
    job.overall_percent.store(100, std::memory_order_relaxed);
    return 0;
}

}  // namespace

int run_split(SplitJob& job) {
    if (job.parts.empty() || job.part_status.size() != job.parts.size() ||
        job.output_paths.size() != job.parts.size()) {
        job.failure = FailureCause{FailureStep::Open, AVERROR(EINVAL)};
        return kConversionFailed;
    }
    for (std::size_t k = 0; k < job.parts.size(); ++k) {
        const SplitPart& p = job.parts[k];
        if (!(p.end_s > p.start_s) || p.start_s < 0 ||
            (k > 0 && p.start_s < job.parts[k - 1].end_s - 1e-9)) {
            job.failed_part = static_cast<int>(k);
            job.failure = FailureCause{FailureStep::Open, AVERROR(EINVAL)};
            return kConversionFailed;
        }
    }
    if (job.reencode) return job.find_empty_parts_only ? 0 : reencode_split(job);
    CopySplit split(job);
    return split.run();
}

}  // namespace tonvale

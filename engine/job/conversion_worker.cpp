#include "engine/job/conversion_worker.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
}

#include "engine/bitstream/mpeg_audio_seek.h"
#include "engine/cut/copy_cut_packets.h"
#include "engine/cut/decoded_clip.h"
#include "engine/cut/flac_stream_info.h"
#include "engine/cut/ogg_edges.h"
#include "engine/cut/trimmed_edges.h"
#include "engine/input/av_input.h"
#include "engine/input/probe.h"
#include "engine/input/sample_guard.h"
#include "engine/job/conversion_state.h"
#include "engine/join/copy_join.h"
#include "engine/output/output_file.h"
#include "engine/output/output_formats.h"
#include "engine/tags/tags.h"

namespace tonvale {
namespace {

bool is_skipped_codec(AVCodecID id) {
    return id == AV_CODEC_ID_PNG || id == AV_CODEC_ID_DVD_NAV || id == AV_CODEC_ID_MJPEG;
}

// Streams the worker neither decodes nor copies: pictures (the cover goes
// through the tags, engine/tags/tags.h), navigation data, subtitles.
bool is_skipped_stream(const AVStream* st) {
    return is_skipped_codec(st->codecpar->codec_id) ||
           (st->disposition & AV_DISPOSITION_ATTACHED_PIC);
}

// The layout a resampler reads: the decoder's own, or the default one for
// its channel count when the decoder leaves the order unspecified.
int input_layout(const AVChannelLayout& given, AVChannelLayout& out) {
    if (given.order != AV_CHANNEL_ORDER_UNSPEC && given.nb_channels > 0)
        return av_channel_layout_copy(&out, &given);
    av_channel_layout_default(&out, given.nb_channels > 0 ? given.nb_channels : 1);
    return 0;
}

// The encoder's sample format: `wanted` when the encoder takes it, else the
// first it lists.
AVSampleFormat encoder_sample_format(const AVCodec* codec, int wanted) {
    const AVSampleFormat* formats = codec->sample_fmts;
    if (!formats) return wanted >= 0 ? static_cast<AVSampleFormat>(wanted) : AV_SAMPLE_FMT_FLTP;
    for (const AVSampleFormat* f = formats; *f != AV_SAMPLE_FMT_NONE; ++f)
        if (*f == wanted) return *f;
    return formats[0];
}

// Bits per sample of a lossless stream (0 for a lossy one, which has no depth
// of its own).
int stream_bits(const AVCodecParameters* par) {
    if (par->bits_per_raw_sample > 0) return par->bits_per_raw_sample;
    return av_get_exact_bits_per_sample(par->codec_id);
}

// How long before a re-encoding cut's start its decoding begins, seconds. A
// lossless decoder gives every frame exactly as a decode from the file's
// start does; a lossy one leans on what came before (an MP3 frame's bit
// reservoir and overlap, the overlap of AAC and Vorbis, Opus's pre-roll), so
// it decodes and drops a second before the start first.
double reencode_lead_in_seconds(const AVCodecParameters* par) {
    const AVCodecDescriptor* desc = avcodec_descriptor_get(par->codec_id);
    return desc && (desc->props & AV_CODEC_PROP_LOSSLESS) ? 0.0 : 1.0;
}

// FFmpeg's MP3 muxer states in the Info frame the end padding of the last
// packet that carries one. LAME's flush can end with a frame of padding only,
// whose packet states its own frame and not the padding of the frame before
// it: the decoded file then ran up to a frame's padding long. A packet of
// padding only therefore states the padding before it as well. `carried`:
// the padding the packet before stated (0 when it stated none).
void carry_end_padding(AVPacket* pkt, int frame_size, std::uint32_t& carried) {
    std::size_t size = 0;
    std::uint8_t* skip = av_packet_get_side_data(pkt, AV_PKT_DATA_SKIP_SAMPLES, &size);
    if (!skip || size < 10) {
        carried = 0;
        return;
    }
    std::uint32_t padding = AV_RL32(skip + 4);
    if (pkt->duration <= 0 && padding >= static_cast<std::uint32_t>(frame_size)) {
        padding += carried;
        AV_WL32(skip + 4, padding);
    }
    carried = padding;
}

// The end of a merge row that runs to its file's end, seconds: past any
// file, so the decoder's own end ends the row.
constexpr double kRowToFileEnd = 1e9;

// A merge row's stretch of its file, seconds: `start` (0: the file's start)
// up to `end`, or to the file's end when `end` is not after `start` or lies
// within a millisecond of the file's length `file_s` or past it (a launch
// fills in the length in whole milliseconds for a whole row). `whole`:
// nothing to trim.
struct RowSpan {
    double start = 0;
    double end = kRowToFileEnd;
    bool whole = true;
};

RowSpan row_span(double start, double end, double file_s) {
    const bool to_end = !(end > start) || (file_s > 0 && end >= file_s - 1e-3);
    RowSpan row;
    row.start = std::max(start, 0.0);
    row.end = to_end ? kRowToFileEnd : end;
    row.whole = !(start > 0) && to_end;
    return row;
}

struct ChannelLayout {
    AVChannelLayout layout{};
    ~ChannelLayout() { av_channel_layout_uninit(&layout); }
};

// The audio shape a resampler was made for.
struct AudioShape {
    int rate = 0;
    int channels = 0;
    int format = AV_SAMPLE_FMT_NONE;
    bool operator==(const AudioShape&) const = default;
};

AudioShape shape_of(const AVFrame* f) {
    return {f->sample_rate, f->ch_layout.nb_channels, f->format};
}

// Output muxer and its file. The context borrows the file's I/O context,
// so it gives it back before it is freed.
struct Output {
    OutputFile file;
    OutputFormatPtr ctx;
    bool header_written = false;
    bool finished = false;

    ~Output() { detach(); }
    void detach() {
        if (ctx) ctx->pb = nullptr;
    }
    // Removes an output that will not be finished (a failed run, a merge
    // stopped before its last input).
    void abandon() {
        detach();
        ctx.reset();
        file.discard();
    }
};

class Worker {
  public:
    Worker(ConversionJob& job, ConversionState& state, const ConversionHooks* hooks)
        : job_(job), state_(state), hooks_(hooks) {}
    int run();

  private:
    // Outcome of one input: go on with the next, or end the run with `code`.
    struct Step {
        bool go_on;
        int code;
    };
    // Remembers what failed, and at which step, and ends the run.
    Step give_up(FailureStep step, int error, bool format_refused = false) {
        failure_ = FailureCause{step, error < 0 ? error : AVERROR_BUG, format_refused};
        return {false, kConversionFailed};
    }
    // A failure met inside the packet loops, at the step they noted.
    Step give_up_in_loop(int error) { return give_up(loop_step_, error); }
    // Notes the step of a loop's failure and passes the error on.
    int fail_at(FailureStep step, int error) {
        loop_step_ = step;
        return error;
    }

    // An output without playable audio is no file anyone can use: a stopped
    // job leaves nothing, any other ends as a failure.
    Step refuse_output(FailureStep step, int error) {
        if (stopped()) {
            output_.abandon();
            return {true, 0};
        }
        return give_up(step, error);
    }

    Step process_input(int index);
    int open_input(int index);
    int create_output();
    bool add_copy_streams();
    int open_encoder();
    bool inputs_are_deep();
    int open_output_file();
    void set_up_resampler();
    void seek_to_start(int index, bool seek = true);
    int start_copy_cut(int index);
    int read_packet(AVPacket* pkt);
    bool start_is_past_end(int index) const;
    int copy_packets(int index);
    int write_copied(AVPacket* pkt, int out_index);
    int reencode_packets(int index);
    int decode(int index, const AVPacket* pkt);
    int feed_frame(int index, const AVFrame* frame);
    int feed_samples(const AVFrame* frame, int skip, int count);
    std::optional<std::int64_t> decoded_position(const AVFrame* frame) const;
    int configure_resampler(const AudioShape& in, const AVChannelLayout& in_layout);
    int ensure_converted_capacity(int samples);
    int flush_resampler();
    int push_samples(uint8_t** data, int count);
    int encode_fifo(bool final);
    int send_to_encoder(const AVFrame* frame);
    int write_encoded_packets();
    int finish_reencode(bool last);
    int write_flac_stream_info();
    int finish_output();
    int publish_output();
    bool output_is_playable() const;
    void update_progress(int index);
    int write_packet(AVPacket* pkt);
    AudioShape encoder_shape() const {
        return {encoder_->sample_rate, encoder_->ch_layout.nb_channels, encoder_->sample_fmt};
    }
    bool stopped() {
        if (!stop_seen_ && job_.stop_is_requested()) stop_seen_ = true;
        return stop_seen_;
    }
    void drop_input_state() {
        input_.reset();
        decoders_.clear();
        output_index_.clear();
        input_audio_stream_ = -1;
        first_packet_pts_ = 0;
        first_packet_ = true;
        trimmed_.reset();
        state_.drop_input();
        resampler_refused_ = AudioShape{};
        converted_capacity_ = 0;
        decoded_clip_.reset();
        seek_seconds_ = 0;
        trim_decoded_ = false;
        limit_reached_ = false;
    }

    ConversionJob& job_;
    ConversionState& state_;
    const ConversionHooks* hooks_;
    InterruptSource interrupt_;
    bool stop_seen_ = false;               // sticky: a stop is never forgotten within a run
    std::int8_t status_ = kStatusPending;  // of the current input, published at its end
    FailureCause failure_;
    FailureStep loop_step_ = FailureStep::Decode;
    bool header_refused_ = false;  // the container refused the copied streams' header

    // Per job.
    Output output_;
    OutputTags tags_;
    int output_audio_stream_ = -1;
    CodecContextPtr encoder_;
    AudioFifoPtr fifo_;
    PacketPtr encoder_packet_;
    int frame_size_ = 0;
    std::int64_t samples_sent_ = 0;
    bool limit_reached_ = false;  // the clip's or the row's last sample reached the FIFO
    std::int64_t audio_packets_written_ = 0;
    std::uint32_t end_padding_ = 0;  // MP3 output: see carry_end_padding()
    // Copy cut: span of the output audio stream, in its time base.
    std::int64_t copy_first_pts_ = AV_NOPTS_VALUE;
    std::int64_t copy_end_pts_ = AV_NOPTS_VALUE;
    // Copy cut: what it changes in the audio packets, and the edges' rule.
    std::optional<CopyCutPackets> clip_packets_;

    // Per input.
    InputFormatPtr input_;
    std::vector<CodecContextPtr> decoders_;
    std::vector<int> output_index_;
    int input_audio_stream_ = -1;
    std::int64_t first_packet_pts_ = 0;
    bool first_packet_ = true;
    std::optional<TrimmedClip> trimmed_;  // a copy into a container that trims its edges
    AudioShape resampler_in_{};
    AudioShape resampler_refused_{};
    bool resampler_created_ = false;
    std::int64_t seek_target_us_ = -1;
    int converted_capacity_ = 0;
    // Re-encoding cut: the clip on the decoded time line, made at the first
    // decoded frame (in its sample rate), and where the seek went (seconds
    // on that time line) for a first frame without a time stamp.
    std::optional<DecodedClip> decoded_clip_;
    double seek_seconds_ = 0;
    // The decoded samples are trimmed to [clip_from_s_, clip_to_s_): always
    // in a cut, in a merge for a row with its own start or end.
    bool trim_decoded_ = false;
    // The cut's clip (a merge row's stretch) in seconds of the input's
    // decoded time line (0: its first sample, whatever start time its
    // container states).
    double clip_from_s_ = 0;
    double clip_to_s_ = 0;
    std::vector<uint8_t*> planes_;  // a decoded frame's data from its first kept sample
};

int Worker::run() {
    const int count = job_.input_count;
    if (count < 1 || count > kMaxInputs) return kConversionFailed;
    if (!job_.sized_for(count)) {
        // A job filled without its paths: fail where the monitor looks.
        if (!job_.failure.empty() && !job_.input_status.empty()) {
            job_.failure[0] = FailureCause{FailureStep::Open, AVERROR(EINVAL), false};
            job_.publish_status(0, kStatusFailed);
        }
        job_.current_input.store(0, std::memory_order_release);
        return kConversionFailed;
    }
    interrupt_.stop = &job_.stop_requested;
    job_.begin_run(count);
    state_.written_position = 0.0;
    state_.output_published = false;

    for (int index = 0; index < count; ++index) {
        drop_input_state();
        if (stopped()) {
            if (!output_.finished) output_.abandon();
            return 0;
        }
        status_ = kStatusPending;
        const Step step = process_input(index);
        // Everything of the input is released before the last word to the
        // job: once the status is out, the window may reuse the record.
        drop_input_state();
        if (!step.go_on) {
            output_.abandon();
            encoder_.reset();
            job_.failure[static_cast<std::size_t>(index)] = failure_;
            if (hooks_ && hooks_->failed)
                hooks_->failed(index, failure_sentence(failure_).c_str(), failure_.error);
            job_.publish_status(index, kStatusFailed);
            return step.code;
        }
        if (index == count - 1) encoder_.reset();
        if (index < count - 1 && stopped()) {
            // A merge stopped before its last input: its output can never be finished.
            output_.abandon();
            job_.advance_input();
            return 0;
        }
        if (status_ != kStatusPending) job_.publish_status(index, status_);
        job_.advance_input();
    }
    return 0;
}

Worker::Step Worker::process_input(int index) {
    const bool last = index == job_.input_count - 1;
    int ret = open_input(index);
    if (ret < 0) return give_up(FailureStep::Open, ret);
    if (start_is_past_end(index)) return give_up(FailureStep::Decode, kErrorStartPastEnd);
    if (index == 0) {
        ret = create_output();
        // Only an extension no muxer knows is the container's fault.
        if (ret < 0)
            return ret == AVERROR(EINVAL) && !job_.output_paths[0].empty()
                       ? give_up(FailureStep::Write, kErrorNoContainer, true)
                       : give_up(FailureStep::Write, ret);
    }

    if (!job_.reencode) {
        if (index == 0 && !add_copy_streams()) {
            // Nothing of this input is read and no trailer is written.
            status_ = kStatusFailed;
            output_.abandon();
            failure_ = FailureCause{FailureStep::Write, kErrorStreamsRefused, true};
            job_.failure[static_cast<std::size_t>(index)] = failure_;
            if (hooks_ && hooks_->failed)
                hooks_->failed(index, failure_sentence(failure_).c_str(), failure_.error);
            return {true, 0};
        }
        // Before the header: a container that trims the clip's edges states them there.
        ret = start_copy_cut(index);
        if (ret < 0) return refuse_output(FailureStep::Decode, ret);
    } else if (index == 0) {
        ret = open_encoder();
        // An encoder that refuses its settings says no more than "invalid argument".
        if (ret < 0)
            return give_up(FailureStep::Encode,
                           ret == AVERROR(EINVAL) ? kErrorEncoderSettings : ret);
    }

    if (index == 0) {
        av_dump_format(output_.ctx.get(), 0, job_.output_paths[0].c_str(), 1);
        ret = open_output_file();
        if (ret < 0)
            return header_refused_ ? give_up(FailureStep::Write, kErrorStreamsRefused, true)
                                   : give_up(FailureStep::Write, ret);
    }

    if (job_.reencode) {
        set_up_resampler();
        seek_to_start(index);
    }
    if (hooks_ && hooks_->input_ready)
        hooks_->input_ready(index, resampler_created_, seek_target_us_);

    ret = job_.reencode ? reencode_packets(index) : copy_packets(index);
    if (ret < 0) return give_up_in_loop(ret);
    // A merge stopped during its last input can never be finished either.
    if (job_.merge_mode && stopped()) {
        output_.abandon();
        return {true, 0};
    }
    if (job_.reencode) {
        ret = finish_reencode(last);
        if (ret < 0) return give_up_in_loop(ret);
    }
    if (last && audio_packets_written_ == 0)
        return refuse_output(FailureStep::Decode, kErrorNoAudio);
    if (last) {
        if (!job_.reencode) {
            ret = write_flac_stream_info();
            if (ret < 0) return give_up(FailureStep::Finish, ret);
        }
        ret = finish_output();
        if (ret < 0) return give_up(FailureStep::Finish, ret);
        // Packets are not proof of audio: the torn last frame of a truncated
        // input copies fine and plays as nothing. Judge the finished file the
        // way a file the user adds is judged, before it gets its name.
        if (!output_is_playable()) return refuse_output(FailureStep::Finish, kErrorUnplayable);
        ret = publish_output();
        if (ret < 0) return give_up(FailureStep::Finish, ret);
    }
    if (!stopped() && status_ != kStatusFailed) {
        status_ = kStatusDone;
        // Progress is sampled as packets are read; a finished job shows all of it.
        if (last) job_.progress_percent.store(100, std::memory_order_relaxed);
    }
    return {true, 0};
}

int Worker::open_input(int index) {
    const std::string& path = job_.input_paths[static_cast<std::size_t>(index)];
    int ret = open_input_file(path, input_, &interrupt_);
    if (ret < 0) return ret;
    ret = read_stream_info(input_.get());
    if (ret < 0) return ret;
    const unsigned streams = input_->nb_streams;
    decoders_.resize(streams);
    output_index_.assign(streams, -1);
    for (unsigned i = 0; i < streams; ++i) {
        const AVStream* st = input_->streams[i];
        const AVCodecParameters* par = st->codecpar;
        if (is_skipped_stream(st) || par->codec_type == AVMEDIA_TYPE_SUBTITLE ||
            par->codec_type == AVMEDIA_TYPE_DATA)
            continue;
        CodecContextPtr ctx;
        ret = open_stream_decoder(st, ctx);
        if (ret < 0) return ret;
        if (!ctx) continue;
        if (ctx->codec_type == AVMEDIA_TYPE_AUDIO && input_audio_stream_ < 0)
            input_audio_stream_ = static_cast<int>(i);
        decoders_[i] = std::move(ctx);
    }
    av_dump_format(input_.get(), index, path.c_str(), 0);
    return 0;
}

int Worker::create_output() {
    const std::string& path = job_.output_paths[0];
    if (path.empty()) return AVERROR(EINVAL);
    AVFormatContext* ctx = nullptr;
    // A re-encoded output gets its format's muxer; a copy the one its name asks for.
    const char* muxer = job_.reencode ? output_format(job_.output_format).muxer : nullptr;
    const int ret = avformat_alloc_output_context2(&ctx, nullptr, muxer, path.c_str());
    if (ret < 0 || !ctx) return ret < 0 ? ret : AVERROR(ENOMEM);
    output_.ctx.reset(ctx);
    return 0;
}

bool Worker::add_copy_streams() {
    int counter = 0;
    for (unsigned i = 0; i < input_->nb_streams; ++i) {
        const AVStream* in = input_->streams[i];
        const AVCodecParameters* par = in->codecpar;
        if (is_skipped_stream(in) ||
            (par->codec_type != AVMEDIA_TYPE_AUDIO && par->codec_type != AVMEDIA_TYPE_VIDEO))
            continue;
        AVStream* out = avformat_new_stream(output_.ctx.get(), nullptr);
        if (!out || avcodec_parameters_copy(out->codecpar, par) < 0) return false;
        out->codecpar->codec_tag = 0;
        out->time_base = in->time_base;
        output_index_[i] = counter++;
        if (par->codec_type == AVMEDIA_TYPE_AUDIO && output_audio_stream_ < 0)
            output_audio_stream_ = out->index;
    }
    return true;
}

// One output stream and one encoder serve the whole job: a merge's joins get
// neither an encoder start-up delay nor a lost tail.
int Worker::open_encoder() {
    if (input_audio_stream_ < 0) return AVERROR_STREAM_NOT_FOUND;
    AVStream* out = avformat_new_stream(output_.ctx.get(), nullptr);
    if (!out) return AVERROR(ENOMEM);
    output_audio_stream_ = out->index;
    const OutputFormatInfo& format = output_format(job_.output_format);
    const bool deep = format.deep_sample_format >= 0 && inputs_are_deep();
    const char* encoder_name = deep && format.deep_encoder ? format.deep_encoder : format.encoder;
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder_name);
    if (!codec) return AVERROR_ENCODER_NOT_FOUND;
    if (job_.audio_sample_rate <= 0 || job_.audio_channels <= 0) return AVERROR(EINVAL);
    encoder_.reset(avcodec_alloc_context3(codec));
    if (!encoder_) return AVERROR(ENOMEM);
    AVCodecContext* enc = encoder_.get();
    enc->sample_rate = job_.audio_sample_rate;
    enc->sample_fmt =
        encoder_sample_format(codec, deep ? format.deep_sample_format : format.sample_format);
    if (deep) enc->bits_per_raw_sample = 24;
    enc->time_base = AVRational{1, job_.audio_sample_rate};
    if (format.has_bit_rate()) enc->bit_rate = job_.audio_bit_rate;
    av_channel_layout_uninit(&enc->ch_layout);
    av_channel_layout_default(&enc->ch_layout, job_.audio_channels);
    if (output_.ctx->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    enc->thread_count = 4;
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "preset", "veryfast", 0);
    int ret = avcodec_open2(enc, codec, &opts);
    av_dict_free(&opts);
    if (ret < 0) return ret;
    ret = avcodec_parameters_from_context(out->codecpar, enc);
    if (ret < 0) return ret;
    out->time_base = enc->time_base;

    frame_size_ = enc->frame_size > 0 ? enc->frame_size : 1152;
    fifo_.reset(av_audio_fifo_alloc(enc->sample_fmt, enc->ch_layout.nb_channels, frame_size_));
    encoder_packet_.reset(av_packet_alloc());
    if (!fifo_ || !encoder_packet_) return AVERROR(ENOMEM);
    return 0;
}

// Whether an input of the job holds more than 16 bits per sample, so that a
// lossless output keeps 24. Input 0 is open; the others are opened and
// their stream information read (FLAC tells its depth only then).
bool Worker::inputs_are_deep() {
    const auto audio_bits = [](const AVFormatContext* ctx) {
        int bits = 0;
        for (unsigned i = 0; i < ctx->nb_streams; ++i)
            if (ctx->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
                bits = std::max(bits, stream_bits(ctx->streams[i]->codecpar));
        return bits;
    };
    if (audio_bits(input_.get()) > kDeepInputBits) return true;
    const int count = job_.merge_mode ? job_.input_count : 1;
    for (int i = 1; i < count && !stopped(); ++i) {
        InputFormatPtr other;
        if (open_input_file(job_.input_paths[static_cast<std::size_t>(i)], other, &interrupt_) <
                0 ||
            read_stream_info(other.get()) < 0)
            continue;  // its own turn says why it cannot be read
        if (audio_bits(other.get()) > kDeepInputBits) return true;
    }
    return false;
}

// Fails with the step noted for give_up_in_loop(); a header the container
// refuses (no I/O error behind it) is noted as the container's fault.
int Worker::open_output_file() {
    AVFormatContext* ctx = output_.ctx.get();
    loop_step_ = FailureStep::Write;
    if (!(ctx->oformat->flags & AVFMT_NOFILE)) {
        const int ret = output_.file.create(job_.output_paths[0]);
        if (ret < 0) return ret;
        ctx->pb = output_.file.io();
        ctx->flags |= AVFMT_FLAG_CUSTOM_IO;
        // Write whole buffers, not one system call per packet.
        ctx->flush_packets = 0;
    }
    // The tags and cover of the first input (a split's part on top of them).
    int ret = tags_.apply(input_.get(), ctx, TagOverrides::from_pairs(job_.output_tags));
    if (ret < 0) return ret;
    job_.cover_left_out = tags_.left_out();
    ret = write_output_header(ctx);
    if (ret >= 0) ret = tags_.write_cover(ctx);
    const int io_error = output_.file.write_error();
    if (io_error < 0) return io_error;
    if (ret < 0 && !job_.reencode) header_refused_ = true;
    return ret < 0 ? ret : 0;
}

void Worker::set_up_resampler() {
    state_.decoded_frame.reset(av_frame_alloc());
    state_.converted.reset(av_frame_alloc());
    resampler_created_ = false;
    if (input_audio_stream_ < 0) return;
    const AVCodecContext* dec = decoders_[static_cast<std::size_t>(input_audio_stream_)].get();
    const AudioShape in{dec->sample_rate, dec->ch_layout.nb_channels, dec->sample_fmt};
    if (in == encoder_shape() || in.rate <= 0 || in.format == AV_SAMPLE_FMT_NONE) return;
    // When this fails the input goes on without one; frames whose shape the
    // encoder cannot take are then dropped.
    resampler_created_ = configure_resampler(in, dec->ch_layout) == 0;
}

int Worker::configure_resampler(const AudioShape& in, const AVChannelLayout& in_layout) {
    state_.resampler.reset();
    ChannelLayout layout;
    int ret = input_layout(in_layout, layout.layout);
    if (ret < 0) return ret;
    if (layout.layout.nb_channels != in.channels) {
        av_channel_layout_uninit(&layout.layout);
        av_channel_layout_default(&layout.layout, in.channels);
    }
    SwrContext* swr = nullptr;
    ret = swr_alloc_set_opts2(&swr, &encoder_->ch_layout, encoder_->sample_fmt,
                              encoder_->sample_rate, &layout.layout,
                              static_cast<AVSampleFormat>(in.format), in.rate, 0, nullptr);
    SwrPtr owner(swr);
    if (ret < 0) return ret;
    ret = swr_init(swr);
    if (ret < 0) {
        resampler_refused_ = in;
        return ret;
    }
    state_.resampler = std::move(owner);
    resampler_in_ = in;
    return 0;
}

// Seeks to the clip's start (with `seek` false, only notes it). A merge row
// is sought to its own start, and only when it has one; the job's times of a
// merge row stay as the caller gave them.
void Worker::seek_to_start(int index, bool seek) {
    const auto i = static_cast<std::size_t>(index);
    const std::int64_t start = input_->start_time;
    state_.input_start_offset = start == AV_NOPTS_VALUE ? 0.0 : static_cast<double>(start) / 1e6;
    seek_target_us_ = -1;
    seek_seconds_ = 0;
    if (job_.merge_mode) {
        // The length a launch fills in for a whole row is the probe's: the
        // file's length as it is heard (an Opus file's without its pre-skip).
        const std::int64_t heard_us = heard_duration(input_.get());
        const double file_s = heard_us > 0 ? heard_us / 1e6 : 0.0;
        const RowSpan row = row_span(job_.clip_start[i], job_.clip_end[i], file_s);
        trim_decoded_ = !row.whole;
        clip_from_s_ = row.start;
        clip_to_s_ = row.end;
    } else {
        trim_decoded_ = true;
        clip_from_s_ = std::max(job_.clip_start[i], 0.0);
        clip_to_s_ = clip_from_s_ + job_.clip_length[i];
    }
    if (!(clip_from_s_ > 0)) return;
    const double start_s = clip_from_s_ + state_.input_start_offset;
    if (!job_.merge_mode) job_.clip_start[i] = start_s;
    // Both a copy's exact edges and a re-encoding's decoder may need packets
    // from before the start.
    const AVCodecParameters* par =
        input_audio_stream_ >= 0 ? input_->streams[input_audio_stream_]->codecpar : nullptr;
    const double lead_in = !par ? 0.0
                           : job_.reencode
                               ? reencode_lead_in_seconds(par)
                               : CopyCutPackets::lead_in_seconds(par, output_.ctx->oformat);
    // A re-encoding whose lead-in reaches the file's start reads it from there.
    if (job_.reencode && clip_from_s_ - lead_in <= 0) return;
    seek_seconds_ = std::max(clip_from_s_ - lead_in, 0.0);
    seek_target_us_ = static_cast<std::int64_t>(std::max(start_s - lead_in, 0.0) * 1e6);
    if (!seek) return;
    index_mpeg_audio_seek(input_.get(), seek_target_us_);
    seek_at_or_before(input_.get(), seek_target_us_);
}

// A copy cut's start: the seek, and for a container that trims the clip's
// edges (trimmed_edges.h) the clip's plan, read ahead from the seek, with
// what the output's header states about it.
int Worker::start_copy_cut(int index) {
    const AVStream* out =
        output_audio_stream_ >= 0 ? output_.ctx->streams[output_audio_stream_] : nullptr;
    const TrimFormat format = out && input_audio_stream_ >= 0
                                  ? trim_format(output_.ctx->oformat, out->codecpar)
                                  : TrimFormat::None;
    if (format == TrimFormat::None) {
        seek_to_start(index);
        return 0;
    }
    const auto i = static_cast<std::size_t>(index);
    if (format != TrimFormat::Mp4Aac && ogg_file_is_chained(job_.input_paths[i]))
        return kErrorChainedOgg;
    seek_to_start(index, false);
    const int rate = out->codecpar->sample_rate;
    const std::int64_t start =
        std::llround(std::max(job_.clip_start[i], state_.input_start_offset) * rate);
    const std::int64_t end = start + std::llround(job_.clip_length[i] * rate);
    trimmed_.emplace(format, rate);
    std::int64_t seek_sample = 0;
    const int ret = plan_clip(input_.get(), job_.input_paths[i], &interrupt_, input_audio_stream_,
                              *trimmed_, start, end, seek_sample);
    if (ret < 0) return ret;
    seek_target_us_ = av_rescale(seek_sample, 1000000, rate);
    return trimmed_->attach(output_.ctx.get(), output_audio_stream_);
}

void Worker::update_progress(int index) {
    const double total = job_.merge_mode ? static_cast<double>(job_.merge_total_seconds)
                                         : job_.clip_length[static_cast<std::size_t>(index)];
    int percent = 100;
    if (total > 0) {
        const double value = std::max(state_.written_position, 0.0) * 100.0 / total;
        percent = value >= 100.0 ? 100 : static_cast<int>(value);
    }
    job_.progress_percent.store(percent, std::memory_order_relaxed);
}

// Hands a packet to the interleaving writer. A packet the muxer refuses on
// its own (a damaged input's time stamps going backwards) is dropped and not
// counted as audio written; a failed write to the file ends the run.
int Worker::write_packet(AVPacket* pkt) {
    const bool audio = pkt->stream_index == output_audio_stream_;
    const int ret = av_interleaved_write_frame(output_.ctx.get(), pkt);
    av_packet_unref(pkt);
    const int error = output_.file.write_error();
    if (error < 0) return fail_at(FailureStep::Write, error);
    if (ret < 0 && (ret == AVERROR(ENOMEM) || ret == AVERROR(EIO) || ret == AVERROR(ENOSPC)))
        return fail_at(FailureStep::Write, ret);
    if (ret >= 0 && audio) ++audio_packets_written_;
    return 0;
}

// The next packet of the input: 0, 1 at the end of the input (or when a stop
// interrupted the read), or a real read error (noted as the decode step).
int Worker::read_packet(AVPacket* pkt) {
    for (;;) {
        const int ret = read_input_frame(input_.get(), pkt);
        if (ret >= 0) return 0;
        if (ret == AVERROR_EOF) return 1;
        if (ret == AVERROR_EXIT && stopped()) return 1;
        if (ret == AVERROR(EAGAIN)) {
            if (stopped()) return 1;
            std::this_thread::yield();
            continue;
        }
        return fail_at(FailureStep::Decode, ret);
    }
}

// A cut (or a re-encoded merge row) whose start lies at or past the end of a
// file of known length.
bool Worker::start_is_past_end(int index) const {
    if ((job_.merge_mode && !job_.reencode) || !input_ || input_->duration <= 0) return false;
    const double start = job_.clip_start[static_cast<std::size_t>(index)];
    return start > 0 && start * 1e6 >= static_cast<double>(input_->duration);
}

int Worker::copy_packets(int index) {
    PacketPtr pkt(av_packet_alloc());
    PacketPtr held(av_packet_alloc());
    if (!pkt || !held) return fail_at(FailureStep::Decode, AVERROR(ENOMEM));
    const auto i = static_cast<std::size_t>(index);
    clip_packets_.emplace(
        output_audio_stream_ >= 0 ? output_.ctx->streams[output_audio_stream_] : nullptr,
        output_.ctx->oformat, std::max(job_.clip_start[i], state_.input_start_offset),
        job_.clip_length[i], ClipEdges::Exact);
    CopyCutPackets& clip_packets = *clip_packets_;
    // What the edges' rule lets go comes before the packet just read.
    const auto write_released = [&]() {
        while (clip_packets.release(held.get())) {
            const int ret = write_copied(held.get(), output_audio_stream_);
            if (ret < 0) return ret;
        }
        return 0;
    };
    for (;;) {
        if (stopped()) break;
        const int got = read_packet(pkt.get());
        if (got < 0) return got;
        if (got > 0) break;
        if (hooks_ && hooks_->packet_read) hooks_->packet_read(index);
        const int in_index = pkt->stream_index;
        if (in_index < 0 || static_cast<unsigned>(in_index) >= input_->nb_streams ||
            output_index_[static_cast<std::size_t>(in_index)] < 0) {
            av_packet_unref(pkt.get());
            continue;
        }
        if (job_.clip_length[i] <= 0 ||
            (!clip_packets.ends_clip() && job_.clip_length[i] <= state_.written_position)) {
            av_packet_unref(pkt.get());
            break;
        }
        update_progress(index);
        const int out_index = output_index_[static_cast<std::size_t>(in_index)];
        const AVStream* out = output_.ctx->streams[out_index];
        av_packet_rescale_ts(pkt.get(), input_->streams[in_index]->time_base, out->time_base);
        pkt->pos = -1;
        if (out_index == output_audio_stream_) {
            const ClipPacket kept =
                trimmed_ ? trimmed_->apply(pkt.get()) : clip_packets.apply(pkt.get());
            const int ret = write_released();
            if (ret < 0) return ret;
            if (kept != ClipPacket::Keep) {
                av_packet_unref(pkt.get());
                if (trimmed_ && trimmed_->error() < 0)
                    return fail_at(FailureStep::Decode, trimmed_->error());
                if (kept == ClipPacket::End) break;
                continue;
            }
        }
        const int ret = write_copied(pkt.get(), out_index);
        if (ret < 0) return ret;
    }
    clip_packets.finish();
    if (const std::string notice = clip_packets.notice(); !notice.empty())
        job_.notices.push_back(notice);
    return write_released();
}

// Moves a packet of the clip to its place in the output (the clip starts at
// 0) and writes it.
int Worker::write_copied(AVPacket* pkt, int out_index) {
    const AVStream* out = output_.ctx->streams[out_index];
    if (first_packet_) {
        if (pkt->pts != AV_NOPTS_VALUE) first_packet_pts_ = clip_packets_->clip_zero(pkt->pts);
        first_packet_ = false;
    }
    if (pkt->pts != AV_NOPTS_VALUE) pkt->pts -= first_packet_pts_;
    if (pkt->dts != AV_NOPTS_VALUE) pkt->dts -= first_packet_pts_;
    const std::int64_t t = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
    if (t != AV_NOPTS_VALUE) {
        state_.written_position = static_cast<double>(t) * out->time_base.num / out->time_base.den;
        if (out_index == output_audio_stream_) {
            if (copy_first_pts_ == AV_NOPTS_VALUE || t < copy_first_pts_) copy_first_pts_ = t;
            const std::int64_t end = t + std::max<std::int64_t>(pkt->duration, 0);
            if (copy_end_pts_ == AV_NOPTS_VALUE || end > copy_end_pts_) copy_end_pts_ = end;
        }
    }
    pkt->stream_index = out_index;
    return write_packet(pkt);
}

int Worker::reencode_packets(int index) {
    PacketPtr pkt(av_packet_alloc());
    if (!pkt || !state_.decoded_frame || !state_.converted)
        return fail_at(FailureStep::Decode, AVERROR(ENOMEM));
    const auto i = static_cast<std::size_t>(index);
    for (;;) {
        if (stopped()) break;
        const int got = read_packet(pkt.get());
        if (got < 0) return got;
        if (got > 0) break;
        if (hooks_ && hooks_->packet_read) hooks_->packet_read(index);
        if (!job_.merge_mode) {
            // The clip's end is found in the decoded samples (feed_frame()).
            if (job_.clip_length[i] <= 0) {
                av_packet_unref(pkt.get());
                break;
            }
        } else {
            job_.clip_length[i] = job_.merge_total_seconds;
        }
        update_progress(index);
        if (pkt->stream_index != input_audio_stream_) {
            av_packet_unref(pkt.get());
            continue;
        }
        const int ret = decode(index, pkt.get());
        av_packet_unref(pkt.get());
        if (ret < 0) return ret;
        if (limit_reached_) break;
    }
    return 0;
}

// Sends one packet (or, with null, the end of the stream) to the input's
// audio decoder and feeds every frame it gives back. A damaged packet
// (AVERROR_INVALIDDATA) is dropped, as players drop it; any other decoder
// error ends the job.
int Worker::decode(int index, const AVPacket* pkt) {
    if (input_audio_stream_ < 0) return 0;
    AVCodecContext* dec = decoders_[static_cast<std::size_t>(input_audio_stream_)].get();
    AVFrame* frame = state_.decoded_frame.get();
    bool sent = false;
    for (int tries = 0; !sent; ++tries) {
        int ret = avcodec_send_packet(dec, pkt);
        if (ret == AVERROR_INVALIDDATA || ret == AVERROR_EOF) return 0;
        if (ret < 0 && (ret != AVERROR(EAGAIN) || tries > 1))
            return fail_at(FailureStep::Decode, ret);
        sent = ret >= 0;  // EAGAIN: take the frames it holds, then send again
        for (;;) {
            ret = avcodec_receive_frame(dec, frame);
            if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF || ret == AVERROR_INVALIDDATA) break;
            if (ret < 0) return fail_at(FailureStep::Decode, ret);
            loop_step_ = FailureStep::Encode;  // what feeding the frame meets is the encoder's
            ret = limit_reached_ ? 0 : feed_frame(index, frame);
            av_frame_unref(frame);
            if (ret < 0) return ret;
        }
    }
    return 0;
}

// Where a decoded frame's first sample sits on the input's decoded time line
// (in the frame's sample rate), as its time stamp says.
std::optional<std::int64_t> Worker::decoded_position(const AVFrame* frame) const {
    const AVStream* st = input_->streams[input_audio_stream_];
    std::int64_t ts = frame->pts != AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE || frame->sample_rate <= 0) return std::nullopt;
    std::int64_t origin = 0;
    if (st->start_time != AV_NOPTS_VALUE)
        origin = st->start_time;
    else if (input_->start_time != AV_NOPTS_VALUE)
        origin = av_rescale_q(input_->start_time, AV_TIME_BASE_Q, st->time_base);
    return av_rescale_q(ts - origin, st->time_base, AVRational{1, frame->sample_rate});
}

// A cut keeps of each decoded frame the samples inside its clip, a merge
// those inside the row's stretch (the first frame at the start and the last
// at the end are trimmed to the sample); a merge row without a start or end
// of its own keeps every sample.
int Worker::feed_frame(int, const AVFrame* frame) {
    if (!trim_decoded_) return feed_samples(frame, 0, frame->nb_samples);
    if (!decoded_clip_) {
        const int rate = frame->sample_rate;
        decoded_clip_.emplace(std::llround(clip_from_s_ * rate), std::llround(clip_to_s_ * rate),
                              std::llround(seek_seconds_ * rate));
    }
    const PcmKeep keep = decoded_clip_->take(decoded_position(frame), frame->nb_samples);
    if (decoded_clip_->done()) limit_reached_ = true;
    if (keep.keep <= 0) return 0;
    return feed_samples(frame, static_cast<int>(keep.skip), static_cast<int>(keep.keep));
}

// Converts `count` samples of a decoded frame, from its sample `skip` on,
// into the FIFO.
int Worker::feed_samples(const AVFrame* frame, int skip, int count) {
    const auto format = static_cast<AVSampleFormat>(frame->format);
    const int channels = frame->ch_layout.nb_channels;
    const bool planar = av_sample_fmt_is_planar(format) != 0;
    const int step = av_get_bytes_per_sample(format) * (planar ? 1 : channels);
    planes_.assign(static_cast<std::size_t>(planar ? channels : 1), nullptr);
    for (std::size_t c = 0; c < planes_.size(); ++c)
        planes_[c] = frame->extended_data[c] + static_cast<std::ptrdiff_t>(skip) * step;
    uint8_t** data = planes_.data();
    const AudioShape in = shape_of(frame);
    if (state_.resampler && !(in == resampler_in_)) {
        // The stream changed its shape: finish the old conversion first.
        const int ret = flush_resampler();
        if (ret < 0) return ret;
        state_.resampler.reset();
    }
    if (!state_.resampler && !(in == encoder_shape()) && !(in == resampler_refused_))
        configure_resampler(in, frame->ch_layout);
    if (!state_.resampler) {
        if (!(in == encoder_shape())) return 0;  // nothing can convert it: dropped
        return push_samples(data, count);
    }
    const std::int64_t wanted =
        av_rescale_rnd(swr_get_delay(state_.resampler.get(), in.rate) + count,
                       encoder_->sample_rate, in.rate, AV_ROUND_UP);
    if (wanted > std::numeric_limits<int>::max() / 2) return AVERROR(EINVAL);
    int ret = ensure_converted_capacity(static_cast<int>(wanted));
    if (ret < 0) return ret;
    const int got = swr_convert(state_.resampler.get(), state_.converted->extended_data,
                                converted_capacity_, const_cast<const uint8_t**>(data), count);
    if (got < 0) return got;
    return push_samples(state_.converted->extended_data, got);
}

int Worker::ensure_converted_capacity(int samples) {
    if (samples <= converted_capacity_) return 0;
    AVFrame* f = state_.converted.get();
    av_frame_unref(f);
    f->format = encoder_->sample_fmt;
    f->sample_rate = encoder_->sample_rate;
    int ret = av_channel_layout_copy(&f->ch_layout, &encoder_->ch_layout);
    if (ret < 0) return ret;
    f->nb_samples = std::max(samples, frame_size_);
    ret = av_frame_get_buffer(f, 0);
    if (ret < 0) return ret;
    converted_capacity_ = f->nb_samples;
    return 0;
}

int Worker::flush_resampler() {
    if (!state_.resampler) return 0;
    for (;;) {
        const int wanted = std::max(frame_size_, swr_get_out_samples(state_.resampler.get(), 0));
        int ret = ensure_converted_capacity(wanted);
        if (ret < 0) return ret;
        const int got = swr_convert(state_.resampler.get(), state_.converted->extended_data,
                                    converted_capacity_, nullptr, 0);
        if (got < 0) return got;
        if (got == 0) return 0;
        ret = push_samples(state_.converted->extended_data, got);
        if (ret < 0) return ret;
    }
}

// Appends converted samples to the FIFO and encodes every whole encoder
// frame it then holds.
int Worker::push_samples(uint8_t** data, int count) {
    if (count <= 0) return 0;
    if (av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(data), count) < count)
        return fail_at(FailureStep::Encode, AVERROR(ENOMEM));
    return encode_fifo(false);
}

int Worker::encode_fifo(bool final) {
    const bool short_last =
        (encoder_->codec->capabilities &
         (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE)) != 0;
    for (;;) {
        const int available = av_audio_fifo_size(fifo_.get());
        if (available <= 0 || (available < frame_size_ && !final)) return 0;
        const int n = std::min(available, frame_size_);
        FramePtr frame(av_frame_alloc());
        if (!frame) return fail_at(FailureStep::Encode, AVERROR(ENOMEM));
        frame->nb_samples = (n < frame_size_ && !short_last) ? frame_size_ : n;
        frame->format = encoder_->sample_fmt;
        frame->sample_rate = encoder_->sample_rate;
        if (av_channel_layout_copy(&frame->ch_layout, &encoder_->ch_layout) < 0 ||
            av_frame_get_buffer(frame.get(), 0) < 0)
            return fail_at(FailureStep::Encode, AVERROR(ENOMEM));
        if (frame->nb_samples > n)
            av_samples_set_silence(frame->extended_data, n, frame->nb_samples - n,
                                   frame->ch_layout.nb_channels,
                                   static_cast<AVSampleFormat>(frame->format));
        if (av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(frame->extended_data), n) < n)
            return fail_at(FailureStep::Encode, AVERROR_BUG);
        tame_samples(frame->extended_data, frame->ch_layout.nb_channels, n,
                     static_cast<AVSampleFormat>(frame->format));
        frame->pts = samples_sent_;  // in the encoder's time base, 1 / sample rate
        samples_sent_ += frame->nb_samples;
        const int ret = send_to_encoder(frame.get());
        if (ret < 0) return ret;
    }
}

// Sends a frame (null: the end) and writes every packet the encoder gives.
// "Try again" takes the encoder's packets first; an encoder already at its
// end takes nothing more; any other refusal ends the job.
int Worker::send_to_encoder(const AVFrame* frame) {
    AVCodecContext* enc = encoder_.get();
    for (int tries = 0;; ++tries) {
        const int sent = avcodec_send_frame(enc, frame);
        if (sent == AVERROR_EOF) return 0;
        if (sent < 0 && (sent != AVERROR(EAGAIN) || tries > 0))
            return fail_at(FailureStep::Encode, sent);
        const int ret = write_encoded_packets();
        if (ret < 0) return ret;
        if (sent >= 0) return 0;
    }
}

// Writes every packet the encoder has ready.
int Worker::write_encoded_packets() {
    AVCodecContext* enc = encoder_.get();
    AVPacket* pkt = encoder_packet_.get();
    const AVStream* out = output_.ctx->streams[output_audio_stream_];
    for (;;) {
        const int got = avcodec_receive_packet(enc, pkt);
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return 0;
        if (got < 0) return fail_at(FailureStep::Encode, got);
        if (enc->codec_id == AV_CODEC_ID_MP3) carry_end_padding(pkt, frame_size_, end_padding_);
        av_packet_rescale_ts(pkt, enc->time_base, out->time_base);
        pkt->stream_index = output_audio_stream_;
        if (pkt->pts != AV_NOPTS_VALUE)
            state_.written_position =
                static_cast<double>(pkt->pts) * out->time_base.num / out->time_base.den;
        const int ret = write_packet(pkt);
        if (ret < 0) return ret;
    }
}

// End of a re-encoded input: what the decoder still holds (unless a cut has
// its last sample already) and what the resampler holds go into the FIFO;
// after the last input the FIFO's rest and the encoder are drained into the
// output.
int Worker::finish_reencode(bool last) {
    int ret = 0;
    if (!stop_seen_ && !limit_reached_) {
        ret = decode(job_.current_input.load(std::memory_order_relaxed), nullptr);
        if (ret < 0) return ret;
    }
    loop_step_ = FailureStep::Encode;
    ret = flush_resampler();
    if (ret < 0) return ret;
    if (!last) return 0;
    ret = encode_fifo(true);
    if (ret < 0) return ret;
    return send_to_encoder(nullptr);
}

// A packet copy leaves a FLAC stream header with the input's totals: the
// clip's own replaces it.
int Worker::write_flac_stream_info() {
    if (!clip_packets_) return 0;
    const int ret = clip_packets_->finish_stream(output_.ctx.get(), output_audio_stream_,
                                                 copy_first_pts_, copy_end_pts_);
    if (ret < 0) return ret;
    return output_.file.write_error();
}

bool Worker::output_is_playable() const {
    const std::string& written = output_.file.temp_path();
    return probe(written.empty() ? job_.output_paths[0] : written).accepted();
}

// Gives the finished file its name; the job learns the name it took.
int Worker::publish_output() {
    if (output_.file.temp_path().empty()) return 0;  // a muxer that writes no file
    std::string name = job_.output_paths[0];
    const int ret = output_.file.publish(name);
    if (ret < 0) return ret;
    job_.output_paths[0] = name;
    state_.output_published = true;
    return 0;
}

int Worker::finish_output() {
    AVFormatContext* ctx = output_.ctx.get();
    int ret = av_write_trailer(ctx);
    const bool needs_file = !(ctx->oformat->flags & AVFMT_NOFILE);
    if (ret >= 0 && needs_file && clip_packets_) ret = clip_packets_->finish_file(output_.file);
    output_.detach();
    if (needs_file) {
        const int closed = output_.file.finish();
        if (ret >= 0) ret = closed;
    }
    if (ret < 0) return ret;
    output_.ctx.reset();
    output_.finished = true;
    return 0;
}

}  // namespace

int run_conversion(ConversionJob& job, ConversionState& state, const ConversionHooks* hooks) {
    if (job.merge_mode && job.join_without_reencoding) return run_copy_join(job, state, hooks);
    Worker worker(job, state, hooks);
    return worker.run();
}

int run_conversion(ConversionJob& job, const ConversionHooks* hooks) {
    ConversionState state;
    return run_conversion(job, state, hooks);
}

}  // namespace tonvale

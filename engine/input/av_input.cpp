#include "engine/input/av_input.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavutil/mem.h>
}

#include "engine/bitstream/mpeg_audio_length.h"
#include "engine/job/failure_cause.h"

namespace tonvale {
namespace {

using Clock = std::chrono::steady_clock;

// The interrupt callback in force while one call runs: it gives up at its own
// deadline, once the file has been read past `byte_limit`, or when the
// callback it wraps (the caller's) says so. Lives on the stack of that call
// and is the context's callback only during it.
struct BoundedInterrupt {
    AVIOInterruptCB outer{};
    Clock::time_point deadline;
    const AVFormatContext* ctx = nullptr;
    std::int64_t byte_limit = INT64_MAX;

    static int callback(void* opaque) {
        const auto* self = static_cast<const BoundedInterrupt*>(opaque);
        if (Clock::now() >= self->deadline) return 1;
        // avio_tell only computes the position; it does no I/O.
        if (self->ctx && self->ctx->pb && avio_tell(self->ctx->pb) > self->byte_limit) return 1;
        return self->outer.callback ? self->outer.callback(self->outer.opaque) : 0;
    }
};

// The file's own reads ask the format context's callback of the moment, so
// the bounds above also stop a demuxer that reads on and on inside one call
// (a parser that never finds a frame in gigabytes of zeros). The context
// outlives every read of its file: avformat_close_input frees the context
// before it closes the file, but closing a file being read does no read.
int ask_format_context(void* opaque) {
    const auto* ctx = static_cast<const AVFormatContext*>(opaque);
    const AVIOInterruptCB& cb = ctx->interrupt_callback;
    return cb.callback ? cb.callback(cb.opaque) : 0;
}

// The context's opaque points here while the top-level file is opened.
struct OpenGuard {
    std::string path;
    bool top_level_opened = false;
};

// 0 when `path` names a regular file, else a negative FFmpeg code. Opening
// without blocking keeps a pipe without a writer from stopping us here.
int check_regular_file(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return AVERROR(errno);
    struct stat st {};
    const int rc = ::fstat(fd, &st);
    const int err = errno;
    ::close(fd);
    if (rc != 0) return AVERROR(err);
    if (S_ISREG(st.st_mode)) return 0;
    return S_ISDIR(st.st_mode) ? AVERROR(EISDIR) : kErrorNotRegularFile;
}

int io_open_only_top_level(AVFormatContext* s, AVIOContext** pb, const char* url, int flags,
                           AVDictionary** options) {
    auto* guard = static_cast<OpenGuard*>(s->opaque);
    if (!guard || guard->top_level_opened || guard->path != url || (flags & AVIO_FLAG_WRITE))
        return AVERROR(EPERM);
    guard->top_level_opened = true;
    if (int ret = check_regular_file(url); ret < 0) return ret;
    AVDictionary* local = nullptr;
    AVDictionary** opts = options ? options : &local;
    av_dict_set(opts, "protocol_whitelist", "file", 0);
    const AVIOInterruptCB file_interrupt{&ask_format_context, s};
    int ret = avio_open2(pb, url, flags, &file_interrupt, opts);
    av_dict_free(&local);
    return ret;
}

AVIOInterruptCB callback_of(const InterruptSource* interrupt) {
    AVIOInterruptCB cb{};
    if (interrupt) {
        cb.callback = &InterruptSource::callback;
        cb.opaque = const_cast<InterruptSource*>(interrupt);
    }
    return cb;
}

}  // namespace

bool InterruptSource::should_abort() const {
    if (stop && stop->load(std::memory_order_relaxed) != 0) return true;
    if (stop_bool && stop_bool->load(std::memory_order_relaxed)) return true;
    return std::chrono::steady_clock::now() >= deadline;
}

int InterruptSource::callback(void* opaque) {
    return static_cast<const InterruptSource*>(opaque)->should_abort() ? 1 : 0;
}

int open_input_file(const std::string& path_utf8, InputFormatPtr& out,
                    const InterruptSource* interrupt) {
    static const bool allocation_capped = (av_max_alloc(kMaxFfmpegAllocationBytes), true);
    (void)allocation_capped;
    out.reset();
    if (path_utf8.empty()) return AVERROR(ENOENT);
    AVFormatContext* ctx = avformat_alloc_context();
    if (!ctx) return AVERROR(ENOMEM);
    // A relative name such as "a:b.mp3" would otherwise be taken for a protocol.
    const std::string url = path_utf8[0] != '/' ? "./" + path_utf8 : path_utf8;
    const AVIOInterruptCB caller_cb = callback_of(interrupt);
    OpenGuard guard{url, false};
    BoundedInterrupt bounded{caller_cb, Clock::now() + kOpenTimeLimit, ctx, kMaxOpenBytes};
    ctx->opaque = &guard;
    ctx->io_open = io_open_only_top_level;
    ctx->interrupt_callback.callback = &BoundedInterrupt::callback;
    ctx->interrupt_callback.opaque = &bounded;

    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "protocol_whitelist", "file", 0);
    av_dict_set_int(&opts, "probesize", kMaxProbeBytes, 0);
    av_dict_set_int(&opts, "formatprobesize", kMaxFormatProbeBytes, 0);
    av_dict_set_int(&opts, "analyzeduration", kMaxAnalyzeDurationUs, 0);
    av_dict_set_int(&opts, "max_probe_packets", kMaxProbePackets, 0);
    av_dict_set_int(&opts, "max_streams", kMaxInputStreams, 0);
    int ret = avformat_open_input(&ctx, url.c_str(), nullptr, &opts);
    av_dict_free(&opts);
    if (ret < 0) return ret;  // FFmpeg freed ctx on failure
    ctx->opaque = nullptr;    // any later nested open is refused by the guard check
    ctx->interrupt_callback = caller_cb;
    out.reset(ctx);
    return 0;
}

int read_input_frame(AVFormatContext* ctx, AVPacket* pkt) {
    const int ret = av_read_frame(ctx, pkt);
    if (ret >= 0 || ret == AVERROR_EOF || ret == AVERROR(EAGAIN) || ret == AVERROR_EXIT) return ret;
    if (ctx->pb && avio_feof(ctx->pb) && ctx->pb->error == 0) return AVERROR_EOF;
    return ret;
}

int seek_at_or_before(AVFormatContext* ctx, std::int64_t target_us) {
    const int ret = av_seek_frame(ctx, -1, target_us, AVSEEK_FLAG_BACKWARD);
    if (ret >= 0 || (ctx->iformat->flags & AVFMT_NO_BYTE_SEEK)) return ret;
    return av_seek_frame(ctx, -1, 0, AVSEEK_FLAG_BYTE);
}

int read_stream_info(AVFormatContext* ctx) {
    if (!ctx) return AVERROR(EINVAL);
    const AVIOInterruptCB saved = ctx->interrupt_callback;
    const std::int64_t start = ctx->pb ? avio_tell(ctx->pb) : 0;
    BoundedInterrupt bounded{saved, Clock::now() + kStreamInfoTimeLimit, ctx,
                             start + kMaxStreamInfoBytes};
    ctx->interrupt_callback.callback = &BoundedInterrupt::callback;
    ctx->interrupt_callback.opaque = &bounded;
    int ret = avformat_find_stream_info(ctx, nullptr);
    // FFmpeg reports an interrupted read as success with incomplete streams.
    if (ret >= 0 && BoundedInterrupt::callback(&bounded)) ret = AVERROR_EXIT;
    ctx->interrupt_callback = saved;
    // An MPEG audio file whose header states no frame count: its frames are
    // counted, so that every reader takes the same, true length. Bounded by
    // the caller's interrupt only: it reads the file to its end.
    // Opening the file left the read position at its first audio frame.
    if (ret >= 0) ret = std::min(count_mpeg_audio_length(ctx, start), 0);
    return ret;
}

int open_stream_decoder(const AVStream* stream, CodecContextPtr& out, int thread_count) {
    out.reset();
    const AVCodecParameters* par = stream->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (!codec) return 0;
    CodecContextPtr ctx(avcodec_alloc_context3(codec));
    if (!ctx) return AVERROR(ENOMEM);
    int ret = avcodec_parameters_to_context(ctx.get(), par);
    if (ret < 0) return ret;
    // Decoded frames carry times in the stream's time base.
    ctx->pkt_timebase = stream->time_base;
    ctx->thread_count = thread_count;
    if (ctx->codec_type == AVMEDIA_TYPE_AUDIO || ctx->codec_type == AVMEDIA_TYPE_VIDEO) {
        ret = avcodec_open2(ctx.get(), codec, nullptr);
        if (ret < 0) return ret;
    }
    out = std::move(ctx);
    return 0;
}

std::string av_error_text(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

}  // namespace tonvale

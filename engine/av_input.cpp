/*
 * Opens one local file as an FFmpeg demuxer context and limits what the demuxer itself may open.
 * open_input_file installs an io_open hook and a guard holding the expected URL;
 * avformat_open_input calls the hook, which lets the first matching read-only open through and
 * answers others with EPERM. An optional InterruptSource, polled by FFmpeg, can end blocking calls
 * during the open and later on the returned context.
 */
#include "engine/av_input.h"


namespace tonvale {
namespace {

// The context's opaque points here while the top-level file is opened.
struct OpenGuard {
    std::string path;
    bool top_level_opened = false;
};

int io_open_only_top_level(AVFormatContext* s, AVIOContext** pb, const char* url, int flags,
                           AVDictionary** options) {
    auto* guard = static_cast<OpenGuard*>(s->opaque);
    if (!guard || guard->top_level_opened || guard->path != url || (flags & AVIO_FLAG_WRITE))
        return AVERROR(EPERM);
    // Set before the open is tried, so a failed attempt also uses up the single permission.
    guard->top_level_opened = true;
    AVDictionary* local = nullptr;
    // Without caller options the whitelist goes into a local dictionary, freed below; otherwise
    // local stays null and that free does nothing.
    AVDictionary** opts = options ? options : &local;
    av_dict_set(opts, "protocol_whitelist", "file", 0);
    int ret = avio_open2(pb, url, flags, &s->interrupt_callback, opts);
    av_dict_free(&local);
    return ret;
}

}  // namespace

bool InterruptSource::should_abort() const {
    if (stop && stop->load(std::memory_order_relaxed) != 0) return true;
    if (stop_bool && stop_bool->load(std::memory_order_relaxed)) return true;
    // With the default deadline, time_point::max(), only the flags can abort.
    return std::chrono::steady_clock::now() >= deadline;
}

int InterruptSource::callback(void* opaque) {
    return static_cast<const InterruptSource*>(opaque)->should_abort() ? 1 : 0;
}

int open_input_file(const std::string& path_utf8, InputFormatPtr& out,
                    const InterruptSource* interrupt) {
    out.reset();
    AVFormatContext* ctx = avformat_alloc_context();
    if (!ctx) return AVERROR(ENOMEM);
    // A relative name such as "a:b.mp3" would otherwise be taken for a protocol.
    const std::string url = (!path_utf8.empty() && path_utf8[0] != '/') ? "./" + path_utf8 : path_utf8;
    // Lives on this stack frame, so the context must drop its pointer before a successful return.
    OpenGuard guard{url, false};
    ctx->opaque = &guard;
    ctx->io_open = io_open_only_top_level;
    if (interrupt) {
        ctx->interrupt_callback.callback = &InterruptSource::callback;
        ctx->interrupt_callback.opaque = const_cast<InterruptSource*>(interrupt);
    }
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "protocol_whitelist", "file", 0);
    int ret = avformat_open_input(&ctx, url.c_str(), nullptr, &opts);
    av_dict_free(&opts);
    if (ret < 0) return ret;  // FFmpeg freed ctx on failure
    ctx->opaque = nullptr;    // any later nested open is refused by the guard check
    out.reset(ctx);
    return 0;
}

std::string av_error_text(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

}  // namespace tonvale

#include "engine/bitstream/mpeg_audio_length.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavutil/intreadwrite.h>
}

#include "engine/bitstream/mpeg_audio_seek.h"
#include "engine/bitstream/mpeg_frame_run.h"
#include "engine/output/file_ops.h"

namespace tonvale {
namespace {

// How far past bytes that are no frame the next frame is looked for.
constexpr std::size_t kResyncBytes = std::size_t{1} << 20;

class ReadOnlyFile {
  public:
    explicit ReadOnlyFile(const char* path) : fd_(path ? ::open(path, O_RDONLY | O_CLOEXEC) : -1) {}
    ~ReadOnlyFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// The header of a frame of `shape` at data[at], with its size.
bool frame_of_shape(const std::uint8_t* data, std::size_t size, std::size_t at,
                    const MpegFrameShape& shape, MpegAudioFrame& frame) {
    if (at + 4 > size || data[at] != 0xFF || !parse_mpeg_audio_header(AV_RB32(data + at), frame))
        return false;
    const auto found = mpeg_frame_shape(data + at, 4);
    return found && *found == shape;
}

// Where the frames go on after bytes that are no frame at `from`, as a
// reader that resynchronises finds them: the first frame of `shape` followed
// by another one (or by the end of the file) within kResyncBytes. Returns 0
// and sets `next`, 1 when there is none, or a negative error code.
int resync(int fd, std::int64_t from, std::int64_t file_size, const MpegFrameShape& shape,
           std::int64_t& next) {
    std::vector<std::uint8_t> buf(static_cast<std::size_t>(
        std::min<std::int64_t>(file_size - from, static_cast<std::int64_t>(kResyncBytes) + 4096)));
    const std::int64_t n = read_at(fd, buf.data(), buf.size(), from);
    if (n < 0) return static_cast<int>(n);
    const auto size = static_cast<std::size_t>(n);
    for (std::size_t at = 1; at < size && at <= kResyncBytes; ++at) {
        MpegAudioFrame frame, after;
        if (!frame_of_shape(buf.data(), size, at, shape, frame)) continue;
        const std::size_t end = at + static_cast<std::size_t>(frame.bytes);
        if (from + static_cast<std::int64_t>(end) == file_size ||
            frame_of_shape(buf.data(), size, end, shape, after)) {
            next = from + static_cast<std::int64_t>(at);
            return 0;
        }
    }
    return 1;
}

}  // namespace

int count_mpeg_audio_length(AVFormatContext* ctx, std::int64_t first_frame) {
    if (!ctx || !ctx->iformat || !ctx->url || std::strcmp(ctx->iformat->name, "mp3") != 0 ||
        ctx->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE || first_frame < 0)
        return 0;
    const int index = av_find_default_stream_index(ctx);
    if (index < 0) return 0;
    AVStream* st = ctx->streams[index];
    const AVCodecID codec = st->codecpar->codec_id;
    if (codec != AV_CODEC_ID_MP3 && codec != AV_CODEC_ID_MP2 && codec != AV_CODEC_ID_MP1) return 0;

    // The file's own name: opening it left the context's URL a local path.
    const ReadOnlyFile file(ctx->url);
    if (file.get() < 0) return 0;
    std::uint8_t head[4];
    MpegAudioFrame frame;
    if (read_at(file.get(), head, sizeof head, first_frame) !=
            static_cast<std::int64_t>(sizeof head) ||
        !parse_mpeg_audio_header(AV_RB32(head), frame))
        return 0;
    const auto shape = mpeg_frame_shape(head, sizeof head);
    if (!shape) return 0;

    // Large blocks read straight through are several times faster than
    // stepping from header to header: a frame is smaller than the pages the
    // disk reads either way.
    MpegFrameReceiver receiver;
    receiver.block = [ctx](const std::uint8_t*, std::size_t) {
        const AVIOInterruptCB& cb = ctx->interrupt_callback;
        return cb.callback && cb.callback(cb.opaque) ? AVERROR_EXIT : 0;
    };
    std::int64_t frames = 0;
    for (std::int64_t from = first_frame;;) {
        const MpegFrameRun run = walk_mpeg_frames(file.get(), from, *shape, &receiver);
        frames += run.frames;
        if (run.end == MpegFrameRun::End::Failed) return run.error < 0 ? run.error : AVERROR(EIO);
        if (run.whole()) break;
        // A decoder takes a last frame that the end of the file cuts short
        // too (missing bytes read as zeros).
        if (run.end == MpegFrameRun::End::Truncated) {
            ++frames;
            break;
        }
        if (run.end != MpegFrameRun::End::Junk) return 0;
        // Bytes that are no frame, inside the file: the demuxer steps over
        // them to the next frame, and so does the count.
        struct stat info {};
        if (::fstat(file.get(), &info) != 0) return AVERROR(errno);
        const int found = resync(file.get(), run.end_offset, info.st_size, *shape, from);
        if (found != 0) return found < 0 ? found : 0;
    }
    if (frames == 0) return 0;

    st->duration =
        av_rescale_q(frames * frame.samples, AVRational{1, frame.sample_rate}, st->time_base);
    ctx->duration =
        av_rescale_q(frames * frame.samples, AVRational{1, frame.sample_rate}, AV_TIME_BASE_Q);
    ctx->duration_estimation_method = AVFMT_DURATION_FROM_STREAM;
    return 1;
}

}  // namespace tonvale

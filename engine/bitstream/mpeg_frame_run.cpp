/*
 * Walks MPEG audio frames straight from a file descriptor by trusting each header for the size of
 * its frame. The walk fills a buffer, steps through the whole frames in it, passes them to the
 * receiver, then carries the unfinished tail to the front and reads on from there. Every way out
 * is reported in the returned run, whose end offset tells the caller where to resume or how much
 * to copy. A separate backward search finds the one frame that ends exactly at a given offset.
 */
#include "engine/bitstream/mpeg_frame_run.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/intreadwrite.h>
}

#include "engine/bitstream/end_tags.h"
#include "engine/bitstream/mpeg_audio_seek.h"
#include "engine/output/file_ops.h"

namespace tonvale {
namespace {

constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
constexpr std::size_t kMaxFrameBytes = 2881;  // layer II/III at 384 kbit/s, 8 kHz, padded

// Whether bytes [at, size) of the file are the tags a file may end with.
bool is_trailer(int fd, std::int64_t at, std::int64_t size) {
    // The tags must begin exactly where the frames end: a single stray byte between them leaves
    // the run marked as junk.
    return at < size && end_tags_at(fd, size) == at;
}

}  // namespace

// Reaching `stop_at` is reported as End::File even when the file goes on, and a frame that crosses
// it as End::Truncated.
MpegFrameRun walk_mpeg_frames(int fd, std::int64_t start, const MpegFrameShape& shape,
                              const MpegFrameReceiver* receiver, std::int64_t stop_at) {
    MpegFrameRun run;
    run.end_offset = start;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        run.end = MpegFrameRun::End::Failed;
        run.error = AVERROR(errno);
        return run;
    }
    const std::int64_t file_size = st.st_size;
    const std::int64_t limit = stop_at >= 0 ? std::min(stop_at, file_size) : file_size;
    // The carried tail is always shorter than one frame, so the extra room leaves space for at
    // least a full block on each read.
    std::vector<std::uint8_t> buf(kBlockBytes + kMaxFrameBytes);
    std::int64_t base = start;  // the file offset of buf[0]
    std::size_t have = 0;
    for (;;) {
        // With 100 bytes carried over, this asks for at most 1051457 - 100 = 1051357 bytes, read
        // from base + 100.
        const std::int64_t want =
            std::min<std::int64_t>(static_cast<std::int64_t>(buf.size() - have),
                                   limit - base - static_cast<std::int64_t>(have));
        if (want > 0) {
            const std::int64_t n = read_at(fd, buf.data() + have, static_cast<std::size_t>(want),
                                           base + static_cast<std::int64_t>(have));
            if (n < 0) {
                run.end = MpegFrameRun::End::Failed;
                run.error = static_cast<int>(n);
                return run;
            }
            have += static_cast<std::size_t>(n);
            if (n < want) {  // the file is shorter than it was
                run.end = MpegFrameRun::End::Failed;
                run.error = AVERROR(EIO);
                return run;
            }
        }
        const bool all_read = base + static_cast<std::int64_t>(have) >= limit;
        std::size_t pos = 0;
        bool stopped = false;
        while (pos + 4 <= have) {
            const std::uint32_t header = AV_RB32(buf.data() + pos);
            MpegAudioFrame f;
            if (!parse_mpeg_audio_header(header, f)) {
                run.end = MpegFrameRun::End::Junk;
                stopped = true;
                break;
            }
            const auto found = mpeg_frame_shape(buf.data() + pos, 4);
            if (!found || !(*found == shape)) {
                run.end = MpegFrameRun::End::OtherShape;
                if (found) run.other = *found;
                stopped = true;
                break;
            }
            // Not an error yet: the rest of the frame may come with the next read, so `stopped`
            // stays false.
            if (pos + static_cast<std::size_t>(f.bytes) > have) break;
            if (receiver && receiver->frame)
                receiver->frame(static_cast<std::size_t>(f.bytes),
                                static_cast<int>(header >> 12 & 15));
            pos += static_cast<std::size_t>(f.bytes);
            ++run.frames;
        }
        // The receiver sees whole frames only, and must use the bytes during the call, as the
        // buffer is overwritten afterwards.
        if (receiver && receiver->block && pos > 0) {
            const int ret = receiver->block(buf.data(), pos);
            if (ret < 0) {
                run.end = MpegFrameRun::End::Failed;
                run.error = ret;
                return run;
            }
        }
        // Moved on only once the receiver has accepted the block.
        run.end_offset = base + static_cast<std::int64_t>(pos);
        if (!stopped && all_read) {
            if (pos == have) {
                run.end = MpegFrameRun::End::File;
                return run;
            }
            // Bytes after the last whole frame: a frame cut short when they
            // begin with a header.
            MpegAudioFrame f;
            const bool cut_frame =
                have - pos >= 4 && parse_mpeg_audio_header(AV_RB32(buf.data() + pos), f);
            run.end = cut_frame ? MpegFrameRun::End::Truncated : MpegFrameRun::End::Junk;
            stopped = true;
        }
        if (stopped) {
            // A tag has no frame sync, so it first shows up as junk. With a `stop_at` the walk was
            // not meant to reach the file's end, so no tag is looked for.
            if (run.end == MpegFrameRun::End::Junk && stop_at < 0 &&
                is_trailer(fd, run.end_offset, file_size))
                run.end = MpegFrameRun::End::Trailer;
            return run;
        }
        // Puts the unfinished frame at buf[0] and moves `base` by the same amount, so buffer
        // positions still map to file offsets.
        std::memmove(buf.data(), buf.data() + pos, have - pos);
        base += static_cast<std::int64_t>(pos);
        have -= pos;
    }
}

// `end` must not be negative, since it sets the buffer size; at 0 there is nothing before it and
// the result is false.
bool read_frame_before(int fd, std::int64_t end, std::vector<std::uint8_t>& out) {
    const std::int64_t from =
        std::max<std::int64_t>(end - static_cast<std::int64_t>(kMaxFrameBytes), 0);
    std::vector<std::uint8_t> buf(static_cast<std::size_t>(end - from));
    if (buf.empty() ||
        read_at(fd, buf.data(), buf.size(), from) != static_cast<std::int64_t>(buf.size()))
        return false;
    // Sync bits can occur by chance inside audio data, so a header counts only if its frame ends
    // exactly at `end`. In a full 2881-byte window, a 417-byte frame is accepted only at offset
    // 2464. The scan runs forward, so the earliest match, the longest frame, wins.
    for (std::size_t at = 0; at + 4 <= buf.size(); ++at) {
        if (buf[at] != 0xFF) continue;
        MpegAudioFrame f;
        if (parse_mpeg_audio_header(AV_RB32(buf.data() + at), f) &&
            at + static_cast<std::size_t>(f.bytes) == buf.size()) {
            out.assign(buf.begin() + static_cast<std::ptrdiff_t>(at), buf.end());
            return true;
        }
    }
    return false;
}

}  // namespace tonvale

/*
 * Reads and sets the start and length facts of Opus and Vorbis audio, and tells whether an Ogg
 * file goes on with streams other than those it opened with. That check reads the file itself,
 * first its opening pages and then its tail, both through read_page_header. The other functions
 * work on FFmpeg's structures alone; initial_padding, which set_opus_pre_skip writes, is what
 * heard_duration subtracts.
 */
#include "engine/cut/ogg_edges.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavcodec/vorbis_parser.h>
#include <libavutil/error.h>
#include <libavutil/intreadwrite.h>
}

#include "engine/output/file_ops.h"

namespace tonvale {
namespace {

constexpr int kOpusHeadBytes = 19;
constexpr int kPageHeaderBytes = 27;
constexpr std::uint8_t kBeginsStream = 0x02;
// A page has at most 27 + 255 + 255 * 255 = 65307 bytes, so a tail of 65536 holds the file's last
// page whole.
constexpr std::size_t kTailBytes = 64 * 1024;
constexpr int kMostStreamsAtStart = 64;

struct PageHeader {
    std::uint8_t flags = 0;
    std::uint32_t serial = 0;
    std::int64_t bytes = 0;  // header, segment table and body
};

// The page header at `at` in `data` (of `size` bytes), when one starts there
// and its segment table fits.
bool read_page_header(const std::uint8_t* data, std::size_t size, std::size_t at, PageHeader& out) {
    if (at + kPageHeaderBytes > size || std::memcmp(data + at, "OggS", 4) != 0 || data[at + 4] != 0)
        return false;
    const std::size_t segments = data[at + 26];
    if (at + kPageHeaderBytes + segments > size) return false;
    // The body's length is the sum of the segment table's bytes; the body itself need not be in
    // `data`.
    std::int64_t body = 0;
    for (std::size_t s = 0; s < segments; ++s) body += data[at + kPageHeaderBytes + s];
    out.flags = data[at + 5];
    out.serial = AV_RL32(data + at + 14);
    out.bytes = static_cast<std::int64_t>(kPageHeaderBytes + segments) + body;
    return true;
}

struct FileCloser {
    int fd;
    ~FileCloser() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

int set_opus_pre_skip(AVCodecParameters* par, std::int64_t samples) {
    if (!par || !par->extradata || par->extradata_size < kOpusHeadBytes ||
        std::memcmp(par->extradata, "OpusHead", 8) != 0)
        return AVERROR_INVALIDDATA;
    // The field has 16 bits, so a larger count would be cut off when stored. It is little-endian:
    // 312 becomes the bytes 38 01.
    if (samples < 0 || samples > 0xFFFF) return AVERROR(ERANGE);
    AV_WL16(par->extradata + 10, static_cast<unsigned>(samples));
    par->initial_padding = static_cast<int>(samples);
    return 0;
}

std::int64_t vorbis_first_packet_duration(const AVCodecParameters* par, const AVPacket* pkt) {
    if (!par || !par->extradata || !pkt || pkt->size <= 0) return -1;
    // The parser is made anew for each call, so no earlier packet affects the result. Its own
    // error codes are passed on, so test for a negative value, not just -1.
    AVVorbisParseContext* parser = av_vorbis_parse_init(par->extradata, par->extradata_size);
    if (!parser) return -1;
    const int duration = av_vorbis_parse_frame(parser, pkt->data, pkt->size);
    av_vorbis_parse_free(&parser);
    return duration;
}

std::int64_t heard_duration(const AVFormatContext* ctx) {
    std::int64_t duration = ctx->duration;
    if (duration <= 0 || !ctx->iformat || std::strcmp(ctx->iformat->name, "ogg") != 0)
        return duration;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVCodecParameters* par = ctx->streams[i]->codecpar;
        // The first Opus stream with padding decides. A padding of 312 samples at 48 kHz is 6500
        // microseconds, so 10000000 becomes 9993500; the floor of 1 keeps a known duration above
        // 0.
        if (par->codec_id == AV_CODEC_ID_OPUS && par->initial_padding > 0)
            return std::max<std::int64_t>(
                duration - av_rescale(par->initial_padding, AV_TIME_BASE, 48000), 1);
    }
    return duration;
}

bool ogg_file_is_chained(const std::string& path) {
    FileCloser file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    struct stat st {};
    // False also stands for a file that could not be opened, read or parsed.
    if (file.fd < 0 || ::fstat(file.fd, &st) != 0 || st.st_size < kPageHeaderBytes) return false;
    const std::int64_t size = st.st_size;

    // The streams that begin the file: its pages up to the first that
    // begins none.
    std::vector<std::uint32_t> serials;
    std::int64_t at = 0;
    std::uint8_t head[kPageHeaderBytes + 255];
    for (int n = 0; n < kMostStreamsAtStart && at < size; ++n) {
        const std::int64_t got = read_at(file.fd, head, sizeof head, at);
        PageHeader page;
        if (got <= 0 || !read_page_header(head, static_cast<std::size_t>(got), 0, page))
            return false;
        if (!(page.flags & kBeginsStream)) break;
        serials.push_back(page.serial);
        // Once the loop breaks, `at` is the offset of the first page that begins no stream, the
        // limit the tail scan compares against.
        at += page.bytes;
    }
    if (serials.empty()) return false;

    // The file's last pages: from the first place in the tail where pages
    // follow one another up to the end of the file.
    const std::int64_t from =
        std::max<std::int64_t>(size - static_cast<std::int64_t>(kTailBytes), 0);
    std::vector<std::uint8_t> tail(static_cast<std::size_t>(size - from));
    if (read_at(file.fd, tail.data(), tail.size(), from) != static_cast<std::int64_t>(tail.size()))
        return false;
    for (std::size_t start = 0; start < tail.size(); ++start) {
        std::size_t p = start;
        bool begins = false;
        std::uint32_t last_serial = 0;
        PageHeader page;
        while (p < tail.size() && read_page_header(tail.data(), tail.size(), p, page)) {
            // A stream beginning mid-file; the first pages' own are in the tail
            // of a short file.
            if ((page.flags & kBeginsStream) && from + static_cast<std::int64_t>(p) >= at)
                begins = true;
            last_serial = page.serial;
            p += static_cast<std::size_t>(page.bytes);
        }
        // "OggS" may also occur inside a page's body, so a start counts only when its pages lead
        // exactly to the end of the file.
        if (p != tail.size() || p == start) continue;
        // The serial test finds a later stream whose first page lies before the tail.
        return begins || std::find(serials.begin(), serials.end(), last_serial) == serials.end();
    }
    return false;
}

}  // namespace tonvale

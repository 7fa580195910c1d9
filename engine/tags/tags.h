#pragma once
// Tags and the cover picture an output takes over from its input: title,
// artist, album, album artist, track, disc, date, genre and comment, and one
// cover picture (JPEG or PNG). Nothing else is copied and nothing is made up;
// a split's part may set these and a composer and an ISRC of its own (from
// its cue sheet). Each output muxer stores what it can hold and drops the rest:
//   mp3          ID3v2.4 text frames (the ISRC as TSRC), the cover as an APIC frame
//   flac         Vorbis comments, the cover as a PICTURE block
//   ogg, opus    Vorbis comments, the cover as a METADATA_BLOCK_PICTURE comment
//   ipod/mp4/mov the iTunes atoms (no ISRC), the cover as covr
//   wav          the RIFF INFO chunk (no album artist, disc, composer, ISRC or cover)
// Text that is not valid UTF-8 is repaired: every bad byte sequence becomes
// U+FFFD. A cover larger than kMaxCoverBytes is left out (with a warning in
// FFmpeg's log): a FLAC metadata block cannot hold more, and one limit for
// every format keeps a cut's result the same whatever format it is written in.
// A cover is judged by its bytes, not by the type its tag declares: only a
// picture that FFmpeg's JPEG or PNG decoder decodes whole is kept (text, random
// bytes, a GIF or a picture cut short would make the muxers refuse the whole
// output); it is written as the type its bytes are. left_out() tells the job
// why an input's picture was not kept, for its notice (cover_notice.h).
//
// Used by whichever thread sets up and writes the output (the conversion
// worker's); no state is shared.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "engine/input/av_ptr.h"
#include "engine/tags/cover_notice.h"

namespace tonvale {

// The largest cover picture kept, in bytes: what fits a FLAC metadata block
// (2^24 - 1 bytes) with room for its type, MIME type and sizes.
inline constexpr std::size_t kMaxCoverBytes = (std::size_t{1} << 24) - 1024;

// Fields set on top of the input's (the parts of a split). An empty field
// keeps the input's value.
struct TagOverrides {
    std::string title;
    std::string artist;
    std::string track;  // "3" or "3/12"
    std::string album;
    std::string album_artist;
    std::string disc;  // "1" or "1/2"
    std::string date;
    std::string genre;
    std::string comment;
    std::string composer;  // none is taken from the input
    std::string isrc;      // none is taken from the input

    // The field of FFmpeg's generic `key` ("title", "album_artist", ...;
    // "isrc" for the ISRC), or nullptr for a key that is none of them.
    std::string* field(std::string_view key);
    const std::string* field(std::string_view key) const;

    // From (key, value) pairs with the keys field() knows; other keys are
    // ignored.
    static TagOverrides from_pairs(const std::vector<std::pair<std::string, std::string>>& pairs);
};

// `text` with every byte sequence that is not valid UTF-8 (as FFmpeg's
// av_utf8_decode() delimits them: overlong forms, surrogates and code points
// past U+10FFFF included) replaced by U+FFFD.
std::string repaired_utf8(std::string_view text);

// The FLAC picture block (as in a METADATA_BLOCK_PICTURE comment, before
// base64) for `data` of `mime` type, picture type `type` and the size in
// pixels; depth and colour count are written as 0 (not known).
std::string flac_picture_block(std::string_view data, std::string_view mime, int type, int width,
                               int height);

// The ID3 picture type number of a picture-type name as FFmpeg's demuxers
// give it in a picture stream's "comment" ("Cover (front)" is 3), or -1.
int picture_type_number(std::string_view name);

class OutputTags {
  public:
    // Copies the tags and cover of `in` (its format-level tags, then those of
    // its first audio stream) into `out`, then applies `overrides`. Call once,
    // after the output's audio streams exist and before
    // avformat_write_header(). May add one picture stream to `out` (after
    // the existing ones). Returns 0 or a negative error code.
    int apply(const AVFormatContext* in, AVFormatContext* out, const TagOverrides& overrides = {});

    // Call right after avformat_write_header() and before any audio packet:
    // writes the cover picture's one packet when apply() added a picture
    // stream (the mp3 and flac muxers hold the audio back until it has
    // come). Returns 0 or the muxer's error code.
    int write_cover(AVFormatContext* out);

    // Why the last apply() kept none of the input's pictures although it had
    // one and the output can hold a cover; CoverLeftOut::No otherwise.
    CoverLeftOut left_out() const { return left_out_; }
    // The output's picture stream, or -1.
    int cover_stream() const { return cover_stream_; }

  private:
    // The picture judged last and its verdict: an object applied again to the
    // same input (a split's parts) decodes its picture once. Holding a
    // reference keeps the picture's buffer, so an equal data pointer means the
    // same bytes.
    struct Judged {
        PacketPtr picture;
        int codec = 0;  // AVCodecID by the bytes; AV_CODEC_ID_NONE: not a JPEG or PNG
        int width = 0;
        int height = 0;
    };
    const Judged& judge(const AVPacket& picture);

    PacketPtr cover_;
    int cover_stream_ = -1;
    CoverLeftOut left_out_ = CoverLeftOut::No;
    Judged judged_;
};

}  // namespace tonvale

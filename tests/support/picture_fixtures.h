#pragma once
// Audio files carrying pictures of any bytes, written the way taggers write
// them, so that a test can give a file a cover that is no image at all (text,
// random bytes, a PNG cut short, a GIF, nothing) whatever type its tag
// declares. The FFmpeg command line refuses to write such pictures, so the
// tag bytes are made here: an ID3v2.3 APIC frame ahead of an MP3's frames, a
// FLAC PICTURE metadata block, and the base64 picture block an Ogg file takes
// as its METADATA_BLOCK_PICTURE comment.

#include <string>
#include <vector>

namespace tonvale::test {

struct Picture {
    std::string bytes;
    std::string mime = "image/png";  // what the tag declares, true or not
    int type = 3;                    // ID3 picture type: 3 front cover, 4 back cover
    int width = 0;                   // what a FLAC picture block declares
    int height = 0;
};

// The pictures that go with the kinds of junk a test names: text, random
// bytes (seeded), the first half of a valid PNG, a whole GIF (declared as
// image/gif), and an empty picture; and for comparison a valid PNG and a
// valid JPEG declared as image/png. Made with the FFmpeg command line where
// they are images (cached like every fixture).
enum class PictureKind { Text, RandomBytes, TruncatedPng, Gif, Empty, Png, JpegDeclaredPng };
Picture picture_of(PictureKind kind);
const char* picture_kind_name(PictureKind kind);
// Whether `kind` is a JPEG or PNG image that decodes whole.
bool is_whole_image(PictureKind kind);

// `mp3` (an MP3 file's bytes, without an ID3v2 tag) behind an ID3v2.3 tag
// with a title and one APIC frame per picture.
std::string mp3_with_pictures(const std::string& mp3, const std::vector<Picture>& pictures);

// `flac` (a FLAC file's bytes) with one PICTURE block per picture after its
// own metadata blocks.
std::string flac_with_pictures(const std::string& flac, const std::vector<Picture>& pictures);

// The picture as a FLAC picture block in base64: the value of an Ogg file's
// METADATA_BLOCK_PICTURE comment.
std::string picture_comment(const Picture& picture);

}  // namespace tonvale::test

/*
 * Builds picture payloads and splices them into MP3 and FLAC bytes, or into comment text, entirely
 * in memory. picture_of() supplies the payload, taking real images from the fixture cache through
 * image(). mp3_with_pictures() wraps payloads in ID3 frames, while flac_with_pictures() and
 * picture_comment() share flac_picture_block(). Nothing checks that a payload matches its declared
 * type or size, which is what lets a test declare one thing and store another.
 */
#include "tests/support/picture_fixtures.h"

#include <cstdint>
#include <cstring>
#include <random>

extern "C" {
#include <libavutil/base64.h>
}

#include "tests/support/fixtures.h"

namespace tonvale::test {
namespace {

// Most significant byte first, as both ID3 and FLAC want it: 300 becomes 00 00 01 2C.
void put_u32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>(v >> shift & 0xff));
}

// ID3v2 sizes: 7 bits a byte.
std::string syncsafe(std::uint32_t v) {
    std::string out;
    // The top bit of each byte stays clear: 300 is 2 * 128 + 44, so it becomes 00 00 02 2C. Four
    // bytes hold 28 bits, so the value must stay below 2^28.
    for (int shift = 21; shift >= 0; shift -= 7)
        out.push_back(static_cast<char>(v >> shift & 0x7f));
    return out;
}

// ID3v2.3 frame sizes are plain 32-bit numbers, unlike the tag's own size, and leave out the
// 10-byte frame header. `id` must be four characters long.
std::string id3_frame(const char* id, const std::string& body) {
    std::string frame = id;
    put_u32(frame, static_cast<std::uint32_t>(body.size()));
    frame += std::string(2, '\0');  // no flags
    return frame + body;
}

// Eight 32-bit fields surround the texts and the image, so with "image/png" the block is 32 + 9 =
// 41 bytes plus the picture.
std::string flac_picture_block(const Picture& p) {
    std::string block;
    put_u32(block, static_cast<std::uint32_t>(p.type));
    put_u32(block, static_cast<std::uint32_t>(p.mime.size()));
    block += p.mime;
    put_u32(block, 0);  // no description
    put_u32(block, static_cast<std::uint32_t>(p.width));
    put_u32(block, static_cast<std::uint32_t>(p.height));
    put_u32(block, 24);  // colour depth
    // The number of palette colours, 0 for an image that is not indexed.
    put_u32(block, 0);
    put_u32(block, static_cast<std::uint32_t>(p.bytes.size()));
    return block + p.bytes;
}

// The extension in `name` selects the image format ffmpeg writes, and the single frame keeps the
// result a still picture.
std::string image(const char* name, const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"-f",        "lavfi", "-i", "testsrc=size=64x48:duration=0.1",
                                     "-frames:v", "1"};
    args.insert(args.end(), extra.begin(), extra.end());
    return read_file(fixture(name, args));
}

}  // namespace

// Starts from the defaults of a front cover declared as image/png, with 64x48 set even for
// payloads that are no image.
Picture picture_of(PictureKind kind) {
    Picture p;
    p.width = 64;
    p.height = 48;
    switch (kind) {
        case PictureKind::Text:
            p.bytes = "This is a note someone saved as the cover, not a picture.\n";
            break;
        case PictureKind::RandomBytes: {
            // The fixed seed makes the same 4000 bytes on every run.
            std::mt19937 random(27);
            for (int i = 0; i < 4000; ++i) p.bytes.push_back(static_cast<char>(random() & 0xff));
            break;
        }
        case PictureKind::TruncatedPng: {
            const std::string png = image("picture-64x48.png", {});
            p.bytes = png.substr(0, png.size() / 2);
            break;
        }
        case PictureKind::Gif:
            p.bytes = image("picture-64x48.gif", {});
            p.mime = "image/gif";
            break;
        case PictureKind::Empty:
            break;
        case PictureKind::Png:
            p.bytes = image("picture-64x48.png", {});
            break;
        case PictureKind::JpegDeclaredPng:
            // The mime type is left at image/png on purpose for this kind, so the declaration
            // contradicts the JPEG bytes.
            p.bytes = image("picture-64x48.jpg", {});
            break;
    }
    return p;
}

const char* picture_kind_name(PictureKind kind) {
    // Indexed by the enum's value, so the names must stay in the order of PictureKind.
    static constexpr const char* kNames[] = {"text",  "random_bytes", "truncated_png",    "gif",
                                             "empty", "png",          "jpeg_declared_png"};
    return kNames[static_cast<int>(kind)];
}

bool is_whole_image(PictureKind kind) {
    return kind == PictureKind::Png || kind == PictureKind::JpegDeclaredPng;
}

std::string mp3_with_pictures(const std::string& mp3, const std::vector<Picture>& pictures) {
    // The leading zero byte selects ISO-8859-1 for the title.
    std::string frames = id3_frame("TIT2", std::string(1, '\0') + "A title");
    for (const Picture& p : pictures) {
        std::string body(1, '\0');  // ISO-8859-1 texts
        body += p.mime + '\0';
        body.push_back(static_cast<char>(p.type));
        body += '\0';  // no description
        frames += id3_frame("APIC", body + p.bytes);
    }
    std::string tag = "ID3";
    tag += '\x03';
    tag += '\0';
    tag += '\0';  // no flags
    // The size covers the frames without the 10-byte tag header. With no pictures only the 18-byte
    // title frame remains, stored as 00 00 00 12.
    tag += syncsafe(static_cast<std::uint32_t>(frames.size()));
    return tag + frames + mp3;
}

// Returns an empty string when the marker is missing or the data ends before a block flagged as
// last.
std::string flac_with_pictures(const std::string& flac, const std::vector<Picture>& pictures) {
    if (flac.compare(0, 4, "fLaC") != 0) return {};
    // The file's own metadata blocks, the last one's flag cleared.
    std::size_t at = 4;
    std::size_t last = 0;
    for (;;) {
        if (at + 4 > flac.size()) return {};
        const auto header = static_cast<unsigned char>(flac[at]);
        const std::size_t length = (static_cast<unsigned char>(flac[at + 1]) << 16) |
                                   (static_cast<unsigned char>(flac[at + 2]) << 8) |
                                   static_cast<unsigned char>(flac[at + 3]);
        // Remembers where the latest block header starts, so its last-block flag can be changed
        // after the walk.
        last = at;
        at += 4 + length;
        if (header & 0x80) break;
    }
    std::string out = flac.substr(0, at);
    out[last] = static_cast<char>(out[last] & 0x7f);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const std::string block = flac_picture_block(pictures[i]);
        // Type 6 is PICTURE. The final one gets the last-block flag, giving 0x86, because a
        // decoder expects audio frames right after it.
        out.push_back(static_cast<char>(6 | (i + 1 == pictures.size() ? 0x80 : 0)));
        out.push_back(static_cast<char>(block.size() >> 16 & 0xff));
        out.push_back(static_cast<char>(block.size() >> 8 & 0xff));
        out.push_back(static_cast<char>(block.size() & 0xff));
        out += block;
    }
    // With nothing appended, the file's own last block gets its flag back and the output equals
    // the input.
    if (pictures.empty()) out[last] = flac[last];
    return out + flac.substr(at);
}

std::string picture_comment(const Picture& picture) {
    const std::string block = flac_picture_block(picture);
    // AV_BASE64_SIZE counts the terminating zero: a 41-byte block needs 57 bytes for 56
    // characters. The resize below drops that zero.
    std::string text(AV_BASE64_SIZE(block.size()), '\0');
    av_base64_encode(text.data(), static_cast<int>(text.size()),
                     reinterpret_cast<const std::uint8_t*>(block.data()),
                     static_cast<int>(block.size()));
    text.resize(std::strlen(text.c_str()));
    return text;
}

}  // namespace tonvale::test

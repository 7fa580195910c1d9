#include "engine/tags/tags.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/base64.h>
#include <libavutil/dict.h>
}

namespace tonvale {
namespace {

// The fields kept, by FFmpeg's generic key, with the other names inputs use
// for them (Vorbis comments, foreign taggers) and, for numbers, the keys
// that hold their total ("3" of TRACKTOTAL "12" becomes "3/12").
struct TagField {
    const char* key;
    std::array<const char*, 3> aliases;
    std::array<const char*, 2> totals;
};
constexpr TagField kFields[] = {
    {"title", {"title"}, {}},
    {"artist", {"artist"}, {}},
    {"album", {"album"}, {}},
    {"album_artist", {"album_artist", "album artist", "albumartist"}, {}},
    {"track", {"track", "tracknumber"}, {"tracktotal", "totaltracks"}},
    {"disc", {"disc", "discnumber"}, {"disctotal", "totaldiscs"}},
    {"date", {"date", "year"}, {}},
    {"genre", {"genre"}, {}},
    {"comment", {"comment"}, {}},
};

// How a muxer stores a cover picture, and where it reads its tags.
enum class CoverWay {
    None,           // it cannot hold one: dropped
    PictureStream,  // an attached-picture stream with one packet
    VorbisComment,  // a METADATA_BLOCK_PICTURE comment
};
struct MuxerTags {
    const char* muxer;  // AVOutputFormat::name
    CoverWay cover;
    bool tags_on_stream;  // Ogg writes each stream's own comments
    // The key the muxer writes an ISRC under: ID3's own frame, or the
    // Vorbis comment's name; nullptr where it would only be dropped.
    const char* isrc_key;
};
constexpr MuxerTags kMuxers[] = {
    {"mp3", CoverWay::PictureStream, false, "TSRC"},
    {"flac", CoverWay::PictureStream, false, "ISRC"},
    {"ipod", CoverWay::PictureStream, false, nullptr},
    {"mp4", CoverWay::PictureStream, false, nullptr},
    {"mov", CoverWay::PictureStream, false, nullptr},
    {"ogg", CoverWay::VorbisComment, true, "ISRC"},
    {"opus", CoverWay::VorbisComment, true, "ISRC"},
    {"oga", CoverWay::VorbisComment, true, "ISRC"},
    {"spx", CoverWay::VorbisComment, true, "ISRC"},
};

MuxerTags muxer_tags(const AVOutputFormat* format) {
    for (const MuxerTags& m : kMuxers)
        if (format && std::strcmp(format->name, m.muxer) == 0) return m;
    return {"", CoverWay::None, false, nullptr};
}

// The ID3 picture types, by number, as FFmpeg names them.
constexpr const char* kPictureTypes[] = {
    "Other",
    "32x32 pixels 'file icon'",
    "Other file icon",
    "Cover (front)",
    "Cover (back)",
    "Leaflet page",
    "Media (e.g. label side of CD)",
    "Lead artist/lead performer/soloist",
    "Artist/performer",
    "Conductor",
    "Band/Orchestra",
    "Composer",
    "Lyricist/text writer",
    "Recording Location",
    "During recording",
    "During performance",
    "Movie/video screen capture",
    "A bright coloured fish",
    "Illustration",
    "Band/artist logotype",
    "Publisher/Studio logotype",
};
constexpr int kFrontCover = 3;

const AVStream* first_audio_stream(const AVFormatContext* ctx) {
    for (unsigned i = 0; i < ctx->nb_streams; ++i)
        if (ctx->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) return ctx->streams[i];
    return nullptr;
}

// The first of `keys` set in the input's format-level tags, then in its
// audio stream's (Ogg keeps them there). Keys match without regard to case.
const char* find_tag(const AVFormatContext* in, const AVStream* audio, const auto& keys) {
    for (const AVDictionary* dict :
         {static_cast<const AVDictionary*>(in->metadata),
          audio ? static_cast<const AVDictionary*>(audio->metadata) : nullptr}) {
        for (const char* key : keys) {
            if (!key || !dict) continue;
            const AVDictionaryEntry* e = av_dict_get(dict, key, nullptr, 0);
            if (e && e->value && *e->value) return e->value;
        }
    }
    return nullptr;
}

const char* mime_of(AVCodecID id) { return id == AV_CODEC_ID_PNG ? "image/png" : "image/jpeg"; }

// Larger than any cover; bounds what decoding a picture may allocate.
constexpr int kMaxCoverPixels = 1 << 26;

// The image codec whose signature the bytes start with: PNG's, or the JPEG
// start-of-image marker followed by another marker.
AVCodecID image_codec_of(const AVPacket& picture) {
    static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    const std::uint8_t* d = picture.data;
    if (!d) return AV_CODEC_ID_NONE;
    if (picture.size >= 8 && std::memcmp(d, kPng, sizeof kPng) == 0) return AV_CODEC_ID_PNG;
    if (picture.size >= 4 && d[0] == 0xff && d[1] == 0xd8 && d[2] == 0xff) return AV_CODEC_ID_MJPEG;
    return AV_CODEC_ID_NONE;
}

// Whether `picture` decodes whole with FFmpeg's decoder for `codec`, and its
// size. Every error the decoder can notice counts: a chunk checksum, data
// cut short, a PNG without its end chunk.
bool decodes_whole(const AVPacket& picture, AVCodecID codec, int& width, int& height) {
    const AVCodec* decoder = avcodec_find_decoder(codec);
    if (!decoder) return false;
    CodecContextPtr ctx(avcodec_alloc_context3(decoder));
    FramePtr frame(av_frame_alloc());
    if (!ctx || !frame) return false;
    ctx->thread_count = 1;
    ctx->max_pixels = kMaxCoverPixels;
    ctx->err_recognition = AV_EF_CRCCHECK | AV_EF_BITSTREAM | AV_EF_BUFFER | AV_EF_EXPLODE;
    if (codec == AV_CODEC_ID_PNG) ctx->strict_std_compliance = FF_COMPLIANCE_STRICT;
    if (avcodec_open2(ctx.get(), decoder, nullptr) < 0) return false;
    if (avcodec_send_packet(ctx.get(), &picture) < 0) return false;
    int ret = avcodec_receive_frame(ctx.get(), frame.get());
    if (ret == AVERROR(EAGAIN)) {
        if (avcodec_send_packet(ctx.get(), nullptr) < 0) return false;
        ret = avcodec_receive_frame(ctx.get(), frame.get());
    }
    if (ret < 0 || frame->width <= 0 || frame->height <= 0) return false;
    width = frame->width;
    height = frame->height;
    return true;
}

// The input's attached pictures in the order they are tried as its cover:
// front covers first, then the others, each group in stream order.
std::vector<const AVStream*> cover_candidates(const AVFormatContext* in) {
    std::vector<const AVStream*> front, others;
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const AVStream* st = in->streams[i];
        if (!(st->disposition & AV_DISPOSITION_ATTACHED_PIC) || st->attached_pic.size <= 0)
            continue;
        const AVDictionaryEntry* type = av_dict_get(st->metadata, "comment", nullptr, 0);
        (type && picture_type_number(type->value) == kFrontCover ? front : others).push_back(st);
    }
    front.insert(front.end(), others.begin(), others.end());
    return front;
}

void put_u32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((v >> shift) & 0xff));
}

}  // namespace

std::string* TagOverrides::field(std::string_view key) {
    return const_cast<std::string*>(std::as_const(*this).field(key));
}

const std::string* TagOverrides::field(std::string_view key) const {
    const std::pair<const char*, const std::string*> fields[] = {
        {"title", &title},
        {"artist", &artist},
        {"track", &track},
        {"album", &album},
        {"album_artist", &album_artist},
        {"disc", &disc},
        {"date", &date},
        {"genre", &genre},
        {"comment", &comment},
        {"composer", &composer},
        {"isrc", &isrc},
    };
    for (const auto& [name, value] : fields)
        if (key == name) return value;
    return nullptr;
}

TagOverrides TagOverrides::from_pairs(
    const std::vector<std::pair<std::string, std::string>>& pairs) {
    TagOverrides o;
    for (const auto& [key, value] : pairs)
        if (std::string* f = o.field(key)) *f = value;
    return o;
}

std::string repaired_utf8(std::string_view text) {
    static constexpr char kReplacement[] = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    const uint8_t* const end = p + text.size();
    while (p < end) {
        const uint8_t* start = p;
        std::int32_t code = 0;
        // Skips a bad sequence as far as it reached (at least one byte).
        if (av_utf8_decode(&code, &p, end, 0) < 0)
            out.append(kReplacement);
        else
            out.append(reinterpret_cast<const char*>(start), static_cast<std::size_t>(p - start));
    }
    return out;
}

std::string flac_picture_block(std::string_view data, std::string_view mime, int type, int width,
                               int height) {
    std::string block;
    block.reserve(32 + mime.size() + data.size());
    put_u32(block, static_cast<std::uint32_t>(type));
    put_u32(block, static_cast<std::uint32_t>(mime.size()));
    block.append(mime);
    put_u32(block, 0);  // no description
    put_u32(block, static_cast<std::uint32_t>(width > 0 ? width : 0));
    put_u32(block, static_cast<std::uint32_t>(height > 0 ? height : 0));
    put_u32(block, 0);  // colour depth: not known
    put_u32(block, 0);  // palette size: not a palette image
    put_u32(block, static_cast<std::uint32_t>(data.size()));
    block.append(data);
    return block;
}

int picture_type_number(std::string_view name) {
    for (std::size_t i = 0; i < std::size(kPictureTypes); ++i)
        if (name == kPictureTypes[i]) return static_cast<int>(i);
    return -1;
}

int OutputTags::apply(const AVFormatContext* in, AVFormatContext* out,
                      const TagOverrides& overrides) {
    cover_.reset();
    cover_stream_ = -1;
    left_out_ = CoverLeftOut::No;
    if (!in || !out) return AVERROR(EINVAL);
    const MuxerTags muxer = muxer_tags(out->oformat);
    const AVStream* in_audio = first_audio_stream(in);

    AVDictionary* tags = nullptr;
    for (const TagField& field : kFields) {
        std::string value;
        if (const char* v = find_tag(in, in_audio, field.aliases)) value = v;
        if (!value.empty() && value.find('/') == std::string::npos && field.totals[0])
            if (const char* total = find_tag(in, in_audio, field.totals))
                value += std::string("/") + total;
        const std::string* over = overrides.field(field.key);
        if (over && !over->empty()) value = *over;
        if (value.empty()) continue;
        const int ret = av_dict_set(&tags, field.key, repaired_utf8(value).c_str(), 0);
        if (ret < 0) {
            av_dict_free(&tags);
            return ret;
        }
    }
    // Set only by a part, never copied from the input.
    for (const auto& [key, value] :
         {std::pair<const char*, const std::string*>{"composer", &overrides.composer},
          {muxer.isrc_key, &overrides.isrc}}) {
        if (!key || value->empty()) continue;
        const int ret = av_dict_set(&tags, key, repaired_utf8(*value).c_str(), 0);
        if (ret < 0) {
            av_dict_free(&tags);
            return ret;
        }
    }

    // The first picture that is small enough and decodes as a JPEG or PNG;
    // when none is, the first one's fault is what the notice says.
    const AVStream* cover = nullptr;
    Judged kept;
    if (muxer.cover != CoverWay::None) {
        for (const AVStream* st : cover_candidates(in)) {
            CoverLeftOut why = CoverLeftOut::No;
            if (static_cast<std::size_t>(st->attached_pic.size) > kMaxCoverBytes) {
                av_log(out, AV_LOG_WARNING,
                       "The cover picture (%d bytes) is left out: it is over %zu.\n",
                       st->attached_pic.size, kMaxCoverBytes);
                why = CoverLeftOut::TooLarge;
            } else if (const Judged& j = judge(st->attached_pic); j.codec == AV_CODEC_ID_NONE) {
                av_log(out, AV_LOG_WARNING,
                       "The cover picture is left out: it is not a JPEG or PNG image.\n");
                why = CoverLeftOut::NotAnImage;
            } else {
                cover = st;
                kept.codec = j.codec;
                kept.width = j.width;
                kept.height = j.height;
                left_out_ = CoverLeftOut::No;
                break;
            }
            if (left_out_ == CoverLeftOut::No) left_out_ = why;
        }
    }
    const auto cover_codec = static_cast<AVCodecID>(kept.codec);
    int type = kFrontCover;
    if (cover) {
        const AVDictionaryEntry* e = av_dict_get(cover->metadata, "comment", nullptr, 0);
        if (e && picture_type_number(e->value) >= 0) type = picture_type_number(e->value);
    }
    if (cover && muxer.cover == CoverWay::VorbisComment) {
        const AVPacket& pic = cover->attached_pic;
        const std::string block = flac_picture_block(
            {reinterpret_cast<const char*>(pic.data), static_cast<std::size_t>(pic.size)},
            mime_of(cover_codec), type, kept.width, kept.height);
        std::string encoded(AV_BASE64_SIZE(block.size()), '\0');
        if (!av_base64_encode(encoded.data(), static_cast<int>(encoded.size()),
                              reinterpret_cast<const uint8_t*>(block.data()),
                              static_cast<int>(block.size()))) {
            av_dict_free(&tags);
            return AVERROR(ENOMEM);
        }
        encoded.resize(std::strlen(encoded.c_str()));
        av_dict_set(&tags, "METADATA_BLOCK_PICTURE", encoded.c_str(), 0);
    }

    int ret = 0;
    if (muxer.tags_on_stream) {
        for (unsigned i = 0; i < out->nb_streams && ret >= 0; ++i)
            if (out->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
                ret = av_dict_copy(&out->streams[i]->metadata, tags, 0);
    } else {
        ret = av_dict_copy(&out->metadata, tags, 0);
    }
    av_dict_free(&tags);
    if (ret < 0) return ret;

    if (cover && muxer.cover == CoverWay::PictureStream) {
        AVStream* st = avformat_new_stream(out, nullptr);
        if (!st) return AVERROR(ENOMEM);
        // Described by what its bytes are, whatever its tag declared.
        st->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
        st->codecpar->codec_id = cover_codec;
        st->codecpar->width = kept.width;
        st->codecpar->height = kept.height;
        st->disposition = AV_DISPOSITION_ATTACHED_PIC;
        st->time_base = AVRational{1, 90000};
        ret = av_dict_set(&st->metadata, "comment", kPictureTypes[type], 0);
        if (ret < 0) return ret;
        cover_.reset(av_packet_clone(&cover->attached_pic));
        if (!cover_) return AVERROR(ENOMEM);
        cover_->stream_index = st->index;
        cover_->pts = cover_->dts = 0;
        cover_->duration = 0;
        cover_->pos = -1;
        cover_->flags |= AV_PKT_FLAG_KEY;
        cover_stream_ = st->index;
    }
    return 0;
}

const OutputTags::Judged& OutputTags::judge(const AVPacket& picture) {
    if (judged_.picture && judged_.picture->data == picture.data &&
        judged_.picture->size == picture.size)
        return judged_;
    judged_ = Judged{};
    const AVCodecID codec = image_codec_of(picture);
    if (codec != AV_CODEC_ID_NONE && decodes_whole(picture, codec, judged_.width, judged_.height))
        judged_.codec = codec;
    // Only a picture whose buffer a reference keeps can be known again.
    if (picture.buf) judged_.picture.reset(av_packet_clone(&picture));
    return judged_;
}

int OutputTags::write_cover(AVFormatContext* out) {
    if (!cover_) return 0;
    PacketPtr pkt = std::move(cover_);
    return av_interleaved_write_frame(out, pkt.get());
}

std::string cover_left_out_text(CoverLeftOut why) {
    switch (why) {
        case CoverLeftOut::No:
            return {};
        case CoverLeftOut::TooLarge:
            return "its cover picture is larger than " + std::to_string(kMaxCoverBytes / 1024) +
                   " KiB, so the output has none";
        case CoverLeftOut::NotAnImage:
            return "its cover picture is not a JPEG or PNG image, so the output has none";
    }
    return {};
}

}  // namespace tonvale

#include "engine/tags/tags.h"

#include <array>
#include <cstdint>
#include <cstring>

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
};
constexpr MuxerTags kMuxers[] = {
    {"mp3", CoverWay::PictureStream, false},  {"flac", CoverWay::PictureStream, false},
    {"ipod", CoverWay::PictureStream, false}, {"mp4", CoverWay::PictureStream, false},
    {"mov", CoverWay::PictureStream, false},  {"ogg", CoverWay::VorbisComment, true},
    {"opus", CoverWay::VorbisComment, true},  {"oga", CoverWay::VorbisComment, true},
    {"spx", CoverWay::VorbisComment, true},
};

MuxerTags muxer_tags(const AVOutputFormat* format) {
    for (const MuxerTags& m : kMuxers)
        if (format && std::strcmp(format->name, m.muxer) == 0) return m;
    return {"", CoverWay::None, false};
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

bool is_cover_codec(AVCodecID id) { return id == AV_CODEC_ID_MJPEG || id == AV_CODEC_ID_PNG; }

const char* mime_of(AVCodecID id) { return id == AV_CODEC_ID_PNG ? "image/png" : "image/jpeg"; }

// The input's cover: its front cover when it has several pictures, else the
// first JPEG or PNG attached picture.
const AVStream* find_cover(const AVFormatContext* in) {
    const AVStream* found = nullptr;
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const AVStream* st = in->streams[i];
        if (!(st->disposition & AV_DISPOSITION_ATTACHED_PIC) ||
            !is_cover_codec(st->codecpar->codec_id) || st->attached_pic.size <= 0)
            continue;
        const AVDictionaryEntry* type = av_dict_get(st->metadata, "comment", nullptr, 0);
        if (type && picture_type_number(type->value) == kFrontCover) return st;
        if (!found) found = st;
    }
    return found;
}

void put_u32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((v >> shift) & 0xff));
}

}  // namespace

TagOverrides TagOverrides::from_pairs(
    const std::vector<std::pair<std::string, std::string>>& pairs) {
    TagOverrides o;
    for (const auto& [key, value] : pairs) {
        if (key == "title") o.title = value;
        if (key == "artist") o.artist = value;
        if (key == "track") o.track = value;
    }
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
    cover_dropped_ = false;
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
        const std::string* over = nullptr;
        if (std::strcmp(field.key, "title") == 0) over = &overrides.title;
        if (std::strcmp(field.key, "artist") == 0) over = &overrides.artist;
        if (std::strcmp(field.key, "track") == 0) over = &overrides.track;
        if (over && !over->empty()) value = *over;
        if (value.empty()) continue;
        const int ret = av_dict_set(&tags, field.key, repaired_utf8(value).c_str(), 0);
        if (ret < 0) {
            av_dict_free(&tags);
            return ret;
        }
    }

    const AVStream* cover = muxer.cover == CoverWay::None ? nullptr : find_cover(in);
    if (cover && static_cast<std::size_t>(cover->attached_pic.size) > kMaxCoverBytes) {
        av_log(out, AV_LOG_WARNING, "The cover picture (%d bytes) is left out: it is over %zu.\n",
               cover->attached_pic.size, kMaxCoverBytes);
        cover_dropped_ = true;
        cover = nullptr;
    }
    int type = kFrontCover;
    if (cover) {
        const AVDictionaryEntry* e = av_dict_get(cover->metadata, "comment", nullptr, 0);
        if (e && picture_type_number(e->value) >= 0) type = picture_type_number(e->value);
    }
    if (cover && muxer.cover == CoverWay::VorbisComment) {
        const AVPacket& pic = cover->attached_pic;
        const std::string block = flac_picture_block(
            {reinterpret_cast<const char*>(pic.data), static_cast<std::size_t>(pic.size)},
            mime_of(cover->codecpar->codec_id), type, cover->codecpar->width,
            cover->codecpar->height);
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
        ret = avcodec_parameters_copy(st->codecpar, cover->codecpar);
        if (ret < 0) return ret;
        st->codecpar->codec_tag = 0;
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

int OutputTags::write_cover(AVFormatContext* out) {
    if (!cover_) return 0;
    PacketPtr pkt = std::move(cover_);
    return av_interleaved_write_frame(out, pkt.get());
}

}  // namespace tonvale

// Tags and cover pictures: every input format (made by the FFmpeg command line
// with every field and a cover) into every output muxer, first through a small
// remux that copies audio packets and applies the tags, then end to end
// through the worker's copy cut, re-encoding cut and merge. Each output is read
// back with libavformat: each field and the cover arrive where the format can
// hold them, and nothing else appears.

#include "engine/tags/tags.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/base64.h>
}

#include "engine/input/probe.h"
#include "engine/job/conversion_worker.h"
#include "engine/job/launch_checks.h"
#include "tests/support/fixtures.h"
#include "tests/support/picture_fixtures.h"

using namespace tonvale;
using test::fixture;
using test::TempDir;

namespace {

const int kQuietLog = (av_log_set_level(AV_LOG_ERROR), 0);

// The fixture's tags, by FFmpeg's generic key.
const std::map<std::string, std::string> kTags = {
    {"title", "Tïtle ünïcode"}, {"artist", "Artist"}, {"album", "Album"},
    {"album_artist", "Band"},   {"track", "3/12"},    {"disc", "1/2"},
    {"date", "2001"},           {"genre", "Ambient"}, {"comment", "A comment"},
};
// What containers add on their own (muxer name, brands, handler).
const std::set<std::string> kBookkeeping = {"encoder",           "major_brand",  "minor_version",
                                            "compatible_brands", "handler_name", "vendor_id",
                                            "language"};

std::string cover_png() {
    return fixture("tags_cover.png",
                   {"-f", "lavfi", "-i", "testsrc=size=64x48:duration=0.1", "-frames:v", "1"});
}

std::vector<std::string> metadata_args(const std::map<std::string, std::string>& tags) {
    std::vector<std::string> a;
    for (const auto& [key, value] : tags) {
        a.push_back("-metadata");
        a.push_back(key + "=" + value);
    }
    return a;
}

std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<std::string> kTone = {"-f",  "lavfi", "-i", "sine=frequency=440:duration=2",
                                        "-ac", "2"};

// An input carrying every field and a cover, in the format `ext` says.
// WAV has no place for a cover (nor, in its INFO chunk, for album artist and
// disc); Ogg takes the cover as a METADATA_BLOCK_PICTURE comment.
struct InputFormat {
    const char* ext;
    bool has_cover;
    std::set<std::string> fields;  // the fields it carries
};
std::set<std::string> all_fields() {
    std::set<std::string> s;
    for (const auto& [k, v] : kTags) s.insert(k);
    return s;
}
std::set<std::string> wav_fields() {
    std::set<std::string> s = all_fields();
    s.erase("album_artist");
    s.erase("disc");
    return s;
}
const std::vector<InputFormat>& input_formats() {
    static const std::vector<InputFormat> formats = {
        {"mp3", true, all_fields()},  {"flac", true, all_fields()}, {"m4a", true, all_fields()},
        {"opus", true, all_fields()}, {"wav", false, wav_fields()},
    };
    return formats;
}

// ffmpeg arguments for the 2 s tone with the picture `cover` attached.
std::vector<std::string> tone_with_cover(const std::string& cover) {
    return {"-f",
            "lavfi",
            "-i",
            "sine=frequency=440:duration=2",
            "-i",
            cover,
            "-map",
            "0",
            "-map",
            "1",
            "-ac",
            "2",
            "-c:v",
            "copy",
            "-disposition:v",
            "attached_pic"};
}

std::string tagged_input(const std::string& ext) {
    const std::string cover = cover_png();
    const std::string name = "tags_input_v1." + ext;
    if (ext == "wav") return fixture(name, with(kTone, metadata_args(kTags)));
    if (ext == "opus") {
        const std::string png = test::read_file(cover);
        const std::string block = flac_picture_block(png, "image/png", 3, 64, 48);
        std::string b64(AV_BASE64_SIZE(block.size()), '\0');
        av_base64_encode(b64.data(), static_cast<int>(b64.size()),
                         reinterpret_cast<const uint8_t*>(block.data()),
                         static_cast<int>(block.size()));
        b64.resize(std::strlen(b64.c_str()));
        return fixture(name, with(with(kTone, metadata_args(kTags)),
                                  {"-metadata", "METADATA_BLOCK_PICTURE=" + b64}));
    }
    return fixture(name,
                   with(with(tone_with_cover(cover), {"-metadata:s:v", "comment=Cover (front)"}),
                        metadata_args(kTags)));
}

// What a file holds: its tags (format level and first audio stream's, keys in
// lower case) and its attached pictures.
struct ReadBack {
    bool opened = false;
    std::map<std::string, std::string> tags;
    std::vector<std::string> pictures;  // the bytes of each
    std::vector<std::string> picture_types;
    std::vector<AVCodecID> picture_codecs;
};

void add_tags(std::map<std::string, std::string>& to, const AVDictionary* dict) {
    const AVDictionaryEntry* e = nullptr;
    while ((e = av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX))) {
        std::string key = e->key;
        std::transform(key.begin(), key.end(), key.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        to[key] = e->value;
    }
}

ReadBack read_back(const std::string& path) {
    ReadBack r;
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return r;
    InputFormatPtr ctx(raw);
    if (avformat_find_stream_info(ctx.get(), nullptr) < 0) return r;
    r.opened = true;
    add_tags(r.tags, ctx->metadata);
    bool audio_seen = false;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVStream* st = ctx->streams[i];
        if (st->disposition & AV_DISPOSITION_ATTACHED_PIC) {
            r.pictures.emplace_back(reinterpret_cast<const char*>(st->attached_pic.data),
                                    static_cast<std::size_t>(st->attached_pic.size));
            const AVDictionaryEntry* type = av_dict_get(st->metadata, "comment", nullptr, 0);
            r.picture_types.push_back(type ? type->value : "");
            r.picture_codecs.push_back(st->codecpar->codec_id);
        } else if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && !audio_seen) {
            add_tags(r.tags, st->metadata);
            audio_seen = true;
        }
    }
    return r;
}

// An output format (by the extension that chooses its muxer) and what it can
// hold.
struct OutputFormat {
    const char* ext;
    bool holds_cover;
    bool holds_picture_type;  // m4a's covr has none
    std::set<std::string> fields;
};
const std::vector<OutputFormat>& output_formats() {
    static const std::vector<OutputFormat> formats = {
        {"mp3", true, true, all_fields()},  {"flac", true, true, all_fields()},
        {"m4a", true, false, all_fields()}, {"opus", true, true, all_fields()},
        {"ogg", true, true, all_fields()},  {"wav", false, false, wav_fields()},
    };
    return formats;
}

std::string plain_audio(const std::string& ext) {
    // The .ogg output takes Vorbis-free Opus packets from the .opus fixture.
    const std::string source = ext == "ogg" ? "opus" : ext;
    return fixture("tags_plain_v1." + source, kTone);
}

// Checks that `out` holds exactly the input's fields the output can hold,
// and its cover when the output holds one.
void expect_tags_carried(const std::string& out, const InputFormat& in, const OutputFormat& fmt,
                         const std::string& cover_bytes) {
    SCOPED_TRACE(std::string(in.ext) + " -> " + fmt.ext + " (" + out + ")");
    const ReadBack r = read_back(out);
    ASSERT_TRUE(r.opened);
    for (const auto& [key, value] : kTags) {
        const bool expected = in.fields.count(key) && fmt.fields.count(key);
        const auto it = r.tags.find(key);
        if (expected) {
            ASSERT_NE(it, r.tags.end()) << key;
            EXPECT_EQ(it->second, value) << key;
        } else {
            EXPECT_EQ(it, r.tags.end()) << key << " = " << it->second;
        }
    }
    for (const auto& [key, value] : r.tags)
        EXPECT_TRUE(kTags.count(key) || kBookkeeping.count(key))
            << "unexpected " << key << "=" << value;
    if (in.has_cover && fmt.holds_cover) {
        ASSERT_EQ(r.pictures.size(), 1u);
        EXPECT_EQ(r.pictures[0], cover_bytes);
        if (fmt.holds_picture_type) {
            EXPECT_EQ(r.picture_types[0], "Cover (front)");
        }
    } else {
        EXPECT_TRUE(r.pictures.empty());
    }
    const test::CommandResult check =
        test::run_command({"ffmpeg", "-nostdin", "-v", "error", "-i", out, "-f", "null", "-"});
    EXPECT_EQ(check.exit_code, 0);
    EXPECT_EQ(check.err, "");
}

// Writes `out` with the audio packets of `audio` and the tags of `tagged`.
struct RemuxResult {
    int error = 0;
    CoverLeftOut left_out = CoverLeftOut::No;
};
RemuxResult remux_with_tags(const std::string& tagged, const std::string& audio,
                            const std::string& out, const TagOverrides& overrides = {}) {
    RemuxResult result;
    auto fail = [&](int e) {
        result.error = e < 0 ? e : AVERROR_BUG;
        return result;
    };
    AVFormatContext* raw = nullptr;
    if (int e = avformat_open_input(&raw, tagged.c_str(), nullptr, nullptr); e < 0) return fail(e);
    InputFormatPtr tags_in(raw);
    avformat_find_stream_info(tags_in.get(), nullptr);
    raw = nullptr;
    if (int e = avformat_open_input(&raw, audio.c_str(), nullptr, nullptr); e < 0) return fail(e);
    InputFormatPtr audio_in(raw);
    avformat_find_stream_info(audio_in.get(), nullptr);
    const int audio_index =
        av_find_best_stream(audio_in.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (audio_index < 0) return fail(audio_index);

    AVFormatContext* oraw = nullptr;
    if (int e = avformat_alloc_output_context2(&oraw, nullptr, nullptr, out.c_str()); e < 0)
        return fail(e);
    OutputFormatPtr octx(oraw);
    AVStream* ost = avformat_new_stream(octx.get(), nullptr);
    if (!ost) return fail(AVERROR(ENOMEM));
    avcodec_parameters_copy(ost->codecpar, audio_in->streams[audio_index]->codecpar);
    ost->codecpar->codec_tag = 0;
    ost->time_base = audio_in->streams[audio_index]->time_base;
    OutputTags tags;
    if (int e = tags.apply(tags_in.get(), octx.get(), overrides); e < 0) return fail(e);
    result.left_out = tags.left_out();
    if (int e = avio_open(&octx->pb, out.c_str(), AVIO_FLAG_WRITE); e < 0) return fail(e);
    if (int e = avformat_write_header(octx.get(), nullptr); e < 0) return fail(e);
    if (int e = tags.write_cover(octx.get()); e < 0) return fail(e);
    PacketPtr pkt(av_packet_alloc());
    while (av_read_frame(audio_in.get(), pkt.get()) >= 0) {
        if (pkt->stream_index != audio_index) {
            av_packet_unref(pkt.get());
            continue;
        }
        av_packet_rescale_ts(pkt.get(), audio_in->streams[audio_index]->time_base, ost->time_base);
        pkt->stream_index = ost->index;
        pkt->pos = -1;
        if (int e = av_interleaved_write_frame(octx.get(), pkt.get()); e < 0) return fail(e);
    }
    if (int e = av_write_trailer(octx.get()); e < 0) return fail(e);
    return result;
}

struct Pair {
    InputFormat in;
    OutputFormat out;
};
std::vector<Pair> every_pair() {
    std::vector<Pair> pairs;
    for (const auto& in : input_formats())
        for (const auto& out : output_formats()) pairs.push_back({in, out});
    return pairs;
}
void PrintTo(const Pair& p, std::ostream* os) { *os << p.in.ext << " -> " << p.out.ext; }
std::string pair_name(const testing::TestParamInfo<Pair>& info) {
    return std::string(info.param.in.ext) + "_to_" + info.param.out.ext;
}

class TagsRemux : public testing::TestWithParam<Pair> {};

TEST_P(TagsRemux, EveryFieldAndTheCoverArriveWhereTheFormatHoldsThem) {
    const Pair& p = GetParam();
    TempDir dir;
    const std::string out = dir.file(std::string("out.") + p.out.ext);
    const RemuxResult r = remux_with_tags(tagged_input(p.in.ext), plain_audio(p.out.ext), out);
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(r.left_out, CoverLeftOut::No);
    expect_tags_carried(out, p.in, p.out, test::read_file(cover_png()));
}

INSTANTIATE_TEST_SUITE_P(InputByOutput, TagsRemux, testing::ValuesIn(every_pair()), pair_name);

const OutputFormat& output_format(const std::string& ext) {
    for (const auto& f : output_formats())
        if (ext == f.ext) return f;
    ADD_FAILURE() << "no output format " << ext;
    return output_formats()[0];
}

// The worker's ways from an input to an output: a packet copy cut (into the
// input's own format), a cut re-encoded to MP3, a merge to MP3 whose first
// input is the tagged one, and a merge without re-encoding (into the input's
// own format; Opus cannot be joined that way).
enum class WorkerPath { CopyCut, Mp3Cut, Merge, CopyJoin };
struct WorkerCase {
    WorkerPath path;
    InputFormat in;
};
std::vector<WorkerCase> worker_cases() {
    std::vector<WorkerCase> cases;
    for (const auto path :
         {WorkerPath::CopyCut, WorkerPath::Mp3Cut, WorkerPath::Merge, WorkerPath::CopyJoin})
        for (const auto& in : input_formats())
            if (path != WorkerPath::CopyJoin || std::string(in.ext) != "opus")
                cases.push_back({path, in});
    return cases;
}
const char* path_name(WorkerPath p) {
    static constexpr const char* kNames[] = {"copy_cut", "mp3_cut", "merge", "copy_join"};
    return kNames[static_cast<int>(p)];
}
void PrintTo(const WorkerCase& c, std::ostream* os) {
    *os << path_name(c.path) << " of " << c.in.ext;
}

// Runs the worker on `input` along `path` into `folder`; returns the output
// written, or "" (after a test failure).
std::string run_worker(WorkerPath path, const std::string& input, const std::string& folder) {
    auto job = std::make_unique<ConversionJob>();
    std::string output;
    FillResult filled = FillResult::Ok;
    if (path == WorkerPath::Merge || path == WorkerPath::CopyJoin) {
        const std::string ext = std::filesystem::path(input).extension().string().substr(1);
        std::vector<MergeItem> items;
        for (const std::string& in :
             {input, plain_audio(path == WorkerPath::CopyJoin ? ext : "mp3")}) {
            const ProbeResult probed = probe(in);
            EXPECT_EQ(probed.code, 0) << in;
            items.push_back({in, 0, static_cast<int>(probed.duration_us / 1000)});
        }
        filled = fill_merge_job(*job, items, folder, ".mp3", EncodeParams{}, output);
        job->join_without_reencoding = path == WorkerPath::CopyJoin;
    } else {
        const CutRequest r{input, 200, 1500, folder, ""};
        filled = path == WorkerPath::CopyCut
                     ? fill_cut_job(*job, r, output)
                     : fill_reencode_cut_job(*job, r, EncodeParams{}, output);
    }
    EXPECT_EQ(filled, FillResult::Ok);
    if (filled != FillResult::Ok) return "";
    prepare_start(*job);
    EXPECT_EQ(run_conversion(*job), 0);
    EXPECT_EQ(job->read_status(0), kStatusDone);
    return job->output_paths[0];
}

class TagsThroughWorker : public testing::TestWithParam<WorkerCase> {};

TEST_P(TagsThroughWorker, OutputKeepsTheFirstInputsTagsAndCover) {
    const WorkerCase& c = GetParam();
    TempDir dir;
    const std::string out = run_worker(c.path, tagged_input(c.in.ext), dir.path().string());
    ASSERT_FALSE(out.empty());
    const bool own_format = c.path == WorkerPath::CopyCut || c.path == WorkerPath::CopyJoin;
    const std::string ext = own_format ? c.in.ext : "mp3";
    expect_tags_carried(out, c.in, output_format(ext), test::read_file(cover_png()));
}

INSTANTIATE_TEST_SUITE_P(PathByInput, TagsThroughWorker, testing::ValuesIn(worker_cases()),
                         [](const testing::TestParamInfo<WorkerCase>& info) {
                             return std::string(path_name(info.param.path)) + "_" +
                                    info.param.in.ext;
                         });

TEST(RepairedUtf8, BadSequencesBecomeReplacementCharacters) {
    const std::string r = "\xEF\xBF\xBD";  // U+FFFD
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain", "plain"},
        {"T\xC3\xAFtle \xE2\x82\xAC \xF0\x9F\x8E\xB5",
         "T\xC3\xAFtle \xE2\x82\xAC \xF0\x9F\x8E\xB5"},
        {"a\xFF"
         "b",
         "a" + r + "b"},                     // never a UTF-8 byte
        {"\x80x", r + "x"},                  // a stray continuation byte
        {"\xC0\xAF", r},                     // an overlong '/'
        {"\xED\xA0\x80", r},                 // a UTF-16 surrogate
        {"\xF4\x90\x80\x80", r},             // past U+10FFFF
        {"ab\xE2\x82", "ab" + r + r},        // cut short at the end: each byte
        {"\xE2\x82x\xC3", r + r + "x" + r},  // cut short before another byte
    };
    for (const auto& c : cases) EXPECT_EQ(repaired_utf8(c.in), c.out) << c.in;
}

// Vorbis-style keys (TRACKNUMBER with TRACKTOTAL, YEAR, "ALBUM ARTIST") and
// invalid UTF-8 arrive as the generic fields, repaired, in every output.
TEST(TagsRemuxKeys, ForeignKeysAreMappedAndBadTextRepaired) {
    const std::string input = fixture(
        "tags_foreign_keys_v1.flac",
        with(kTone, {"-metadata", "TRACKNUMBER=3", "-metadata", "TRACKTOTAL=12", "-metadata",
                     "YEAR=1999", "-metadata", "ALBUM ARTIST=Band", "-metadata",
                     "title=Bad \xFF name \xC3", "-metadata", "artist=Artist"}));
    const std::map<std::string, std::string> expected = {
        {"track", "3/12"},
        {"date", "1999"},
        {"album_artist", "Band"},
        {"title", "Bad \xEF\xBF\xBD name \xEF\xBF\xBD"},
        {"artist", "Artist"}};
    for (const char* ext : {"mp3", "flac", "m4a", "opus"}) {
        SCOPED_TRACE(ext);
        TempDir dir;
        const std::string out = dir.file(std::string("out.") + ext);
        ASSERT_EQ(remux_with_tags(input, plain_audio(ext), out).error, 0);
        ReadBack r = read_back(out);
        for (const auto& key : kBookkeeping) r.tags.erase(key);
        EXPECT_EQ(r.tags, expected);
    }
}

// A split's part sets its own title, artist, track, album, composer and ISRC
// over the input's (the last two it never takes from the input).
TEST(TagsRemuxKeys, OverridesReplaceOnlyTheirFields) {
    TempDir dir;
    const std::string out = dir.file("out.flac");
    const TagOverrides overrides = TagOverrides::from_pairs({{"title", "Part two"},
                                                             {"artist", "Guest"},
                                                             {"track", "2/5"},
                                                             {"album", "Other album"},
                                                             {"composer", "Writer"},
                                                             {"isrc", "USRC17607839"},
                                                             {"no such key", "x"}});
    ASSERT_EQ(remux_with_tags(tagged_input("mp3"), plain_audio("flac"), out, overrides).error, 0);
    std::map<std::string, std::string> expected = kTags;
    expected["title"] = "Part two";
    expected["artist"] = "Guest";
    expected["track"] = "2/5";
    expected["album"] = "Other album";
    expected["composer"] = "Writer";
    expected["isrc"] = "USRC17607839";  // read back in lower case
    ReadBack r = read_back(out);
    for (const auto& key : kBookkeeping) r.tags.erase(key);
    EXPECT_EQ(r.tags, expected);
    EXPECT_EQ(r.pictures.size(), 1u);
}

// A cover over the limit is left out; the output is written, valid, with
// every tag, in every format and through the worker.
TEST(TagsLargeCover, A20MegabyteCoverIsLeftOutAndTheOutputIsValid) {
    const std::string big_png = fixture(
        "tags_cover_20mb_v2.png",
        {"-f", "lavfi", "-i",
         "nullsrc=s=3800x3800:d=1,format=rgb24,geq=r='random(1)*255':g='random(2)*255':b='random("
         "3)*255'",
         "-frames:v", "1"});
    ASSERT_GT(test::read_file(big_png).size(), kMaxCoverBytes);
    const std::string input =
        fixture("tags_cover_20mb_v2.mp3", with(tone_with_cover(big_png), metadata_args(kTags)));
    // Read as an input without a cover: every field, no picture.
    const InputFormat in{"mp3", false, all_fields()};
    for (const auto& fmt : output_formats()) {
        TempDir dir;
        const std::string out = dir.file(std::string("out.") + fmt.ext);
        const RemuxResult r = remux_with_tags(input, plain_audio(fmt.ext), out);
        ASSERT_EQ(r.error, 0) << fmt.ext;
        EXPECT_EQ(r.left_out, fmt.holds_cover ? CoverLeftOut::TooLarge : CoverLeftOut::No)
            << fmt.ext;
        expect_tags_carried(out, in, fmt, "");
    }
    for (const auto path : {WorkerPath::CopyCut, WorkerPath::Mp3Cut}) {
        TempDir dir;
        const std::string out = run_worker(path, input, dir.path().string());
        ASSERT_FALSE(out.empty());
        expect_tags_carried(out, in, output_format("mp3"), "");
    }
}

// A cover is judged by its bytes: what FFmpeg's JPEG or PNG decoder decodes
// whole is kept, as the image it is (a JPEG whose tag says PNG is written as
// a JPEG); anything else is left out, and a later picture that is whole takes
// its place.
TEST(TagsCoverBytes, OnlyWholeJpegOrPngImagesAreKept) {
    using test::Picture;
    using test::PictureKind;
    const Picture png = test::picture_of(PictureKind::Png);
    const Picture jpeg = test::picture_of(PictureKind::JpegDeclaredPng);
    const auto changed = [](Picture p, std::string bytes) {
        p.bytes = std::move(bytes);
        return p;
    };
    const auto as_type = [](Picture p, int type) {
        p.type = type;
        return p;
    };
    // The PNG with one byte of its image data changed: its chunk checksum fails.
    std::string bad_crc = png.bytes;
    const std::size_t idat = bad_crc.find("IDAT");
    ASSERT_NE(idat, std::string::npos);
    bad_crc[idat + 10] = static_cast<char>(bad_crc[idat + 10] ^ 0x55);
    const struct {
        const char* what;
        std::vector<Picture> pictures;
        const Picture* kept;  // null: none
        AVCodecID codec;
        const char* type;
    } cases[] = {
        {"a PNG", {png}, &png, AV_CODEC_ID_PNG, "Cover (front)"},
        {"a JPEG declared as a PNG", {jpeg}, &jpeg, AV_CODEC_ID_MJPEG, "Cover (front)"},
        {"text", {test::picture_of(PictureKind::Text)}, nullptr, AV_CODEC_ID_NONE, ""},
        {"a JPEG cut in half",
         {changed(jpeg, jpeg.bytes.substr(0, jpeg.bytes.size() / 2))},
         nullptr,
         AV_CODEC_ID_NONE,
         ""},
        {"a PNG without its end chunk",
         {changed(png, png.bytes.substr(0, png.bytes.size() - 12))},
         nullptr,
         AV_CODEC_ID_NONE,
         ""},
        {"a PNG with a wrong checksum", {changed(png, bad_crc)}, nullptr, AV_CODEC_ID_NONE, ""},
        {"a GIF", {test::picture_of(PictureKind::Gif)}, nullptr, AV_CODEC_ID_NONE, ""},
        {"a junk front cover and a whole back cover",
         {test::picture_of(PictureKind::RandomBytes), as_type(png, 4)},
         &png,
         AV_CODEC_ID_PNG,
         "Cover (back)"},
        {"a whole back cover before a whole front cover",
         {as_type(png, 4), jpeg},
         &jpeg,
         AV_CODEC_ID_MJPEG,
         "Cover (front)"},
    };
    const std::string mp3 =
        test::read_file(fixture("tags_plain_noid3_v1.mp3", with(kTone, {"-write_id3v2", "0"})));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string input = dir.file("in.mp3");
        test::write_file(input, test::mp3_with_pictures(mp3, c.pictures));
        for (const char* ext : {"flac", "mp3", "m4a", "opus"}) {
            SCOPED_TRACE(ext);
            const std::string out = dir.file(std::string("out.") + ext);
            const RemuxResult r = remux_with_tags(input, plain_audio(ext), out);
            ASSERT_EQ(r.error, 0);
            EXPECT_EQ(r.left_out, c.kept ? CoverLeftOut::No : CoverLeftOut::NotAnImage);
            const ReadBack back = read_back(out);
            ASSERT_TRUE(back.opened);
            EXPECT_EQ(back.tags.at("title"), "A title");
            if (!c.kept) {
                EXPECT_TRUE(back.pictures.empty());
                continue;
            }
            ASSERT_EQ(back.pictures.size(), 1u);
            EXPECT_EQ(back.pictures[0], c.kept->bytes);
            EXPECT_EQ(back.picture_codecs[0], c.codec);
            if (std::string(ext) != "m4a") {
                EXPECT_EQ(back.picture_types[0], c.type);  // covr has no picture type
            }
        }
    }
}

}  // namespace

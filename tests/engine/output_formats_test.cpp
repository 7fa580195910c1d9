// Every row of the output format table through the worker's re-encoding
// paths: the file FFmpeg reads back without a word, in the row's codec,
// rate and channels, as long as the audio that went in.

#include "engine/output/output_formats.h"

#include <algorithm>
#include <memory>
#include <set>

#include <gtest/gtest.h>

#include "engine/input/probe.h"
#include "engine/job/conversion_worker.h"
#include "engine/job/launch_checks.h"
#include "tests/engine/media_check.h"
#include "tests/support/fixtures.h"

using namespace tonvale;
using test::fixture;
using test::tone_args;

namespace {

const int kQuietLog = (av_log_set_level(AV_LOG_ERROR), 0);

struct Stream {
    std::string codec;
    int sample_rate = 0;
    int channels = 0;
    int bits = 0;  // per sample, of a lossless stream
    std::string muxer;
};

Stream first_audio_stream(const std::string& path) {
    Stream s;
    InputFormatPtr fmt;
    if (open_input_file(path, fmt) < 0 || avformat_find_stream_info(fmt.get(), nullptr) < 0)
        return s;
    const int audio = av_find_best_stream(fmt.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (audio < 0) return s;
    const AVCodecParameters* par = fmt->streams[audio]->codecpar;
    s.codec = avcodec_get_name(par->codec_id);
    s.sample_rate = par->sample_rate;
    s.channels = par->ch_layout.nb_channels;
    s.bits = par->bits_per_raw_sample > 0 ? par->bits_per_raw_sample
                                          : av_get_exact_bits_per_sample(par->codec_id);
    s.muxer = fmt->iformat->name;
    return s;
}

// What `ffmpeg -v error -i FILE -f null -` prints: nothing for a sound file.
std::string ffmpeg_complaints(const std::string& path) {
    const auto r =
        test::run_command({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-f", "null", "-"}, 60);
    return r.exit_code == 0 ? r.err : "exit " + std::to_string(r.exit_code) + ": " + r.err;
}

EncodeParams defaults_of(const OutputFormatInfo& f) {
    return {f.default_bit_rate, f.default_sample_rate, f.default_channels, f.id};
}

struct Case {
    OutputFormatId id;
    const char* codec;    // as the decoder names it
    const char* demuxer;  // as FFmpeg names what it reads back
};

const Case kCases[] = {
    {OutputFormatId::Mp3, "mp3", "mp3"},
    {OutputFormatId::M4a, "aac", "mov,mp4,m4a,3gp,3g2,mj2"},
    {OutputFormatId::Opus, "opus", "ogg"},
    {OutputFormatId::Flac, "flac", "flac"},
    {OutputFormatId::Wav, "pcm_s16le", "wav"},
};

class ReencodeTo : public ::testing::TestWithParam<Case> {};

std::string name_of(const ::testing::TestParamInfo<Case>& info) {
    return output_format(info.param.id).name;
}

}  // namespace

TEST(OutputFormats, TableRowsAreWholeAndThisBuildHasEveryEncoder) {
    std::set<std::string> names, extensions;
    ASSERT_EQ(output_formats().front().id, OutputFormatId::Mp3);  // the default leads
    for (const auto& f : output_formats()) {
        EXPECT_TRUE(output_format_available(f)) << f.name;
        EXPECT_TRUE(names.insert(f.name).second) << f.name;
        EXPECT_TRUE(extensions.insert(f.extension).second) << f.extension;
        EXPECT_EQ(&output_format(f.id), &f);
        EXPECT_EQ(find_output_format(f.name), &f);
        EXPECT_TRUE(std::is_sorted(f.sample_rates.begin(), f.sample_rates.end())) << f.name;
        EXPECT_TRUE(std::is_sorted(f.bit_rates.begin(), f.bit_rates.end())) << f.name;
        // Its own defaults pass its own checks.
        EXPECT_TRUE(output_settings_problem(f, f.default_bit_rate, f.default_sample_rate,
                                            f.default_channels)
                        .ok())
            << f.name;
    }
    const auto& mp3 = output_format(kDefaultOutputFormat);
    EXPECT_STREQ(mp3.encoder, "libmp3lame");
    EXPECT_EQ(defaults_of(mp3).bit_rate, EncodeParams{}.bit_rate);
    EXPECT_EQ(defaults_of(mp3).sample_rate, EncodeParams{}.sample_rate);
    EXPECT_EQ(find_output_format("FLAC"), &output_format(OutputFormatId::Flac));
    for (const char* junk : {"", "copy", "ogg", "mp3 ", "mp", "wave"})
        EXPECT_EQ(find_output_format(junk), nullptr) << junk;
}

TEST(OutputFormats, SettingsOutsideTheRowAreRefusedNamingWhatItTakes) {
    using What = SettingsProblem::What;
    struct Bad {
        OutputFormatId id;
        int bit_rate, rate, channels;
        What what;
        const char* said;
    };
    const Bad cases[] = {
        {OutputFormatId::Opus, 128000, 44100, 2, What::SampleRate, "48000"},
        {OutputFormatId::Mp3, 128000, 96000, 2, What::SampleRate, "44100"},
        {OutputFormatId::Mp3, 128000, 44100, 6, What::Channels, "1, 2 channels"},
        {OutputFormatId::Wav, 0, 44100, 0, What::Channels, "1, 2, 3, 4, 5, 6, 7, 8"},
        {OutputFormatId::Flac, 128000, 44100, 2, What::BitRate, "lossless"},
        {OutputFormatId::M4a, 1000000, 44100, 2, What::BitRate, "512000"},
        {OutputFormatId::Opus, 2000, 48000, 2, What::BitRate, "6000"},
        {OutputFormatId::Mp3, 100000, 44100, 2, What::BitRate, "96000"},
    };
    for (const auto& c : cases) {
        const auto problem =
            output_settings_problem(output_format(c.id), c.bit_rate, c.rate, c.channels);
        EXPECT_EQ(problem.what, c.what) << output_format(c.id).name << " " << c.rate;
        EXPECT_NE(problem.text.find(c.said), std::string::npos) << problem.text;
    }
}

TEST_P(ReencodeTo, CutAndMergeWriteTheRowsFile) {
    const Case& c = GetParam();
    const OutputFormatInfo& format = output_format(c.id);
    const EncodeParams params = defaults_of(format);
    // Three shapes, so that each join resamples and remixes.
    const std::string a = fixture("formats-a.wav", tone_args(440, 2, 48000, 1));
    const std::string b = fixture("formats-b.flac", tone_args(440, 3, 22050, 2));
    const std::string m = fixture("formats-c.mp3", tone_args(440, 2, 44100, 2));
    test::TempDir dir;

    std::string cut_out;
    auto cut = std::make_unique<ConversionJob>();
    ASSERT_EQ(fill_reencode_cut_job(*cut, {b, 500, 2500, dir.path().string(), ""}, params, cut_out),
              FillResult::Ok);
    EXPECT_EQ(cut_out, dir.file(std::string("formats-b") + format.extension));
    prepare_start(*cut);
    ASSERT_EQ(run_conversion(*cut), 0);

    std::string merge_out;
    auto merge = std::make_unique<ConversionJob>();
    std::vector<MergeItem> items;
    for (const auto& in : {a, b, m}) items.push_back({in, 0, 0});
    items[0].end_ms = 2000, items[1].end_ms = 3000, items[2].end_ms = 2000;
    ASSERT_EQ(
        fill_merge_job(*merge, items, dir.path().string(), format.extension, params, merge_out),
        FillResult::Ok);
    EXPECT_EQ(merge->output_format, c.id);
    EXPECT_FALSE(merge->join_without_reencoding);
    prepare_start(*merge);
    ASSERT_EQ(run_conversion(*merge), 0);

    struct Written {
        std::string path;
        double seconds;
    };
    for (const Written& w : {Written{cut_out, 2.0}, Written{merge_out, 7.0}}) {
        SCOPED_TRACE(w.path);
        EXPECT_EQ(ffmpeg_complaints(w.path), "");
        const Stream s = first_audio_stream(w.path);
        EXPECT_EQ(s.codec, c.codec);
        EXPECT_EQ(s.muxer, c.demuxer);
        EXPECT_EQ(s.sample_rate, params.sample_rate);
        EXPECT_EQ(s.channels, params.channels);
        const auto decoded = test::decode_audio(w.path, true);
        ASSERT_TRUE(decoded.ok);
        // One encoder frame of priming or padding at most.
        EXPECT_NEAR(double(decoded.samples) / decoded.sample_rate, w.seconds, 0.11);
        // A 440 Hz tone at 1/8 of full scale: 16 quiet samples in a row is a
        // gap at a join or a frame the FIFO lost.
        const std::size_t edge = decoded.mono.size() / 8;
        EXPECT_LT(test::longest_quiet_run(decoded.mono, edge, decoded.mono.size() - edge, 1e-3f),
                  16u);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryRow, ReencodeTo, ::testing::ValuesIn(kCases), name_of);

TEST(OutputFormats, LosslessRowsKeep24BitsOnlyWhenAnInputIsDeeper) {
    const std::string shallow = fixture("formats-16.wav", tone_args(440, 1, 44100, 2));
    const std::string deep =
        fixture("formats-24.flac", tone_args(440, 1, 44100, 2, "flac", "-sample_fmt s32"));
    const std::string lossy = fixture("formats-lossy.mp3", tone_args(440, 1, 44100, 2));
    struct Deep {
        OutputFormatId id;
        std::vector<std::string> inputs;
        const char* codec;
        int bits;
    };
    const Deep cases[] = {
        {OutputFormatId::Wav, {shallow, lossy}, "pcm_s16le", 16},
        {OutputFormatId::Wav, {shallow, deep}, "pcm_s24le", 24},  // the second decides
        {OutputFormatId::Flac, {lossy, shallow}, "flac", 16},
        {OutputFormatId::Flac, {deep, lossy}, "flac", 24},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        std::vector<MergeItem> items;
        for (const auto& in : c.inputs) items.push_back({in, 0, 1000});
        std::string out;
        auto job = std::make_unique<ConversionJob>();
        ASSERT_EQ(fill_merge_job(*job, items, dir.path().string(), output_format(c.id).extension,
                                 defaults_of(output_format(c.id)), out),
                  FillResult::Ok);
        prepare_start(*job);
        ASSERT_EQ(run_conversion(*job), 0) << out;
        EXPECT_EQ(ffmpeg_complaints(out), "") << out;
        const Stream s = first_audio_stream(out);
        EXPECT_EQ(s.codec, c.codec) << c.inputs[1];
        EXPECT_EQ(s.bits, c.bits) << out << " from " << c.inputs[1];
    }
}

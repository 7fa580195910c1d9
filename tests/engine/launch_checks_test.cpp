/*
 * Tests the checks and preparations around a conversion job: whether a folder can take the output,
 * how a request becomes a filled ConversionJob with an output path, how many bytes that job will
 * write, and renaming without replacing. A fill function validates the request, picks a free name
 * in the output folder and sets the job's fields; the size estimate then works from the filled
 * job. Input paths under /m and /music are only names, while output folders are real temporary
 * ones, because name choice and write tests depend on what is in them. Two tests mount a small
 * tmpfs and are skipped where that is not possible.
 */
#include "engine/job/launch_checks.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/mount.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/codec_id.h>
}

#include "engine/input/probe.h"
#include "engine/output/file_ops.h"
#include "tests/support/fixtures.h"

using namespace tonvale;
namespace fs = std::filesystem;

namespace {

// Counts the entries directly in `dir`, folders included, without going into them. Throws if `dir`
// cannot be opened.
std::size_t file_count(const fs::path& dir) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
    return n;
}

}  // namespace

// Asks for 0 bytes, so that free space decides none of the cases. The last read shows that the
// write test, given a plain file as its folder, left that file's content alone.
TEST(OutputFolder, RefusesWhatCannotTakeTheOutput) {
    test::TempDir dir;
    const std::string file = dir.file("plain.txt");
    test::write_file(file, "x");
    struct Case {
        std::string folder;
        FolderRequirement requirement;
        FolderProblem expected;
    };
    const Case cases[] = {
        {"", FolderRequirement::Directory, FolderProblem::NotSet},
        {dir.file("missing"), FolderRequirement::Directory, FolderProblem::Missing},
        {file, FolderRequirement::Directory, FolderProblem::NotADirectory},
        // The MP3 retry only asks that the name exists; its write test then fails.
        {file, FolderRequirement::AnyExisting, FolderProblem::NotWritable},
        {dir.path().string(), FolderRequirement::Directory, FolderProblem::None},
    };
    for (const auto& c : cases) {
        const FolderCheck check = check_output_folder(c.folder, 0, c.requirement);
        EXPECT_EQ(check.problem, c.expected) << "folder '" << c.folder << "'";
    }
    EXPECT_EQ(test::read_file(file), "x");
}

// The user's file has the very name the write test would use. The check must still succeed, leave
// the content as it was and remove whatever it made, so one entry remains.
TEST(OutputFolder, WriteTestNeverTouchesAnExistingFile) {
    test::TempDir dir;
    const std::string user_file = dir.file(kWriteTestName);
    test::write_file(user_file, "the user's own file");
    const FolderCheck check = check_output_folder(dir.path().string(), 0);
    EXPECT_TRUE(check.ok());
    EXPECT_EQ(test::read_file(user_file), "the user's own file");
    EXPECT_EQ(file_count(dir.path()), 1u) << "a write test file was left behind";
}

// A tmpfs of 1 MiB inside the temporary folder tells the two file systems apart: free space of at
// most 1 MiB can only be guaranteed by measuring the mount. 512 KiB fits, 4 MiB does not, and the
// refusal reports the bytes asked for.
TEST(OutputFolder, FreeSpaceIsThatOfTheFoldersOwnFileSystem) {
    test::TempDir dir;
    const fs::path small = dir.path() / "small";
    test::MountedFolder mount(small, "size=1m");
    if (!mount.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    const FolderCheck fits = check_output_folder(small.string(), 512 * 1024);
    EXPECT_TRUE(fits.ok());
    EXPECT_LE(fits.free_bytes, 1024u * 1024u);
    const FolderCheck too_big = check_output_folder(small.string(), 4 * 1024 * 1024);
    EXPECT_EQ(too_big.problem, FolderProblem::NotEnoughSpace);
    EXPECT_EQ(too_big.needed_bytes, 4u * 1024u * 1024u);
}

// A read-only mount refuses writes even to root, whom permission bits would not stop. The system's
// error is passed on in `error`.
TEST(OutputFolder, ReadOnlyFolderFailsTheWriteTest) {
    test::TempDir dir;
    const fs::path ro = dir.path() / "ro";
    test::MountedFolder mount(ro, "size=1m", MS_RDONLY);
    if (!mount.mounted())
        GTEST_SKIP() << "cannot mount a read-only tmpfs here: " << std::strerror(errno);
    const FolderCheck check = check_output_folder(ro.string(), 0);
    EXPECT_EQ(check.problem, FolderProblem::NotWritable);
    EXPECT_EQ(check.error, EROFS);
}

TEST(OutputFolder, TotalFileBytesCountsUnreadableAsZero) {
    test::TempDir dir;
    test::write_file(dir.file("a"), std::string(1000, 'a'));
    test::write_file(dir.file("b"), std::string(24, 'b'));
    // 1000 + 0 + 24: the missing file adds nothing and does not end the sum.
    EXPECT_EQ(total_file_bytes({dir.file("a"), dir.file("missing"), dir.file("b")}), 1024u);
}

// An empty extension keeps the input's own. song.mp3 and song(0).mp3 are taken, so the cut becomes
// song(1).mp3, while song.aac is free because the extension is part of the name compared. Only the
// last extension is dropped for the title, so a.b.mp3 keeps "a.b".
TEST(FillJob, CutNamesItsOutputAfterTheInput) {
    test::TempDir out;
    test::write_file(out.file("song.mp3"), "");
    test::write_file(out.file("song(0).mp3"), "");
    struct Case {
        std::string input;
        std::string extension;
        std::string expected;
    };
    const Case cases[] = {
        {"/music/song.mp3", "", out.file("song(1).mp3")},
        {"/music/a.b.mp3", "", out.file("a.b.mp3")},
        {"/music/song.mp3", ".aac", out.file("song.aac")},
    };
    for (const auto& c : cases) {
        ConversionJob job;
        std::string path;
        ASSERT_EQ(fill_cut_job(job, {c.input, 1500, 4250, out.path().string(), c.extension}, path),
                  FillResult::Ok);
        EXPECT_EQ(path, c.expected);
        EXPECT_EQ(job.output_paths[0], c.expected);
        EXPECT_EQ(job.input_paths[0], c.input);
        EXPECT_EQ(job.input_count, 1);
        // Requests are in milliseconds and the job in seconds: 1500 to 4250 gives 1.5, 4.25 and a
        // length of 2.75.
        EXPECT_DOUBLE_EQ(job.clip_start[0], 1.5);
        EXPECT_DOUBLE_EQ(job.clip_end[0], 4.25);
        EXPECT_DOUBLE_EQ(job.clip_length[0], 2.75);
        EXPECT_EQ(job.reencode, 0);
        EXPECT_EQ(job.progress_percent.load(), -1);
    }
}

TEST(FillJob, CutRefusesABadClipAndFlagsAMissingTitle) {
    ConversionJob job;
    // A value no fill of one input would set, so that any write by the refused call shows.
    job.input_count = 7;
    std::string path;
    // Start and end are equal, and a clip of no length is refused.
    EXPECT_EQ(fill_cut_job(job, {"/m/a.mp3", 5000, 5000, "/tmp", ""}, path), FillResult::BadClip);
    EXPECT_EQ(job.input_count, 7) << "a refused clip changed the job";
    // Without an extension in the name no title is found, and the output path stays empty.
    EXPECT_EQ(fill_cut_job(job, {"/m/noext", 0, 5000, "/tmp", ""}, path), FillResult::NoTitle);
    EXPECT_EQ(job.output_paths[0], "");
}

// The output is .mp3 although the input is .flac and the request names no extension. The three
// numbers are bit rate, sample rate and channels, in that order.
TEST(FillJob, ReencodeCutWritesMp3WithTheGivenFormat) {
    test::TempDir out;
    ConversionJob job;
    std::string path;
    ASSERT_EQ(fill_reencode_cut_job(job, {"/m/a.flac", 0, 1000, out.path().string(), ""},
                                    {192000, 48000, 1}, path),
              FillResult::Ok);
    EXPECT_EQ(path, out.file("a.mp3"));
    EXPECT_EQ(job.reencode, 1);
    EXPECT_EQ(job.merge_mode, 0);
    EXPECT_EQ(job.audio_encoder_id, AV_CODEC_ID_MP3);
    EXPECT_EQ(job.audio_bit_rate, 192000);
    EXPECT_EQ(job.audio_sample_rate, 48000);
    EXPECT_EQ(job.audio_channels, 1);
}

TEST(FillJob, MergeSumsWholeSecondsAndRefusesBadCounts) {
    test::TempDir out;
    ConversionJob job;
    std::string path;
    // The clips last 1.5, 1.6 and 2.5 seconds, 5.6 in all; truncating once at the end would give 5
    // and not 4. The empty format passed below brings the defaults of 128000, 44100 and 2 checked
    // further down.
    const std::vector<MergeItem> items{
        {"/m/one.wav", 0, 1500}, {"/m/two.flac", 0, 1600}, {"/m/three.mp3", 500, 3000}};
    ASSERT_EQ(fill_merge_job(job, items, out.path().string(), ".mp3", {}, path), FillResult::Ok);
    // 1.5 -> 1, 1 + 1.6 -> 2, 2 + 2.5 -> 4: truncated after each addition.
    EXPECT_EQ(job.merge_total_seconds, 4);
    // The output is named after the first item.
    EXPECT_EQ(path, out.file("one.mp3"));
    EXPECT_EQ(job.input_count, 3);
    EXPECT_EQ(job.display_total, 3);
    EXPECT_EQ(job.merge_mode, 1);
    EXPECT_EQ(job.reencode, 1);
    EXPECT_EQ(job.audio_bit_rate, 128000);
    EXPECT_EQ(job.audio_sample_rate, 44100);
    EXPECT_EQ(job.audio_channels, 2);
    EXPECT_DOUBLE_EQ(job.clip_start[2], 0.5);

    EXPECT_EQ(fill_merge_job(job, {items[0]}, out.path().string(), ".mp3", {}, path),
              FillResult::TooFewInputs);
    // One more than the limit; the count is checked before the job is written to, so the 3 of the
    // earlier merge remains.
    const std::vector<MergeItem> many(kMaxInputs + 1, MergeItem{"/m/x.wav", 0, 1000});
    EXPECT_EQ(fill_merge_job(job, many, out.path().string(), ".mp3", {}, path),
              FillResult::TooManyInputs);
    EXPECT_EQ(job.input_count, 3) << "a refused merge changed the job";
    // The first item has a title; one later item without is enough for a refusal.
    const std::vector<MergeItem> untitled{{"/m/one.wav", 0, 1000}, {"/m/noext", 0, 1000}};
    EXPECT_EQ(fill_merge_job(job, untitled, out.path().string(), ".mp3", {}, path),
              FillResult::NoTitle);
}

// The flags are never cleared between the checks, so each step also shows that the new flag
// outranks those set before it: AAC over MP2, MP2 over PCM, PCM over FLAC.
TEST(FillJob, RealFormatExtensionFollowsTheProbeFlags) {
    ProbeResult probed;
    EXPECT_EQ(probed.real_extension(), "");
    probed.flac_in_mp3 = true;
    EXPECT_EQ(probed.real_extension(), ".flac");
    probed.pcm_in_mp3 = true;
    EXPECT_EQ(probed.real_extension(), ".wav");
    probed.mp2_in_mp3 = true;
    EXPECT_EQ(probed.real_extension(), ".mp2");
    probed.aac_in_mp3 = true;
    EXPECT_EQ(probed.real_extension(), ".aac");
}

// The result is 0 or the errno value. When the target exists, both files keep their content; after
// a success the source name is gone.
TEST(RenameNoReplace, NeverReplacesATarget) {
    test::TempDir dir;
    const std::string a = dir.file("a.mp3"), b = dir.file("b.aac"), c = dir.file("c.aac");
    test::write_file(a, "A");
    test::write_file(b, "B");
    EXPECT_EQ(rename_no_replace(a, b), EEXIST);
    EXPECT_EQ(test::read_file(a), "A");
    EXPECT_EQ(test::read_file(b), "B");
    EXPECT_EQ(rename_no_replace(a, c), 0);
    EXPECT_FALSE(fs::exists(a));
    EXPECT_EQ(test::read_file(c), "A");
    EXPECT_EQ(rename_no_replace(dir.file("missing"), dir.file("d")), ENOENT);
}

// 9,600,000 bytes over 600 seconds are 16,000 per second, the least a copied clip of one second
// may be estimated at. With a length of 0 no share can be worked out, so the whole file counts.
TEST(FreeSpace, EstimateIsWhatTheJobWritesNotTheWholeInput) {
    test::TempDir dir;
    const std::string input = dir.file("big.flac");
    test::write_file(input, std::string(9'600'000, 'x'));  // only its size counts
    const std::int64_t ten_minutes_us = 600'000'000;
    std::string out;

    ConversionJob copy;
    ASSERT_EQ(fill_cut_job(copy, CutRequest{input, 0, 1000, dir.path().string(), ""}, out),
              FillResult::Ok);
    const std::uint64_t one_second = estimated_output_bytes(copy, ten_minutes_us);
    EXPECT_GE(one_second, 9'600'000u / 600);  // the clip's share of the file
    EXPECT_LT(one_second, 200'000u);
    EXPECT_GE(estimated_output_bytes(copy, 0), 9'600'000u) << "unknown length: the whole file";

    ConversionJob encode;
    ASSERT_EQ(fill_reencode_cut_job(encode, CutRequest{input, 0, 60'000, dir.path().string(), ""},
                                    {128000, 44100, 2}, out),
              FillResult::Ok);
    // 128000 / 8 * 60 is 960,000 bytes; the upper bound allows a tenth more and 100,000 bytes,
    // 1,156,000 in all.
    const std::uint64_t minute = estimated_output_bytes(encode, ten_minutes_us);
    EXPECT_GE(minute, 128000u / 8 * 60);
    EXPECT_LT(minute, 128000u / 8 * 60 * 11 / 10 + 100'000);

    ConversionJob merge;
    ASSERT_EQ(fill_merge_job(merge, {{input, 0, 30'000}, {input, 0, 30'000}}, dir.path().string(),
                             ".mp3", {320000, 44100, 2}, out),
              FillResult::Ok);
    // Two clips of 30 seconds at 320000 bits per second are 2,400,000 bytes. The input length of 0
    // does not matter here, since an encode is estimated from clip length and bit rate.
    EXPECT_GE(estimated_output_bytes(merge, 0), 320000u / 8 * 60);

    // A lossless format has no bit rate: a minute of 24-bit stereo PCM bounds it.
    ConversionJob wav;
    ASSERT_EQ(fill_merge_job(wav, {{input, 0, 30'000}, {input, 0, 30'000}}, dir.path().string(),
                             ".wav", {0, 48000, 2, OutputFormatId::Wav}, out),
              FillResult::Ok);
    EXPECT_EQ(out, dir.file("big.wav"));
    // Three bytes per sample, 48000 samples, two channels and 60 seconds: 17,280,000 bytes.
    EXPECT_GE(estimated_output_bytes(wav, 0), 3u * 48000 * 2 * 60);
}

// The estimate made before any job is filled (a cut out that re-encodes) is
// the one made from the filled job: a minute in each of a lossy and a
// lossless format, with the same margin.
TEST(FreeSpace, EncodeEstimateBeforeTheJobIsTheFilledJobs) {
    test::TempDir dir;
    const std::string input = dir.file("song.flac");
    test::write_file(input, "x");
    const EncodeParams cases[] = {
        {320000, 44100, 2, OutputFormatId::Mp3},
        {0, 48000, 2, OutputFormatId::Wav},
        {0, 44100, 1, OutputFormatId::Flac},
    };
    for (const EncodeParams& params : cases) {
        SCOPED_TRACE(output_format(params.format).label);
        ConversionJob filled;
        std::string out;
        // The clips last 20 and 40 seconds, which make the 60.0 passed to estimated_encode_bytes
        // below.
        ASSERT_EQ(fill_merge_job(filled, {{input, 0, 20'000}, {input, 10'000, 50'000}},
                                 dir.path().string(), output_format(params.format).extension,
                                 params, out),
                  FillResult::Ok);
        const std::uint64_t from_job = estimated_output_bytes(filled, 0);
        EXPECT_EQ(estimated_encode_bytes(60.0, params), from_job);
        // A second less must give a smaller estimate, so two equal constants would not pass.
        EXPECT_GT(from_job, estimated_encode_bytes(59.0, params));
    }
}

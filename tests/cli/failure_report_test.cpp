// tonvale-cli when things go wrong or race: it names the file, the step and
// the plain cause; it writes the clip as MP3 only when the input's format
// cannot be copied, never after an I/O, naming or permission error; parallel
// runs never lose their format; the free-space check counts what the job
// writes.

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>

#include <gtest/gtest.h>

#include "tests/cli/cli_helpers.h"
#include "tests/engine/media_check.h"
#include "tests/support/fixtures.h"

namespace fs = std::filesystem;
using tonvale::test::fixture;
using tonvale::test::tone_args;
namespace test = tonvale::test;

using tonvale::test::cli;
using tonvale::test::contains;
using tonvale::test::trimmed;

TEST(CliFailure, NamesTheFileTheStepAndThePlainCause) {
    test::TempDir dir;
    const std::string mp3 = fixture("clifail-3s.mp3", tone_args(440, 3, 44100, 2));
    const std::string folder_input = dir.file("a folder.mp3");
    fs::create_directory(folder_input);
    const std::string out = (dir.path() / "out").string();
    fs::create_directory(out);
    const struct {
        std::string input;
        const char* start;
        int exit_code;
        std::vector<std::string> expected;  // parts of stderr
    } cases[] = {
        {dir.file("missing.mp3"), "00:00:00.000", 2, {"missing.mp3", "no such file or directory"}},
        {folder_input, "00:00:00.000", 2, {"a folder.mp3", "is a directory"}},
        // Known from the probe before any job: a wrong command line.
        {mp3,
         "00:00:05.000",
         1,
         {"clifail-3s.mp3", "--start '00:00:05.000' is not before the end"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const auto r =
            cli({"cut", c.input, "--start", c.start, "--end", "00:00:06.000", "--out", out});
        EXPECT_EQ(r.exit_code, c.exit_code);
        for (const auto& part : c.expected) EXPECT_TRUE(contains(r.err, part)) << r.err;
        EXPECT_FALSE(contains(r.err, "MP3")) << "no pointless retry: " << r.err;
        EXPECT_TRUE(test::names_in(out).empty());
    }
}

// Files that cannot be joined as they are: the row and the cause, and the
// merge that re-encodes them as the way out.
TEST(CliFailure, AJoinWithoutReencodingOfMismatchedFilesNamesTheRowAndTheWayOut) {
    test::TempDir dir;
    const std::string mp3 = fixture("clifail-3s.mp3", tone_args(440, 3, 44100, 2));
    const std::string flac = fixture("clifail-1s.flac", tone_args(440, 1, 44100, 2, "flac"));
    const std::string out = (dir.path() / "out").string();
    fs::create_directory(out);
    const auto r = cli({"merge", mp3, flac, "--format", "copy", "--out", out});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_TRUE(contains(r.err, "clifail-1s.flac: Checking the rows failed")) << r.err;
    EXPECT_TRUE(contains(r.err, "row 2: codec flac, row 1 has mp3")) << r.err;
    EXPECT_TRUE(contains(r.err, "re-encodes can join them: --format mp3|m4a|opus|flac|wav"))
        << r.err;
    EXPECT_TRUE(test::names_in(out).empty());

    // A file that changes its sample rate mid-file: found as the rows are
    // checked, not a failure to read it.
    const std::string before =
        fixture("clifail-15s-32k.mp3", tone_args(440, 15, 44100, 2, "libmp3lame", "-b:a 32k"));
    const std::string after = fixture("clifail-1s-48k.mp3", tone_args(440, 1, 48000, 2));
    const std::string changing = dir.file("changing.mp3");
    test::write_file(changing, test::read_file(before) + test::read_file(after));
    const auto mid = cli({"merge", mp3, changing, "--format", "copy", "--out", out});
    EXPECT_EQ(mid.exit_code, 2);
    EXPECT_TRUE(contains(mid.err, "changing.mp3: Checking the rows failed")) << mid.err;
    EXPECT_TRUE(contains(mid.err, "row 2: the sample rate changes to 48000 Hz mid-file"))
        << mid.err;
    EXPECT_FALSE(contains(mid.err, "Reading the input failed")) << mid.err;
    EXPECT_TRUE(test::names_in(out).empty());
}

// A file FFmpeg makes nothing of is said to be that, by every command, and
// a file that cannot be reached keeps its own cause.
TEST(CliFailure, AFileThatIsNoAudioIsSaidToBeNone) {
    test::TempDir dir;
    const std::string good = fixture("clifail-3s.mp3", tone_args(440, 3, 44100, 2));
    test::write_file(dir.file("text.mp3"), "This is a shopping list, not a song.\n");
    test::write_file(dir.file("text.txt"), "eggs\nmilk\n");
    std::string noise(4096, '\0');
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919) >> 3);
    test::write_file(dir.file("noise.flac"), noise);
    const std::string out = (dir.path() / "out").string();
    fs::create_directory(out);
    const struct {
        const char* name;
        const char* said;
    } inputs[] = {
        {"text.mp3", "not an audio file FFmpeg can read"},
        {"text.txt", "not an audio file FFmpeg can read"},
        {"noise.flac", "not an audio file FFmpeg can read"},
        {"missing.mp3", "Opening the input failed: no such file or directory."},
    };
    const std::vector<std::vector<std::string>> commands = {
        {"cut", "@", "-s", "0", "-e", "1", "-o", out},
        {"merge", good, "@", "-o", out},
        {"merge", good, "@", "-f", "copy", "-o", out},
        {"split", "@", "--at", "1", "-o", out},
    };
    for (const auto& input : inputs) {
        const std::string path = dir.file(input.name);
        for (std::vector<std::string> args : commands) {
            SCOPED_TRACE(args[0] + " " + args[2] + " of " + input.name);
            std::replace(args.begin(), args.end(), std::string("@"), path);
            const auto r = cli(args);
            EXPECT_EQ(r.exit_code, 2);
            EXPECT_EQ(trimmed(r.err), "tonvale-cli: " + path + ": " + input.said);
            EXPECT_TRUE(test::names_in(out).empty());
        }
        const auto probed = cli({"probe", path});
        EXPECT_EQ(probed.exit_code, 2) << input.name;
        EXPECT_TRUE(contains(probed.out, std::string("\"error\":\"") + input.said + "\""))
            << probed.out;
    }
}

// A join without re-encoding of rows that differ says which rows differ and
// in what, whichever row it is.
TEST(CliFailure, AMismatchInAJoinNamesTheRowsAndTheParameter) {
    test::TempDir dir;
    const std::string base = fixture("clifail-1s-44k-st.flac", tone_args(440, 1, 44100, 2, "flac"));
    const struct {
        const char* what;
        std::string odd;  // the odd row's file
        const char* said;
    } cases[] = {
        {"sample rate", fixture("clifail-1s-48k-st.flac", tone_args(440, 1, 48000, 2, "flac")),
         "row 3: sample rate 48000 Hz, row 1 has 44100 Hz"},
        {"channels", fixture("clifail-1s-44k-mono.flac", tone_args(440, 1, 44100, 1, "flac")),
         "row 3: channel count 1, row 1 has 2"},
        {"codec", fixture("clifail-1s-44k-st.wav", tone_args(440, 1, 44100, 2)),
         "row 3: codec pcm_s16le, row 1 has flac"},
    };
    const std::string out = (dir.path() / "out").string();
    fs::create_directory(out);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = cli({"merge", base, base, c.odd, base, "-f", "copy", "-o", out});
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_TRUE(contains(r.err, "tonvale-cli: " + c.odd +
                                        ": Checking the rows failed: the "
                                        "inputs cannot be joined without re-encoding (" +
                                        c.said + ")."))
            << r.err;
        EXPECT_TRUE(test::names_in(out).empty());
        // The merge that re-encodes joins the same rows: 4 s of audio.
        const auto joined = cli({"merge", base, base, c.odd, base, "-f", "flac", "-o", out});
        ASSERT_EQ(joined.exit_code, 0) << joined.err;
        const test::DecodedAudio audio = test::decode_audio(trimmed(joined.out));
        ASSERT_TRUE(audio.ok);
        EXPECT_NEAR(static_cast<double>(audio.samples) / audio.sample_rate, 4.0, 0.01);
        fs::remove(trimmed(joined.out));
    }
}

TEST(CliFailure, AFullDiskIsReportedAndNotRetriedAsMp3) {
    test::TempDir dir;
    // 5 s of silence, then 5 s of noise: the FLAC's bytes are nearly all in
    // its second half, so a cut of that half passes the free-space estimate
    // (half the file) and then meets the full disk.
    const std::string flac =
        fixture("clifail-quiet-then-noise.flac",
                {"-f", "lavfi", "-i",
                 "aevalsrc=if(gt(t\\,5)\\,random(0)*2-1\\,0)|if(gt(t\\,5)\\,random(1)*2-1\\,0)"
                 ":s=44100:d=10"});
    const auto size = fs::file_size(flac);
    ASSERT_GT(size, 500'000u);
    const fs::path small = dir.path() / "small";
    test::MountedFolder mount(small, "size=" + std::to_string(size * 3 / 4 / 1024) + "k");
    if (!mount.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    const auto r =
        cli({"cut", flac, "--start", "00:00:05.000", "--end", "00:00:10.000", "--out", small});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_TRUE(contains(r.err, "clifail-quiet-then-noise.flac")) << r.err;
    EXPECT_TRUE(contains(r.err, "no space left on device")) << r.err;
    EXPECT_FALSE(contains(r.err, "MP3")) << r.err;
    EXPECT_TRUE(test::names_in(small).empty());
}

TEST(CliFailure, FreeSpaceCheckCountsTheClipNotTheWholeInput) {
    test::TempDir dir;
    // About 10.6 MB of WAV, cut to 1 s (176 kB) in a folder with 1 MB free.
    const std::string wav = fixture("clifail-60s.wav", tone_args(440, 60, 44100, 2));
    const fs::path small = dir.path() / "small";
    test::MountedFolder mount(small, "size=1m");
    if (!mount.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    const auto r =
        cli({"cut", wav, "--start", "00:00:10.000", "--end", "00:00:11.000", "--out", small});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(test::names_in(small).size(), 1u);
    // A clip that cannot fit is still refused before anything is written.
    const auto big =
        cli({"cut", wav, "--start", "00:00:00.000", "--end", "00:00:30.000", "--out", small});
    EXPECT_EQ(big.exit_code, 2);
    EXPECT_TRUE(contains(big.err, "not enough free space")) << big.err;
    EXPECT_EQ(test::names_in(small).size(), 1u);
}

TEST(CliRace, ParallelCopyCutsOfOneFlacAllStayFlac) {
    test::TempDir dir;
    const std::string flac = fixture("clirace-6s.flac", tone_args(440, 6, 44100, 2));
    constexpr int kRuns = 5;
    std::vector<test::CommandResult> results(kRuns);
    std::vector<std::thread> threads;
    for (int i = 0; i < kRuns; ++i)
        threads.emplace_back([&, i] {
            results[static_cast<std::size_t>(i)] =
                cli({"cut", flac, "--start", "00:00:01.000", "--end", "00:00:03.000", "--out",
                     dir.path().string()});
        });
    for (auto& t : threads) t.join();
    std::set<std::string> outputs;
    for (const auto& r : results) {
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(r.err.empty()) << r.err;
        const std::string out = trimmed(r.out);
        outputs.insert(out);
        EXPECT_EQ(fs::path(out).extension(), ".flac") << out;
        EXPECT_EQ(test::ffprobe(out)["codec_name"], "flac") << out;
    }
    EXPECT_EQ(outputs.size(), static_cast<std::size_t>(kRuns));
    EXPECT_EQ(test::names_in(dir.path()).size(), static_cast<std::size_t>(kRuns));
}

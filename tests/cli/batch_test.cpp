// Several files in one tonvale-cli command (cut, split, probe), run as a
// user would: every good file gets its own outputs, with its own audio in
// them, while the bad files among them are each refused by name; the exit
// status and the summary line say so.

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "tests/cli/cli_helpers.h"
#include "tests/engine/media_check.h"
#include "tests/support/fixtures.h"

using namespace tonvale;
namespace fs = std::filesystem;
using test::fixture;
using test::run_command;

using tonvale::test::contains;
using tonvale::test::lines;

namespace {

// Same as test::cli, but with 120 s in place of 60, as one command here works through several
// files. Do not add a using-declaration for test::cli: calls with one argument would become
// ambiguous.
test::CommandResult cli(std::vector<std::string> args) { return test::cli(std::move(args), 120); }

// A sweep from `from_hz`: no two inputs (and no two stretches of one) sound
// alike, so each clip is found at one place of its own input only.
std::string sweep(const std::string& name, double from_hz) {
    // The phase (f + 300t)t gives a pitch of f + 600t, so a sweep from 200 Hz ends at 2600 Hz
    // after 4 s and one from 900 Hz at 3300 Hz. Both stay below 4000 Hz, half the sample rate; a
    // start above 1600 Hz would fold back.
    return fixture(
        name, {"-f", "lavfi", "-i",
               "aevalsrc=0.5*sin(2*PI*(" + std::to_string(from_hz) + "+300*t)*t):s=8000:d=4", "-ac",
               "1", "-c:a", "pcm_s16le"});
}

// Whether `clip` holds `seconds` of `input` from `start_s` on, sample for sample.
bool holds(const std::string& input, const std::string& clip, double start_s, double seconds) {
    const auto in = test::decode_audio(input, true);
    const auto out = test::decode_audio(clip, true);
    // The 8000 is the sweeps' sample rate, so this works for inputs of that rate only. The length
    // must match exactly: 1.5 s is 12000 samples, and one more or fewer fails.
    if (!in.ok || !out.ok || out.samples != static_cast<std::int64_t>(seconds * 8000)) return false;
    const auto expected = static_cast<std::int64_t>(start_s * 8000);
    const auto at = test::locate_clip(in.mono, out.mono, expected, 800, 0, out.mono.size());
    // Both halves are needed: the offset must be the very sample asked for, and the small error
    // shows that the audio there really matches.
    return at.offset == expected && at.rms_error < 1e-4;
}

// Good inputs, and bad ones of every kind, in one folder.
struct Inputs {
    test::TempDir dir;
    std::string good1, good2, junk, missing, empty;
    Inputs() {
        good1 = dir.file("one.wav");
        good2 = dir.file("two.wav");
        // Copied under short names because the outputs are named after their inputs, and because a
        // test may put cue sheets beside them.
        fs::copy_file(sweep("batch-sweep-200.wav", 200), good1);
        fs::copy_file(sweep("batch-sweep-900.wav", 900), good2);
        junk = dir.file("junk.mp3");
        // The name promises audio, so only a look at the contents can refuse this file.
        test::write_file(junk, "this is no audio at all, only text with an .mp3 name\n");
        // Only a path: nothing may ever create this file, or the tests would lose their missing
        // input.
        missing = dir.file("missing.wav");
        empty = dir.file("empty.wav");
        test::write_file(empty, "");
    }
};

}  // namespace

TEST(CliBatch, CutOfGoodAndBadFilesCutsEveryGoodOne) {
    for (const char* jobs : {"1", "2", "5"}) {
        SCOPED_TRACE(std::string("--jobs ") + jobs);
        // Fresh folders on every pass, so that clips from an earlier --jobs value can neither take
        // the names nor stand in for clips this pass failed to write.
        Inputs in;
        test::TempDir out;
        // A bad file comes first and two more stand between the good ones, so a run that stopped
        // at its first failure would lose clips.
        const auto r = cli({"cut", in.junk, in.good1, in.missing, in.empty, in.good2, "-s", "1",
                            "-e", "2.5", "-o", out.path().string(), "--jobs", jobs});
        // Status 2 means that some files failed while the command line itself was fine; a refused
        // command line gives 1.
        EXPECT_EQ(r.exit_code, 2) << r.err;
        auto printed = lines(r.out);
        // With several jobs the clips may finish in any order, so the printed paths are sorted
        // before they are compared.
        std::sort(printed.begin(), printed.end());
        EXPECT_EQ(printed, (std::vector<std::string>{out.file("one.wav"), out.file("two.wav")}));
        EXPECT_TRUE(holds(in.good1, out.file("one.wav"), 1.0, 1.5));
        EXPECT_TRUE(holds(in.good2, out.file("two.wav"), 1.0, 1.5));
        for (const std::string& bad : {in.junk, in.missing, in.empty})
            EXPECT_TRUE(contains(r.err, "tonvale-cli: " + bad + ": ")) << r.err;
        EXPECT_TRUE(contains(r.err, "no such file or directory")) << r.err;
        const auto err = lines(r.err);
        ASSERT_FALSE(err.empty());
        // The failed files are listed in command-line order whatever the number of jobs, and the
        // counts add up: 2 cut and 3 failed make 5.
        EXPECT_EQ(err.back(), "tonvale-cli: cut: 5 files: 2 cut, 3 failed (" + in.junk + ", " +
                                  in.missing + ", " + in.empty + ")");
        EXPECT_EQ(test::names_in(out.path()), (std::vector<std::string>{"one.wav", "two.wav"}));
    }
}

TEST(CliBatch, AllGoodExitsZeroAndNamesNeverCollide) {
    Inputs in;
    test::TempDir out;
    // One template for both files: the run gives the second file the next
    // free name instead of letting it replace the first one's clip.
    const auto r = cli({"cut", in.good1, in.good2, "-s", "0.5", "-e", "1", "-o",
                        out.path().string(), "--name", "clip", "-y", "-j", "2"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // In byte order "(" comes before ".", which puts clip(0).wav first.
    EXPECT_EQ(test::names_in(out.path()), (std::vector<std::string>{"clip(0).wav", "clip.wav"}));
    // With two jobs either input may get the plain name, so the test finds out which one did and
    // expects the other in clip(0).wav.
    const bool first_is_one = holds(in.good1, out.file("clip.wav"), 0.5, 0.5);
    EXPECT_TRUE(holds(first_is_one ? in.good2 : in.good1, out.file("clip(0).wav"), 0.5, 0.5));
    // Without this line a clip.wav that held neither input's audio would pass as the second one's.
    EXPECT_TRUE(first_is_one || holds(in.good2, out.file("clip.wav"), 0.5, 0.5));
    EXPECT_TRUE(contains(r.err, "cut: 2 files: 2 cut, 0 failed")) << r.err;
}

TEST(CliBatch, SplitByEachFilesOwnSheet) {
    Inputs in;
    test::TempDir out;
    // Cue times are minutes, seconds and frames, so 00:03:00 is 3 s: track 1 takes the first 3 s
    // and track 2 the last one. The FILE line names neither input, so the sheets can be matched
    // only by their own names, one.cue and two.cue.
    const std::string sheet =
        "FILE \"x.wav\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"A\"\n"
        "    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    TITLE \"B\"\n"
        "    INDEX 01 00:03:00\n";
    test::write_file(in.dir.file("one.cue"), sheet);
    test::write_file(in.dir.file("two.cue"), sheet);
    const fs::path lone = in.dir.path() / "lone.wav";  // good audio, but no sheet
    // The same audio as one.wav, so that the lack of a sheet is the only reason left for this file
    // to fail.
    fs::copy_file(in.good1, lone);
    const auto r = cli({"split", in.good1, lone.string(), in.junk, in.good2, "--cue", "auto", "-o",
                        out.path().string(), "--name", "{stem} {n} {title}", "-j", "3"});
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_EQ(
        test::names_in(out.path()),
        (std::vector<std::string>{"one 01 A.wav", "one 02 B.wav", "two 01 A.wav", "two 02 B.wav"}));
    EXPECT_TRUE(holds(in.good1, out.file("one 01 A.wav"), 0.0, 3.0));
    EXPECT_TRUE(holds(in.good1, out.file("one 02 B.wav"), 3.0, 1.0));
    EXPECT_TRUE(holds(in.good2, out.file("two 01 A.wav"), 0.0, 3.0));
    EXPECT_TRUE(holds(in.good2, out.file("two 02 B.wav"), 3.0, 1.0));
    EXPECT_TRUE(contains(r.err, lone.string() + ": --cue auto: no sheet")) << r.err;
    EXPECT_TRUE(contains(
        r.err, "split: 4 files: 2 split, 2 failed (" + lone.string() + ", " + in.junk + ")"))
        << r.err;
}

TEST(CliBatch, ProbeLinesComeInTheOrderOfTheFiles) {
    Inputs in;
    // Both good files appear twice, since a repeated file must get a line of its own each time.
    const std::vector<std::string> files = {in.good1, in.junk,  in.good2, in.missing,
                                            in.empty, in.good1, in.good2};
    // Runs parallel to `files`, so both must change together. Its four true and three false
    // entries are also the counts in the summary checked below.
    const bool good[] = {true, false, true, false, false, true, true};
    for (const char* jobs : {"1", "3"}) {
        SCOPED_TRACE(std::string("--jobs ") + jobs);
        std::vector<std::string> args = {"probe", "-j", jobs};
        args.insert(args.end(), files.begin(), files.end());
        const auto r = cli(args);
        EXPECT_EQ(r.exit_code, 2);
        const auto got = lines(r.out);
        // An ASSERT, because the loop below indexes `got` by the position in `files`.
        ASSERT_EQ(got.size(), files.size()) << r.out;
        for (std::size_t k = 0; k < files.size(); ++k) {
            // The path is compared unescaped, which holds as long as the temporary folder's name
            // has no character that JSON must escape.
            EXPECT_TRUE(contains(got[k], "{\"path\":\"" + files[k] + "\"")) << got[k];
            EXPECT_TRUE(contains(got[k], good[k] ? "\"accepted\":true" : "\"accepted\":false"))
                << got[k];
        }
        EXPECT_TRUE(contains(r.err, "probe: 7 files: 4 accepted, 3 refused")) << r.err;
    }
    const auto all_good = cli({"probe", in.good1, in.good2});
    EXPECT_EQ(all_good.exit_code, 0) << all_good.err;
}

TEST(CliBatch, WrongBatchOptionsAreRefusedBeforeAnyWork) {
    Inputs in;
    test::TempDir out;
    const std::string o = out.path().string();
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"cut", in.good1, in.good2, "-s", "1", "-e", "2", "-o", o, "--jobs", "0"},
         "--jobs '0': must be at least 1"},
        {{"cut", in.good1, in.good2, "-s", "1", "-e", "2", "-o", o, "-j", "many"}, "--jobs 'many'"},
        {{"probe", "--jobs", "-3", in.good1}, "--jobs"},
        {{"cut", in.good1, in.good2, "-s", "1", "-e", "2", "-o", o + "/clip.wav"},
         "writes several files"},
        {{"split", in.good1, in.good2, "--cue", in.dir.file("one.cue"), "-o", o},
         "give --cue auto"},
    };
    for (const auto& c : cases) {
        const auto r = cli(c.args);
        // Status 1, not 2: the command line is at fault, even though the files given are good. The
        // one.cue named in the last case is never written here, so that refusal cannot depend on
        // reading the sheet.
        EXPECT_EQ(r.exit_code, 1) << c.says << "\n" << r.err;
        EXPECT_TRUE(contains(r.err, c.says)) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    // Checked after all cases, since they share the folder: not one of them may have cut or split
    // a file before refusing.
    EXPECT_TRUE(test::names_in(out.path()).empty());
}

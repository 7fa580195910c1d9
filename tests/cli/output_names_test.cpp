// tonvale-cli's output names and overwrite policies (-o FILE, --name,
// --overwrite, -n, -y), run as a user would: which name the output takes,
// what it holds (its decoded samples, found in the input's), and that a file
// already there is kept byte for byte unless replacing was asked.

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <pty.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/cli/cli_helpers.h"
#include "tests/engine/media_check.h"
#include "tests/support/fixtures.h"

using namespace tonvale;
namespace fs = std::filesystem;
using test::fixture;
using test::run_command;

using tonvale::test::cli;
using tonvale::test::contains;
using tonvale::test::trimmed;

namespace {

// A rising sweep never repeats itself, so a clip's samples sit at exactly one
// place of it. 8 kHz mono PCM: a copy cut is exact at the sample.
std::vector<std::string> sweep_args(double from_hz, const std::string& tags = "") {
    // The phase is 2*pi*(f*t + 300*t^2), so the pitch at time t is f + 600*t Hz. Starting at 200
    // Hz it reaches 2600 Hz after 4 s, and starting at 900 Hz it reaches 3300 Hz. Both stay below
    // the 4000 Hz that 8 kHz sampling can hold; a higher start or a longer file could fold back
    // and break the one-place rule.
    std::vector<std::string> args = {
        "-f",   "lavfi",
        "-i",   "aevalsrc=0.5*sin(2*PI*(" + std::to_string(from_hz) + "+300*t)*t):s=8000:d=4",
        "-ac",  "1",
        "-c:a", "pcm_s16le"};
    if (!tags.empty()) {
        args.push_back("-metadata");
        args.push_back(tags);
    }
    return args;
}

// The clip's first sample in the input's samples, -1 when its samples are
// not the input's (or it is not `seconds` long).
std::int64_t clip_offset(const std::string& input, const std::string& clip, double seconds) {
    const auto in = test::decode_audio(input, true);
    const auto out = test::decode_audio(clip, true);
    // The length must match to the sample: 1.0 s is 8000 samples, and 7999 already gives -1. A
    // file that cannot be decoded gives -1 too, so callers need a single comparison with the
    // offset they expect.
    if (!in.ok || !out.ok || out.samples != static_cast<std::int64_t>(seconds * 8000)) return -1;
    // The search is centred on 16000, the middle of the 32000-sample input, and not on the place
    // the caller hopes for. A clip cut from the wrong second is thus reported with its real
    // offset.
    const auto at = test::locate_clip(in.mono, out.mono, 16000, 16000, 0, out.mono.size());
    // One step of 16-bit PCM is about 3e-5 of full scale, so 1e-4 leaves room for rounding but not
    // for samples that were re-encoded with loss or shifted.
    return at.rms_error < 1e-4 ? at.offset : -1;
}

}  // namespace

// Runs one cut of 1 s to 2 s per row, in a fresh folder prepared with the row's files, then checks
// the printed path, the samples in the clip and the full list of names in the folder.
TEST(CliOutputNames, NamesAndOverwritePoliciesOfACut) {
    // The slash in the title is deliberate: a file name cannot hold it, and the {title} row
    // expects it to come out as an underscore.
    const std::string in = fixture("names-sweep.wav", sweep_args(200, "title=Side A/B"));
    struct Case {
        const char* what;
        std::vector<std::string> existing;  // files there before (holding "old NAME")
        std::vector<std::string> args;      // "@" stands for the output folder
        std::string name;                   // the name the clip takes
        bool replaces = false;              // it replaced the file of that name
    };
    // A taken name gets a number before its extension, counting from 0: with clip.wav and
    // clip(0).wav there, the next clip is clip(1).wav. The extension follows the input's format,
    // so asking for clip.mp3 from a WAV gives clip.wav.
    const Case cases[] = {
        {"folder", {}, {"-o", "@"}, "names-sweep.wav"},
        {"folder, name taken", {"names-sweep.wav"}, {"-o", "@"}, "names-sweep(0).wav"},
        {"file name", {}, {"-o", "@/clip.wav"}, "clip.wav"},
        {"file name taken", {"clip.wav"}, {"-o", "@/clip.wav"}, "clip(0).wav"},
        {"taken, -n", {"clip.wav", "clip(0).wav"}, {"-o", "@/clip.wav", "-n"}, "clip(1).wav"},
        {"taken, --overwrite never",
         {"clip.wav"},
         {"-o", "@/clip.wav", "--overwrite", "never"},
         "clip(0).wav"},
        {"taken, -y", {"clip.wav"}, {"-o", "@/clip.wav", "-y"}, "clip.wav", true},
        {"taken, --overwrite always",
         {"names-sweep.wav"},
         {"-o", "@", "--overwrite", "always"},
         "names-sweep.wav",
         true},
        {"always, name free", {}, {"-o", "@/new.wav", "-y"}, "new.wav"},
        {"template",
         {},
         {"-o", "@", "--name", "{stem} {start}-{end}"},
         "names-sweep 1.000-2.000.wav"},
        {"template with {ext}", {}, {"-o", "@", "--name", "{n}.{title}.{ext}"}, "01.Side A_B.wav"},
        {"template, name taken", {"x.wav"}, {"-o", "@", "--name", "x"}, "x(0).wav"},
        {"template, -y", {"x.wav"}, {"-o", "@", "--name", "x", "-y"}, "x.wav", true},
        {"file name of another format", {}, {"-o", "@/clip.mp3"}, "clip.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        const std::string out = dir.path().string();
        // Writing each file's own name into it lets the check below tell an untouched file from
        // one that was swapped with another.
        for (const std::string& name : c.existing) test::write_file(dir.file(name), "old " + name);
        std::vector<std::string> args = {"cut", in, "-s", "1", "-e", "2"};
        // Just a leading @ is expanded, with the rest of the argument kept: "@/clip.wav" becomes
        // the folder's path followed by "/clip.wav".
        for (const std::string& a : c.args) args.push_back(a[0] == '@' ? out + a.substr(1) : a);
        const auto r = cli(args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(trimmed(r.out), dir.file(c.name));
        // The cut starts at 1 s, which is sample 8000 at 8 kHz.
        EXPECT_EQ(clip_offset(in, dir.file(c.name), 1.0), 8000);
        // Every file that was there is still there, untouched, unless replaced.
        std::vector<std::string> want = c.existing;
        // A replaced name is already in the list of existing files; adding it again would ask for
        // a duplicate.
        if (!c.replaces) want.push_back(c.name);
        // Vectors compare position by position, and the rows are not in sorted order:
        // "clip(0).wav" sorts before "clip.wav" because '(' comes before '.'.
        std::sort(want.begin(), want.end());
        EXPECT_EQ(test::names_in(dir.path()), want);  // no staging folder or temporary left
        for (const std::string& name : c.existing) {
            // The replaced file is left out here because its new content was already matched
            // against the input's samples above.
            if (!(c.replaces && name == c.name)) {
                EXPECT_EQ(test::read_file(dir.file(name)), "old " + name);
            }
        }
    }
}

TEST(CliOutputNames, WrongOutputOptionsWriteNothing) {
    const std::string in = fixture("names-sweep.wav", sweep_args(200, "title=Side A/B"));
    test::TempDir dir;
    const std::string out = dir.path().string();
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    // These rows hold whole command lines, since the subcommand varies too. The second member is a
    // fragment of the message expected on stderr, which shows that the run failed for the intended
    // reason and not for another one.
    const Case cases[] = {
        {{"cut", in, "-s", "1", "-e", "2", "-o", out, "--overwrite", "sometimes"},
         "give never, ask or always"},
        {{"cut", in, "-s", "1", "-e", "2", "-o", out, "--name", "{stem}-{length}"},
         "unknown field {length}"},
        {{"cut", in, "-s", "1", "-e", "2", "-o", out, "--name", "{stem"}, "never closed"},
        {{"cut", in, "-s", "1", "-e", "2", "-o", out + "/a.wav", "--name", "{n}"},
         "give one of them"},
        {{"cut", in, "-s", "1", "-e", "2", "-o", out, "-y", "-n"}, "excludes"},
        // The test's standard input is /dev/null: nobody could answer.
        {{"cut", in, "-s", "1", "-e", "2", "-o", out, "--overwrite", "ask"}, "not a terminal"},
        {{"split", in, "--at", "1,2", "-o", out + "/part.wav"}, "writes several files"},
        {{"split", in, "--at", "1,2", "-o", out, "--name", "{stem}"},
         "gives several parts the name"},
        {{"cut", in, "-s", "1", "-e", "2", "-o", out + "/missing"}, "does not exist"},
        {{"cut", in, "-s", "1", "-e", "2", "-o", out + "/missing/a.wav"}, "does not exist"},
    };
    for (const Case& c : cases) {
        const auto r = cli(c.args);
        EXPECT_NE(r.exit_code, 0) << c.says;
        EXPECT_TRUE(contains(r.err, c.says)) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    // The folder is shared by all the rows and starts empty, so one look at the end catches a file
    // left by any of the runs.
    EXPECT_TRUE(test::names_in(dir.path()).empty());
}

// Two runs replacing the same name at once: each says it wrote it; the name
// then holds one whole clip, of one run or the other, and nothing else is
// left (no numbered name, no temporary file or folder).
TEST(CliOutputNames, TwoRunsReplacingOneNameLeaveOneWholeClip) {
    const std::string a = fixture("names-sweep.wav", sweep_args(200, "title=Side A/B"));
    // Between 1 s and 2 s this sweep runs from 1500 to 2100 Hz, while the other runs from 800 to
    // 1400 Hz. The two clips share no pitch, so neither can be taken for the other.
    const std::string b = fixture("names-sweep-high.wav", sweep_args(900));
    test::TempDir dir;
    const std::string target = dir.file("same.wav");
    test::write_file(target, "old");
    // Which run finishes last is up to the scheduler, so the race is repeated. From the second
    // round on, the file being replaced is the clip of the round before.
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Each thread writes just its own result, and both are read after the joins, so no lock is
        // needed.
        test::CommandResult ra, rb;
        std::thread ta([&] { ra = cli({"cut", a, "-s", "1", "-e", "2", "-o", target, "-y"}); });
        std::thread tb([&] {
            rb = cli({"cut", b, "-s", "1", "-e", "2", "-o", target, "--overwrite", "always"});
        });
        ta.join();
        tb.join();
        EXPECT_EQ(ra.exit_code, 0) << ra.err;
        EXPECT_EQ(rb.exit_code, 0) << rb.err;
        EXPECT_EQ(trimmed(ra.out), target);
        EXPECT_EQ(trimmed(rb.out), target);
        EXPECT_EQ(test::names_in(dir.path()), std::vector<std::string>{"same.wav"});
        // A clip mixed from both runs, or cut short, fails the length or error check for both
        // inputs. Then both flags are false and the comparison below fails.
        const bool from_a = clip_offset(a, target, 1.0) == 8000;
        const bool from_b = clip_offset(b, target, 1.0) == 8000;
        EXPECT_TRUE(from_a != from_b) << "the clip is of neither run, or of both";
    }
}

TEST(CliOutputNames, SplitPartsTakeTheTemplateAndThePolicy) {
    const std::string in = fixture("names-sweep.wav", sweep_args(200, "title=Side A/B"));
    test::TempDir dir;
    const std::string out = dir.path().string();
    // The second part's name is taken beforehand, so the plan has to number it and the real run
    // with -y has to replace it.
    test::write_file(dir.file("names-sweep 02 of 3.wav"), "old");
    const std::vector<std::string> split = {"split", in,  "--at",   "1,3",
                                            "-o",    out, "--name", "{stem} {n} of 3"};
    // -n stays --dry-run in split: it prints the plan and writes nothing.
    auto args = split;
    args.push_back("-n");
    const auto plan = cli(args);
    ASSERT_EQ(plan.exit_code, 0) << plan.err;
    // The plan applies the same naming policy as a real run: without -y the taken name is listed
    // with (0).
    EXPECT_TRUE(
        contains(plan.out, "\"file\":" + std::string("\"") + out + "/names-sweep 02 of 3(0).wav\""))
        << plan.out;
    EXPECT_EQ(test::names_in(dir.path()), std::vector<std::string>{"names-sweep 02 of 3.wav"});

    // Starting again from the base arguments drops the -n, which would otherwise keep this run
    // from writing.
    args = split;
    args.push_back("-y");
    const auto r = cli(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, out + "/names-sweep 01 of 3.wav\n" + out + "/names-sweep 02 of 3.wav\n" + out +
                         "/names-sweep 03 of 3.wav\n");
    EXPECT_EQ(test::names_in(dir.path()),
              (std::vector<std::string>{"names-sweep 01 of 3.wav", "names-sweep 02 of 3.wav",
                                        "names-sweep 03 of 3.wav"}));
    // Points at 1 s and 3 s divide the 4 s input into parts of 1, 2 and 1 s, starting at samples
    // 0, 1 * 8000 and 3 * 8000.
    const double lengths[] = {1.0, 2.0, 1.0};
    const std::int64_t starts[] = {0, 8000, 24000};
    for (int k = 0; k < 3; ++k) {
        const std::string part = dir.file("names-sweep 0" + std::to_string(k + 1) + " of 3.wav");
        const auto in_audio = test::decode_audio(in, true);
        const auto got = test::decode_audio(part, true);
        ASSERT_EQ(got.samples, static_cast<std::int64_t>(lengths[k] * 8000)) << part;
        const auto at =
            test::locate_clip(in_audio.mono, got.mono, starts[k], 4000, 0, got.mono.size());
        EXPECT_EQ(at.offset, starts[k]) << part;
        EXPECT_LT(at.rms_error, 1e-4) << part;
    }
}

namespace {

// Runs tonvale-cli with a terminal on its standard input, the answer typed
// ahead; stdout and stderr go to files in `dir`.
test::CommandResult cli_on_terminal(const std::vector<std::string>& args, const std::string& typed,
                                    const test::TempDir& dir) {
    test::CommandResult r;
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return r;
    // Both files lie in the folder whose names the caller checks afterwards, so they are removed
    // again before returning.
    const std::string out_path = dir.file(".stdout"), err_path = dir.file(".stderr");
    std::vector<std::string> all = {test::built_program("tonvale-cli")};
    all.insert(all.end(), args.begin(), args.end());
    // The pointers refer to the strings owned by `all`, which must not change from here on. The
    // list is built before the fork so that the child has little left to do but make system calls,
    // and execv needs the closing null.
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(slave, 0);
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(err, 2);
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and buffered output the
        // child inherited from the test program.
        _exit(127);
    }
    close(slave);
    // The terminal holds the typed line until the program reads it, so there is no need to wait
    // for the question. A failed write is recorded without returning, and the child is still
    // waited for.
    if (write(master, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size()))
        ADD_FAILURE() << "cannot type the answer";
    int status = 0;
    // A signal can interrupt the wait before the child has ended; only that case is tried again.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    close(master);
    // A child ended by a signal has no exit code and is reported as -1, which matches none of the
    // expected codes.
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = test::read_file(out_path);
    r.err = test::read_file(err_path);
    fs::remove(out_path);
    fs::remove(err_path);
    return r;
}

}  // namespace

TEST(CliOutputNames, AskReplacesOnlyWhenTheAnswerIsYes) {
    const std::string in = fixture("names-sweep.wav", sweep_args(200, "title=Side A/B"));
    // The bare newline stands for a user who just presses Enter: it must count as no, as the
    // capital N in the question promises.
    const struct {
        const char* typed;
        bool replaced;
    } cases[] = {{"y\n", true}, {"yes\n", true}, {"n\n", false}, {"\n", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        test::TempDir dir;
        test::write_file(dir.file("clip.wav"), "old");
        const auto r = cli_on_terminal(
            {"cut", in, "-s", "1", "-e", "2", "-o", dir.file("clip.wav"), "--overwrite", "ask"},
            c.typed, dir);
        EXPECT_TRUE(contains(r.err, dir.file("clip.wav") + " exists. Replace it? [y/N]")) << r.err;
        // One name is expected for either answer. A refusal keeps the old file and does not fall
        // back to a numbered name, unlike --overwrite never.
        EXPECT_EQ(test::names_in(dir.path()), std::vector<std::string>{"clip.wav"});
        if (c.replaced) {
            EXPECT_EQ(r.exit_code, 0) << r.err;
            EXPECT_EQ(trimmed(r.out), dir.file("clip.wav"));
            EXPECT_EQ(clip_offset(in, dir.file("clip.wav"), 1.0), 8000);
        } else {
            EXPECT_EQ(r.exit_code, 2) << r.err;
            EXPECT_TRUE(contains(r.err, "was kept; nothing written")) << r.err;
            EXPECT_EQ(test::read_file(dir.file("clip.wav")), "old");
        }
    }
}

// Replacing never reaches an input: a name that is the input is refused,
// and the file stays as it was.
TEST(CliOutputNames, AnInputIsNeverReplaced) {
    test::TempDir dir;
    const std::string in = dir.file("part01.wav");
    // Works on a copy, so a run that did overwrite its input could not spoil the fixture the other
    // tests use.
    fs::copy_file(fixture("names-sweep.wav", sweep_args(200, "title=Side A/B")), in);
    const std::string before = test::read_file(in);
    // The three rows reach the input's name by different ways: given outright, taken by default
    // from the input's own name in its folder, and built by a template, where {n} is 01 for the
    // first part.
    const std::vector<std::string> cases[] = {
        {"cut", in, "-s", "1", "-e", "2", "-o", in, "-y"},
        {"cut", in, "-s", "1", "-e", "2", "-o", dir.path().string(), "--overwrite", "always"},
        {"split", in, "--at", "1", "-o", dir.path().string(), "--name", "part{n}", "-y"},
    };
    for (const auto& args : cases) {
        const auto r = cli(args);
        EXPECT_EQ(r.exit_code, 2) << args[0];
        EXPECT_TRUE(contains(r.err, "never replaced")) << r.err;
        EXPECT_EQ(test::read_file(in), before);
        // For the split this also shows that the refusal comes before any part is left behind:
        // part02.wav would have been free, yet it is not there.
        EXPECT_EQ(test::names_in(dir.path()), std::vector<std::string>{"part01.wav"});
    }
}

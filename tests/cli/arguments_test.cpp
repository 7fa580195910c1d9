// tonvale-cli's command line, run as a user would: every refusal exits 1,
// names the option and the text, and writes nothing; the forms users write
// for FFmpeg and sox are taken.

#include <filesystem>

#include <gtest/gtest.h>

#include "tests/cli/cli_helpers.h"
#include "tests/engine/media_check.h"
#include "tests/support/fixtures.h"

using namespace tonvale;
using test::fixture;
using test::tone_args;

using tonvale::test::cli;
using tonvale::test::trimmed;

namespace {

// Puts `more` after the input and --out, so cut(in, out, {"--end", "2"}) runs as cut IN --out OUT
// --end 2. A case that has to leave out --out, or that runs another command, spells its whole list
// instead.
std::vector<std::string> cut(const std::string& in, const std::string& out,
                             std::vector<std::string> more) {
    std::vector<std::string> args{"cut", in, "--out", out};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

}  // namespace

TEST(CliArguments, RefusalsExitWithOneNamingTheOptionAndTheText) {
    test::TempDir dir;
    // The cases count on the tone's four seconds: starts of 5 and 4.5 must lie past its end, while
    // times from 1 to 3 lie inside it, so that those cases are refused for the reason they name
    // and not for a start beyond the audio.
    const std::string in = fixture("cli-args-4s.mp3", tone_args(440, 4, 44100, 2));
    const std::string out = dir.path().string();
    struct Case {
        std::vector<std::string> args;
        // Each piece is looked for on its own, anywhere and in any order, so the wording between
        // the pieces may change without breaking a case.
        std::vector<std::string> said;  // each must appear on stderr
    };
    // Options are expected by their long names even where a case gives the short one. A number
    // that could be read is expected in plain units: 320k comes back as '320000' and 8k as 8000
    // Hz. Text that is no number, such as '1e5' or 'x', is expected as typed.
    const Case cases[] = {
        // Times that were once read as something else.
        {cut(in, out, {"--start", "abc", "--end", "2"}), {"--start", "'abc'", "not a time"}},
        {cut(in, out, {"--start", "", "--end", "2"}), {"--start", "''"}},
        {cut(in, out, {"--start", "0x10", "--end", "2"}), {"--start", "'0x10'"}},
        {cut(in, out, {"--start", "-00:00:01", "--end", "2"}), {"--start", "negative"}},
        {cut(in, out, {"--start", "00:00:02 junk", "--end", "3"}), {"'00:00:02 junk'"}},
        {cut(in, out, {"--start", "1", "--end", "1.0005"}), {"--end", "'1.0005'", "millisecond"}},
        {cut(in, out, {"--start", "2", "--end", "1"}), {"--end '1'", "after --start '2'"}},
        {cut(in, out, {"--start", "1", "--end", "00:00:01.000"}), {"--end", "after --start"}},
        {cut(in, out, {"--start", "5", "--end", "6"}), {"--start '5'", "end of", in}},
        // The option parser's own refusals.
        {cut(in, out, {"--start", "1", "--start", "2", "--end", "3"}), {"--start"}},
        {cut(in, out, {"--start", "1", "--end", "2", "--bogus"}), {"--bogus"}},
        {cut(in, out, {"--end", "2"}), {"--start"}},
        {{"cut", in, "--start", "1", "--end", "2"}, {"--out"}},
        {cut(in, out, {"-s", "1", "-e", "2", "--channels", "1"}), {"--channels"}},
        {{"cutt", in}, {"cutt"}},
        {{}, {"tonvale-cli"}},
        {{"probe"}, {"FILE"}},
        {{"probe", "-q", in}, {"-q"}},
        {{"merge", in, "--out", out}, {"FILE"}},
        // Encoder settings that do nothing without --reencode.
        {cut(in, out, {"-s", "1", "-e", "2", "--bitrate", "128k"}), {"--bitrate", "--reencode"}},
        {cut(in, out, {"-s", "1", "-e", "2", "-r", "22050"}), {"--sample-rate", "--reencode"}},
        // Numbers, and values the MP3 encoder would quietly change.
        {cut(in, out, {"-s", "1", "-e", "2", "--reencode", "-b", "x"}), {"--bitrate", "'x'"}},
        {cut(in, out, {"-s", "1", "-e", "2", "--reencode", "-b", "0"}), {"--bitrate", "'0'"}},
        {cut(in, out, {"-s", "1", "-e", "2", "--reencode", "-b", "1e5"}), {"--bitrate", "'1e5'"}},
        {cut(in, out, {"-s", "1", "-e", "2", "--reencode", "-r", "44.1"}),
         {"--sample-rate", "'44.1'", "whole"}},
        {cut(in, out, {"-s", "1", "-e", "2", "--reencode", "-b", "1"}), {"--bitrate '1'", "320k"}},
        {cut(in, out, {"-s", "1", "-e", "2", "--reencode", "-b", "8000"}),
         {"--bitrate '8000'", "would write 32000", "32k, 40k", "256k, 320k"}},
        {cut(in, out, {"-s", "1", "-e", "2", "--reencode", "-b", "640000"}),
         {"--bitrate '640000'", "320k"}},
        {cut(in, out, {"-s", "1", "-e", "2", "--reencode", "-b", "128500"}),
         {"--bitrate '128500'", "128k"}},
        {cut(in, out, {"-s", "1", "-e", "2", "--reencode", "-r", "96000"}),
         {"--sample-rate '96000'", "8000", "44100, 48000"}},
        {{"merge", in, in, "--out", out, "--channels", "3"}, {"--channels '3'", "1, 2"}},
        {{"merge", in, in, "--out", out, "-r", "8k", "-b", "320k"},
         {"--bitrate '320000'", "8000 Hz", "8k, 16k", "64k"}},
        // Output formats: names and settings from the format table.
        {{"merge", in, in, "--out", out, "--format", "ogg"},
         {"--format 'ogg'", "copy, mp3, m4a, opus, flac, wav"}},
        {{"merge", in, in, "--out", out, "-f", ""}, {"--format", "no output format"}},
        {{"merge", in, in, "--out", out, "-f", "opus", "-r", "44100"},
         {"--sample-rate '44100'", "Opus", "48000"}},
        {{"merge", in, in, "--out", out, "-f", "flac", "-b", "128k"},
         {"--bitrate '128000'", "lossless"}},
        {{"merge", in, in, "--out", out, "-f", "m4a", "-b", "600k"},
         {"--bitrate '600000'", "16000 to 512000"}},
        {{"merge", in, in, "--out", out, "-f", "wav", "-c", "9"}, {"--channels '9'", "WAV"}},
        {{"merge", in, in, "--out", out, "-f", "copy", "-r", "48000"},
         {"--sample-rate '48000'", "copy"}},
        {cut(in, out, {"-s", "1", "-e", "2", "--format", "flac"}), {"--format", "--reencode"}},
        {cut(in, out, {"-s", "1", "-e", "2", "--reencode", "--format", "copy"}),
         {"--format 'copy'", "mp3, m4a"}},
        {cut(in, out, {"-s", "1", "-e", "2", "--reencode", "-f", "opus", "-b", "1000"}),
         {"--bitrate '1000'", "6000 to 510000"}},
        {{"play", in, "--start", "2", "--end", "1"}, {"--end '1'"}},
        {{"play", in, "--end", "soon"}, {"--end", "'soon'"}},
        {{"play", in, "--start", "4.5"}, {"--start '4.5'", "end of", in}},
    };
    // The checks inside this loop are EXPECTs, so one failing case does not keep the later ones
    // from running.
    for (const auto& c : cases) {
        std::string line;
        // The brackets keep empty and spaced values visible in a failure message: an empty start
        // shows as [--start] [].
        for (const auto& a : c.args) line += " [" + a + "]";
        const auto r = cli(c.args);
        // Status 1 stands for a command line that was refused. It differs from the 2 that probe
        // gives below for a file it cannot read, so a case that got as far as failing on its file
        // would not pass.
        EXPECT_EQ(r.exit_code, 1) << line << "\nstderr: " << r.err;
        for (const auto& s : c.said)
            EXPECT_NE(r.err.find(s), std::string::npos)
                << line << "\nwanted: " << s << "\nstderr: " << r.err;
        // Results go to stdout, so anything printed there would look like an output path to a
        // caller reading it.
        EXPECT_TRUE(r.out.empty()) << line << "\nstdout: " << r.out;
    }
    // All cases share this folder and it is looked at once, after the last of them. A file left
    // here shows that some case wrote output, but not which one.
    EXPECT_TRUE(test::names_in(dir.path()).empty());
}

TEST(CliArguments, TakesTheFormsUsersWrite) {
    test::TempDir dir;
    const std::string in = fixture("cli-args-4s.mp3", tone_args(440, 4, 44100, 2));
    const std::string out = dir.path().string();

    // --opt=value and times as FFmpeg reads them: 0:01 is one second.
    auto r = cli({"cut", in, "--start=0:01", "--end=0:02.5", "--out=" + out, "--reencode"});
    // An ASSERT, because the lines below open the path printed on stdout, and a failed run prints
    // none. Were 0:01 read as one minute, the start would lie past the four-second tone and the
    // run would end here.
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto audio = test::decode_audio(trimmed(r.out));
    ASSERT_TRUE(audio.ok);
    // From 0:01 to 0:02.5 is 1.5 s. The clip is encoded anew, so its length is compared with a
    // margin of 0.06 s and not to the sample.
    EXPECT_NEAR(double(audio.samples) / audio.sample_rate, 1.5, 0.06);

    // Short options, "200ms", and numbers with k.
    r = cli({"cut", in, "-s", "200ms", "-e", "1.7", "-o", out, "--reencode", "-b", "96k", "-r",
             "22.05k"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string clip = trimmed(r.out);
    audio = test::decode_audio(clip);
    ASSERT_TRUE(audio.ok);
    // The k multiplies by 1000 and may follow a fraction: 22.05k is 22050.
    EXPECT_EQ(audio.sample_rate, 22050);
    // From 200ms to 1.7 is again 1.5 s. The samples are divided by the clip's own rate, since the
    // resampled clip has half as many per second as the input.
    EXPECT_NEAR(double(audio.samples) / audio.sample_rate, 1.5, 0.06);
    // ffprobe gives the rate as text in bits per second, so 96k must read exactly "96000".
    EXPECT_EQ(test::ffprobe(clip)["bit_rate"], "96000");

    // An end past the end of the file is taken, and said unless -q.
    r = cli({"cut", in, "-s", "3", "-e", "10", "-o", out});
    // An end that is too late is only a notice, unlike a start past the end, which the first test
    // expects to be refused with 1.
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("--end '10' lies past the end of " + in), std::string::npos) << r.err;
    EXPECT_TRUE(std::filesystem::exists(trimmed(r.out)));
    // The same cut with -q: the clip must still be made and its path printed, while stderr stays
    // empty.
    r = cli({"cut", in, "-s", "3", "-e", "10", "-o", out, "-q"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    EXPECT_TRUE(std::filesystem::exists(trimmed(r.out)));

    // -q on a terminal: no running percentage either, only the result.
    const std::string command = "'" + test::built_program("tonvale-cli") + "' cut -q '" + in +
                                "' -s 1 -e 3 -o '" + out + "'";
    // script runs the command on a pseudo-terminal, where progress would be shown. Its -e passes
    // on the command's exit status and its -q drops script's own messages. The command after -c
    // goes through a shell, hence the single quotes around the paths; a path holding such a quote
    // would break it.
    r = test::run_command({"script", "-qefc", command, "/dev/null"}, 60);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    // On the pseudo-terminal stdout and stderr arrive as one stream, so r.out holds both and this
    // search covers whichever of them the percentage would use.
    EXPECT_EQ(r.out.find('%'), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(out), std::string::npos) << r.out;

    // After "--" a name that looks like an option is a file.
    r = cli({"probe", "--", "--help"});
    // No file has that name, so probe refuses it with 2. Had --help been taken as the option, the
    // status would be 0.
    EXPECT_EQ(r.exit_code, 2) << r.err;
    // Even a file that cannot be read gets its JSON line on stdout.
    EXPECT_NE(r.out.find("\"path\":\"--help\""), std::string::npos) << r.out;
}

TEST(CliArguments, HelpForEveryCommandAndVersion) {
    const struct {
        const char* command;
        // These are matched as literal text, with the placeholder: renaming TIME in the help means
        // changing it here too. An argument absent from a list is not noticed, so a new option has
        // to be added by hand.
        std::vector<std::string> names;  // every argument the command takes
    } commands[] = {
        {"cut",
         {"FILE", "-s,--start TIME", "-e,--end TIME", "-o,--out DIR", "--reencode",
          "-f,--format FORMAT", "-b,--bitrate BPS", "-r,--sample-rate HZ", "-q,--quiet",
          "-h,--help"}},
        {"merge",
         {"FILE ...", "-o,--out DIR", "-f,--format FORMAT", "-b,--bitrate BPS",
          "-r,--sample-rate HZ", "-c,--channels N", "-q,--quiet", "-h,--help"}},
        {"play", {"FILE", "-s,--start TIME", "-e,--end TIME", "-q,--quiet", "-h,--help"}},
        {"probe", {"FILE ...", "path_hex", "-h,--help"}},
        {"split",
         {"FILE", "-a,--at", "--every TIME", "--cue SHEET", "--cue-file NAME",
          "--cue-encoding NAME", "--silence", "--threshold DBFS", "--min-silence TIME",
          "-o,--out DIR", "--reencode", "-b,--bitrate BPS", "-r,--sample-rate HZ", "-n,--dry-run",
          "-q,--quiet", "-h,--help"}},
    };
    // The general help is fetched once; the loop then looks for each command's name in it.
    const auto top = cli({"--help"});
    EXPECT_EQ(top.exit_code, 0);
    for (const auto& c : commands) {
        EXPECT_NE(top.out.find(c.command), std::string::npos) << top.out;
        for (const char* flag : {"--help", "-h"}) {
            const auto r = cli({c.command, flag});
            EXPECT_EQ(r.exit_code, 0) << c.command << " " << flag << ": " << r.err;
            EXPECT_NE(r.out.find(std::string("Usage: tonvale-cli ") + c.command), std::string::npos)
                << r.out;
            for (const auto& name : c.names)
                EXPECT_NE(r.out.find(name), std::string::npos) << c.command << ": " << name;
            // Help that was asked for belongs on stdout alone, so that it can be piped into a
            // pager.
            EXPECT_TRUE(r.err.empty()) << r.err;
        }
    }
    for (const char* flag : {"--version", "-V"}) {
        const auto v = cli({flag});
        EXPECT_EQ(v.exit_code, 0) << v.err;
        // rfind with position 0 can only match at the very start, so this tests that the output
        // begins with the program's name and major version.
        EXPECT_EQ(v.out.rfind("tonvale-cli 1.", 0), 0u) << v.out;
        // The library checks pin major versions only, and two of them belong together: libavcodec
        // 59 is the one that comes with FFmpeg 5. Moving to another major version means changing
        // both lines.
        EXPECT_NE(v.out.find("FFmpeg 5."), std::string::npos) << v.out;
        EXPECT_NE(v.out.find("libavcodec 59."), std::string::npos) << v.out;
        EXPECT_NE(v.out.find("SDL 2."), std::string::npos) << v.out;
    }
}

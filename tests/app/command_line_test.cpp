// `tonvale FILE...`: named files load as a drop would (one into the cut mode,
// several into the merge list), and the program's own options.
#include <QDir>

#include "app/command_line_files.h"
#include "controls/mode_tab_bar.h"
#include "tests/app/window_fixture.h"

namespace tonvale::test {
namespace {

using CommandLineFilesTest = WindowTest;

TEST_F(CommandLineFilesTest, OneFileLoadsInTheCutModeSeveralFillTheMergeList) {
    // Installed before the window opens, since its start-up reads the settings.
    install_shipped_settings();
    const QString a = QString::fromStdString(tone_file(1.0));
    const QString b = QString::fromStdString(tone_file(2.0));

    MainWindow& w = open_window();
    // One window takes all three calls, so each has to leave the mode set by the call before it.
    open_command_line_files(w, {a});
    EXPECT_TRUE(w.cut_mode());
    EXPECT_EQ(w.current_file(), a);
    EXPECT_EQ(w.merge_row_count(), 0);

    open_command_line_files(w, {a, b});
    EXPECT_FALSE(w.cut_mode());
    // Stops here on a wrong count, because the next lines read rows 0 and 1.
    ASSERT_EQ(w.merge_row_count(), 2);
    // Column 1 shows the length, which tells the two files apart and proves that the rows keep the
    // order of the command line.
    EXPECT_TRUE(w.merge_row_text(0, 1).contains(QStringLiteral("1000ms")));
    EXPECT_TRUE(w.merge_row_text(1, 1).contains(QStringLiteral("2000ms")));

    // Back to one file: the cut mode again.
    open_command_line_files(w, {b});
    EXPECT_TRUE(w.cut_mode());
    EXPECT_EQ(w.current_file(), b);
    EXPECT_TRUE(services_.messages.empty());
}

TEST_F(CommandLineFilesTest, AMissingFileIsRefusedByName) {
    install_shipped_settings();
    MainWindow& w = open_window();
    // This is a path inside the test's folder at which no file is created.
    const QString missing = QString::fromStdString(folder_.file("no such file.mp3"));
    open_command_line_files(w, {missing});
    // One message for the one bad name; the check also guards the index below.
    ASSERT_EQ(services_.messages.size(), 1);
    EXPECT_TRUE(services_.messages[0].text.contains(QStringLiteral("no such file.mp3")));
    EXPECT_TRUE(w.current_file().isEmpty());
}

// Works on names alone, so the files need not exist: a relative name is joined to the current
// folder, the empty one is dropped and "/x/.." is folded away.
TEST(CommandLineFiles, NamesAreMadeAbsolute) {
    const QString here = QDir::currentPath();
    EXPECT_EQ(
        command_line_files({QStringLiteral("a.mp3"), QString(), QStringLiteral("/x/../y.wav")}),
        QStringList({here + QStringLiteral("/a.mp3"), QStringLiteral("/y.wav")}));
}

// The real program: its options, and a junk one refused before any window.
TEST(CommandLineOptions, HelpVersionAndJunk) {
    const std::string program = built_program("tonvale");
    // Lets the program run on a machine without a display or a sound device.
    const std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "SDL_AUDIODRIVER=dummy"};

    const CommandResult version = run_command({program, "--version"}, 60, env);
    EXPECT_EQ(version.exit_code, 0) << version.err;
    // rfind with position 0 can match at the very start and nowhere else, so this is a prefix
    // test.
    EXPECT_EQ(version.out.rfind("tonvale ", 0), 0u) << version.out;

    const CommandResult help = run_command({program, "--help"}, 60, env);
    EXPECT_EQ(help.exit_code, 0) << help.err;
    EXPECT_NE(help.out.find("FILE"), std::string::npos) << help.out;

    // An unknown option must end with code 2 and be named on the error stream, not on standard
    // output.
    const CommandResult junk = run_command({program, "--frobnicate"}, 60, env);
    EXPECT_EQ(junk.exit_code, 2);
    EXPECT_NE(junk.err.find("frobnicate"), std::string::npos) << junk.err;
}

}  // namespace
}  // namespace tonvale::test

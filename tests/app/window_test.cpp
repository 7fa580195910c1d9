// The main window driven headless: test services answer its dialogs and
// record its message boxes; SDL plays to its dummy driver.

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <sys/mount.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QShortcut>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeWidget>
#include <SDL.h>

#include "app/app_settings.h"
#include "app/application.h"
#include "app/command_line_files.h"
#include "controls/bitmap_slider.h"
#include "controls/check_list.h"
#include "controls/mode_tab_bar.h"
#include "controls/time_edit.h"
#include "dialogs/split_dialog.h"
#include "engine/job/conversion_job.h"
#include "engine/time/time_code.h"
#include "i18n/profile.h"
#include "tests/app/window_fixture.h"

namespace tonvale::test {
namespace {

using PlaybackState = tonvale::PlaybackController::State;

using W = MainWindow;

// Expected times go through the engine's own formatter, so the tests compare milliseconds and do
// not fix how a time is written.
QString tc(int ms) { return QString::fromStdString(format_time_code(ms)); }

QString row_text(W& w, int row, int column) { return w.merge_row_text(row, column); }

// ---- start-up and languages ----

// Whatever is wrong with setting.ini or the language file, the window opens
// with every text (English where the file gives none) and the documented
// defaults.
TEST_F(WindowTest, MissingOrJunkSettingsAndLanguageFilesStillGiveEveryText) {
    namespace fs = std::filesystem;
    std::string junk(8192, '\0');
    // Gives the same bytes on each run: 0, 131, 11 and so on, repeating after 251 bytes. Zero
    // bytes, line ends and values above 127 are all among them.
    for (std::size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<char>((i * 131) % 251);
    const fs::path english = folder_.path() / "languages" / "english.ini";
    // Read before a case damages the file; the loop writes this text back ahead of each case.
    const std::string shipped_english = read_file(english.string());
    struct Case {
        const char* name;
        std::function<void()> setup;
    };
    const Case cases[] = {
        {"no setting.ini", [] {}},
        {"junk setting.ini", [&] { write_settings(junk); }},
        {"setting.ini a folder", [&] { fs::create_directory(folder_.file("setting.ini")); }},
        {"setting.ini too big",
         [&] {
             // The valid line comes first and the filler alone is as long as the limit, so the
             // file is 27 bytes too big. A reader that merely stopped at the limit would still
             // find german.ini and fail the check for language 0.
             write_settings("[LANGUAGE]\nfile=german.ini\n" +
                            std::string(kMaxProfileFileBytes, ';'));
         }},
        {"language file missing",
         [&] {
             install_shipped_settings();
             fs::remove(english);
         }},
        {"language file junk",
         [&] {
             install_shipped_settings();
             write_file(english.string(), junk);
         }},
        {"language file a folder",
         [&] {
             install_shipped_settings();
             fs::remove(english);
             fs::create_directory(english);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before may have left a folder under either name. remove_all takes files and
        // folders alike and accepts a missing path, so the rewrite below finds the name free. Only
        // then does the case do its own damage.
        fs::remove_all(folder_.file("setting.ini"));
        fs::remove_all(english);
        write_file(english.string(), shipped_english);
        c.setup();
        W& w = open_window();
        auto* languages = static_cast<QComboBox*>(w.control(W::kLanguageCombo));
        // Holds for the oversized file too, although its first lines name german.ini.
        EXPECT_EQ(languages->currentIndex(), 0);
        ASSERT_EQ(languages->count(), 11);
        EXPECT_EQ(languages->itemText(0), QStringLiteral("English"));
        EXPECT_EQ(languages->itemText(2), QStringLiteral("Deutsch"));
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Tonvale 1.0.0"));
        EXPECT_EQ(w.output_folder_text(),
                  QStandardPaths::writableLocation(QStandardPaths::MusicLocation));
        // The texts are written out here because shipped_text would read the same english.ini that
        // some of the cases have damaged or removed.
        EXPECT_EQ(w.control_text(W::kStartLabel), QStringLiteral("Start time:"));
        EXPECT_EQ(w.mode_tab()->tabText(0), QStringLiteral("Cut audio"));
        EXPECT_EQ(w.file_list()->headerItem()->text(1), QStringLiteral("Source file"));
        EXPECT_EQ(w.mode_tab()->currentIndex(), 0);
        EXPECT_FALSE(w.control(W::kFileList)->isVisible());
        EXPECT_TRUE(w.control(W::kConvert)->isVisible());
        EXPECT_EQ(w.tooltip_text(W::kPlay), QStringLiteral("Play"));
        // open_window builds the new window before the pointer lets go of the old one. Without
        // this reset the old window would live on while its files are replaced, and two windows
        // would exist for a moment.
        window_.reset();
    }
}

TEST_F(WindowTest, StartsWithShippedSettingsInEnglishAndTheMusicFolder) {
    install_shipped_settings();
    W& w = open_window();
    auto* languages = static_cast<QComboBox*>(w.control(W::kLanguageCombo));
    EXPECT_EQ(languages->currentIndex(), 0);
    EXPECT_EQ(languages->count(), 11);
    // Two empty texts would also compare equal, so this makes sure that the comparison below has
    // something to compare.
    EXPECT_FALSE(shipped_text("english.ini", "JIEMIAN", "ksjq").isEmpty());
    EXPECT_EQ(w.control_text(W::kStartLabel), shipped_text("english.ini", "JIEMIAN", "ksjq"));
    EXPECT_EQ(w.control_text(W::kOutputLabel), shipped_text("english.ini", "JIEMIAN", "output"));
    EXPECT_EQ(w.mode_tab()->tabText(1), shipped_text("english.ini", "JIEMIAN", "mp3hb"));
    EXPECT_EQ(w.windowTitle(), shipped_text("english.ini", "APPLICATION", "name") + " " +
                                   shipped_text("english.ini", "APPLICATION", "version"));
    EXPECT_EQ(w.output_folder_text(),
              QStandardPaths::writableLocation(QStandardPaths::MusicLocation));
    EXPECT_EQ(w.tooltip_text(W::kPlay), shipped_text("english.ini", "HINT", "bf"));
}

TEST_F(WindowTest, LanguageFileComparedExactly) {
    install_shipped_settings();
    // Differs from the shipped file's name in the case of one letter only. That is enough for no
    // language to match, and a combo box with nothing chosen has index -1.
    write_profile_string(folder_.file("setting.ini"), "LANGUAGE", "file", "English.ini");
    W& w = open_window();
    EXPECT_EQ(static_cast<QComboBox*>(w.control(W::kLanguageCombo))->currentIndex(), -1);
}

TEST_F(WindowTest, SwitchingToGermanRenamesEverythingAndIsSaved) {
    install_shipped_settings();
    W& w = open_window();
    w.switch_language(2);
    EXPECT_EQ(settings_value("LANGUAGE", "file"), "german.ini");
    const auto de = [&](const char* s, const char* k) { return shipped_text("german.ini", s, k); };
    // If both languages had the same text here, the checks below could not tell a switch from no
    // switch.
    ASSERT_NE(de("JIEMIAN", "ksjq"), shipped_text("english.ini", "JIEMIAN", "ksjq"));
    EXPECT_EQ(w.control_text(W::kStartLabel), de("JIEMIAN", "ksjq"));
    EXPECT_EQ(w.control_text(W::kEndLabel), de("JIEMIAN", "jsjq"));
    EXPECT_EQ(w.control_text(W::kLengthLabel), de("JIEMIAN", "jqsj"));
    EXPECT_EQ(w.control_text(W::kOutputLabel), de("JIEMIAN", "output"));
    EXPECT_EQ(w.control_text(W::kHint), de("JIEMIAN", "nykyzjsr"));
    EXPECT_EQ(w.control_text(W::kLanguageLabel), de("JIEMIAN", "yy"));
    EXPECT_EQ(w.mode_tab()->tabText(0), de("JIEMIAN", "mp3jq"));
    EXPECT_EQ(w.mode_tab()->tabText(1), de("JIEMIAN", "mp3hb"));
    // Keys of the headers for columns 1 to 5, so column c uses entry c - 1. Column 6 is checked
    // apart: its header stays "Duration" in German as well.
    const char* headers[] = {"ywj", "kssj", "jssj", "scgs", "zt"};
    for (int c = 1; c <= 5; ++c)
        EXPECT_EQ(w.file_list()->headerItem()->text(c), de("JIEMIAN", headers[c - 1])) << c;
    EXPECT_EQ(w.file_list()->headerItem()->text(6), QStringLiteral("Duration"));
    EXPECT_EQ(w.windowTitle(), de("APPLICATION", "name") + " " + de("APPLICATION", "version"));
    EXPECT_EQ(w.tooltip_text(W::kStop), de("HINT", "bftz"));
}

// ---- the merge list ----

TEST_F(WindowTest, MergeAddAppendsNumberedTickedRowsAndNamesEveryRefusal) {
    install_shipped_settings();
    W& w = open_window();
    w.mode_tab()->setCurrentIndex(1);
    // Three different lengths, so that the end time and duration columns show which file a row
    // came from.
    const std::string a = tone_file(1.0), b = tone_file(1.5), c = tone_file(2.0);
    add({QString::fromStdString(a), QString::fromStdString(b)});
    ASSERT_EQ(w.merge_row_count(), 2);
    // Files already in the list are taken again. The new rows follow the two old ones, so row r
    // holds files[r - 2] and its shown number goes on from 3.
    add({QString::fromStdString(a), QString::fromStdString(b), QString::fromStdString(c)});
    ASSERT_EQ(w.merge_row_count(), 5);
    const QString ready = shipped_text("english.ini", "JIEMIAN", "zb");
    const std::string files[] = {a, b, c};
    for (int r = 2; r < 5; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(row_text(w, r, 0), QString::number(r + 1));
        EXPECT_EQ(row_text(w, r, 1), QString::fromStdString(files[r - 2]));
        EXPECT_TRUE(w.merge_row_checked(r));
        EXPECT_EQ(row_text(w, r, 5), ready);
        EXPECT_EQ(row_text(w, r, 2), tc(0));
        EXPECT_EQ(row_text(w, r, 3), tc(probed_ms(files[r - 2])));
        // Column 6 holds the duration as a plain count of milliseconds, where column 3 shows the
        // same value as a formatted time.
        EXPECT_EQ(row_text(w, r, 6), QString::number(probed_ms(files[r - 2])));
    }
    EXPECT_TRUE(services_.messages.isEmpty());

    // Refused files are skipped, the others added, and every refused name
    // is in one message.
    const std::string junk = folder_.file("notes.mp3");
    // The name ends in .mp3 but the content is plain text, so the refusal has to come from looking
    // into the file.
    write_file(junk, "this is not audio at all");
    const std::string cue = folder_.file("album.cue");
    write_file(cue, "FILE \"album.wav\" WAVE\n");
    // Each refused file follows a good one: b, coming after the first refusal, must still be
    // added. Five rows and two good files make seven, with b in the last, row 6.
    add({QString::fromStdString(a), QString::fromStdString(junk), QString::fromStdString(b),
         QString::fromStdString(cue)});
    EXPECT_EQ(w.merge_row_count(), 7);
    EXPECT_EQ(row_text(w, 6, 1), QString::fromStdString(b));
    ASSERT_EQ(services_.messages.size(), 1);
    // One line of the message: the language's opening, the bare file name without its folder, then
    // the cause. Lines are joined in the order in which the files were given.
    const auto refusal = [&](const char* name) {
        return shipped_text("english.ini", "TISHI", "wj") + name + " " +
               shipped_text("english.ini", "TISHI", "wx");
    };
    EXPECT_EQ(services_.messages[0].text, refusal("notes.mp3") + "\n" + refusal("album.cue"));
}

// The Add dialog's audio filter offers what the probe accepts: a file of
// every offered type that ffmpeg can make is added; cue sheets, playlists and
// CD track stubs are not offered.
TEST_F(WindowTest, AddFilterOffersWhatTheProbeAccepts) {
    W& w = open_window();
    w.mode_tab()->setCurrentIndex(1);
    // An empty answer picks no file. This Add is made for the filter alone, which the test
    // services record when the dialog is asked for.
    services_.file_answers.enqueue({});
    w.add_files();
    ASSERT_FALSE(services_.file_dialog_filters.isEmpty());
    const QString audio = services_.file_dialog_filters.first();
    const QString patterns = W::audio_file_patterns();
    EXPECT_TRUE(audio.endsWith(QStringLiteral(" (") + patterns + QLatin1Char(')')))
        << audio.toStdString();
    // Compared with whole entries of the split list, so a longer or shorter extension that shares
    // some letters does not count as a match.
    for (const char* refused : {"*.cue", "*.ram", "*.cda"})
        EXPECT_FALSE(patterns.split(QLatin1Char(' ')).contains(QLatin1String(refused))) << refused;

    // How ffmpeg makes each type; "ape" and "ra" it cannot write.
    const std::map<std::string, std::string> make = {
        {"aac", ""},         {"ac3", ""},          {"aif", "-f aiff"},
        {"aifc", "-f aiff"}, {"aiff", ""},         {"au", ""},
        {"flac", ""},        {"m4a", ""},          {"m4b", "-f ipod"},
        {"mka", ""},         {"mp2", ""},          {"mp3", ""},
        {"mpa", "-f mp2"},   {"oga", "-c:a flac"}, {"ogg", ""},
        {"opus", ""},        {"snd", "-f au"},     {"spx", "-f ogg -c:a libspeex -ar 16000"},
        {"tta", ""},         {"wav", ""},          {"weba", "-f webm -c:a libopus"},
        {"wma", ""},         {"wv", ""},
    };
    QStringList files;
    for (const QString& pattern : patterns.split(QLatin1Char(' '))) {
        // Drops the leading "*.", so "*.flac" becomes "flac".
        const std::string extension = pattern.mid(2).toStdString();
        if (extension == "ape" || extension == "ra") continue;
        const auto how = make.find(extension);
        // A type newly offered by the window fails here until the table above says how to make it.
        // The other way round nothing is noticed: an entry for a type no longer offered is simply
        // not used.
        ASSERT_NE(how, make.end()) << "no way to make a ." << extension << " file";
        files << QString::fromStdString(
            fixture("filter_tone." + extension, tone_args(440, 1, 44100, 2, "", how->second)));
    }
    // All files go in with one Add, so a single refused type shows up both as a message and as a
    // missing row.
    add(files);
    EXPECT_TRUE(services_.messages.isEmpty()) << services_.messages.value(0).text.toStdString();
    EXPECT_EQ(w.merge_row_count(), files.size());
}

TEST_F(WindowTest, AddKeepsTheWindowRespondingBetweenFiles) {
    W& w = open_window();
    w.mode_tab()->setCurrentIndex(1);
    const QString a = QString::fromStdString(tone_file(1.0));
    // A queued event runs during the Add, after some files and before all.
    int rows_seen = -1;
    // The timer is due at once but can fire only when something handles events. No event loop runs
    // in the test itself between here and the checks, so rows_seen stays -1 unless the Add handles
    // events while it works. A value of 3 would mean that it did so only after the last file.
    QTimer::singleShot(0, &w, [&] { rows_seen = w.merge_row_count(); });
    add({a, a, a});
    EXPECT_EQ(w.merge_row_count(), 3);
    EXPECT_GE(rows_seen, 0);
    EXPECT_LT(rows_seen, 3);
}

// Enter confirms what was typed and Escape cancels it; neither ever closes
// the window. The close shortcuts close it and save.
TEST_F(WindowTest, EnterAndEscapeNeverCloseTheWindowTheCloseKeysDo) {
    install_shipped_settings();
    const std::string out = folder_.file("chosen");
    std::filesystem::create_directory(out);
    // Written before the window opens, so that it starts with a folder that exists.
    write_profile_string(folder_.file("setting.ini"), "PATH", "name", out);
    W& w = open_window();
    w.show();
    int closings = 0;
    // Counts the window's own signal, which tells a real closing from a window that was merely
    // hidden.
    QObject::connect(&w, &W::closing, [&] { ++closings; });
    const std::string file = tone_file(180.0);
    add({QString::fromStdString(file)});
    // Adding a file in the cut mode starts playing it. The test waits for that start and then
    // stops it, as a running playback would move the position that is checked below.
    ASSERT_TRUE(wait_until([&] { return w.playbacks_started() == 1; }));
    w.stop();

    // Keys go to the control with the focus.
    const auto enter = [](QWidget* target, int key) {
        // The event goes straight to the target, and sendEvent returns once it has been handled,
        // so the checks can follow without waiting. The focus is set first because a real key
        // press would find it there.
        target->setFocus();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
    };
    // In a time box: the typed time is taken (the position follows it).
    set_time(w.start_time_control(), 60000);
    enter(w.start_time_control(), Qt::Key_Return);
    // The slider counts in thousandths of the file: 60000 of 180000 ms is 333.3, cut to 333. The
    // end typed below, 90000 ms, is exactly 500.
    EXPECT_EQ(w.position_slider()->position(), 333);
    set_time(w.end_time_control(), 90000);
    enter(w.end_time_control(), Qt::Key_Enter);
    EXPECT_EQ(w.position_slider()->position(), 500);
    // 90000 less 60000 ms. Both typed times must have been taken for this to come out.
    EXPECT_EQ(w.control_text(W::kClipLength), tc(30000));
    // In the output folder box: the typed folder is taken.
    auto* box = static_cast<QComboBox*>(w.control(W::kOutputBox));
    box->setEditText(QStringLiteral("/typed/folder"));
    // Sent to the line edit inside the combo box, since that is the widget which has the focus
    // while the user types.
    enter(box->lineEdit(), Qt::Key_Return);
    // Anywhere else: nothing.
    enter(&w, Qt::Key_Return);
    enter(w.file_list(), Qt::Key_Enter);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(closings, 0);

    // Escape, wherever it is pressed, leaves the window open.
    for (QWidget* target :
         {static_cast<QWidget*>(&w), static_cast<QWidget*>(w.file_list()),
          static_cast<QWidget*>(w.position_slider()), static_cast<QWidget*>(w.control(W::kAdd))})
        enter(target, Qt::Key_Escape);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(closings, 0);

    // Changes the file behind the window's back. The last check then proves that closing writes
    // the folder itself, and does not just leave what an earlier step had saved.
    write_profile_string(folder_.file("setting.ini"), "PATH", "name", "changed meanwhile");
    // Ctrl+W (and Ctrl+Q, below) close it as the close box does.
    const auto shortcut = [&](const QKeySequence& key) -> QShortcut* {
        // Looks the shortcut up by its keys; a null result means that the window has none for
        // them. The test emits activated itself, so it covers what the shortcut does and not how
        // the key press gets there.
        for (QShortcut* s : w.findChildren<QShortcut*>())
            if (s->key() == key) return s;
        return nullptr;
    };
    ASSERT_NE(shortcut(QKeySequence(Qt::CTRL | Qt::Key_Q)), nullptr);
    ASSERT_NE(shortcut(QKeySequence(QKeySequence::Close)), nullptr);
    emit shortcut(QKeySequence(QKeySequence::Close))->activated();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(closings, 1);
    // The typed folder is saved because Enter had confirmed it. CloseSavesTheBoxTextAsLastReadBack
    // shows the other case, a text typed but not confirmed.
    EXPECT_EQ(settings_value("PATH", "name"), "/typed/folder");
}

TEST_F(WindowTest, UpDownAndDeleteKeepNumbersTicksAndSelection) {
    W& w = open_window();
    w.mode_tab()->setCurrentIndex(1);
    const std::string a = tone_file(1.0);
    QStringList five;
    // The same file five times, so that no file column can tell the rows apart and only the status
    // texts set below can.
    for (int i = 0; i < 5; ++i) five << QString::fromStdString(a);
    add(five);
    ASSERT_EQ(w.merge_row_count(), 5);
    // Tell the rows apart by their status column.
    for (int r = 0; r < 5; ++r) w.set_merge_row_text(r, 5, QStringLiteral("row%1").arg(r));
    // One row without a tick, to show that the tick travels with its row when rows change places.
    w.set_merge_row_checked(1, false);

    auto select = [&](int row) {
        // Cleared first, so that the commands under test find exactly one selected row.
        w.file_list()->clearSelection();
        w.file_list()->topLevelItem(row)->setSelected(true);
    };
    // Numbers belong to the places and not to the rows: whatever was moved or removed, the row at
    // index r must show r + 1.
    auto numbers_in_order = [&] {
        for (int r = 0; r < w.merge_row_count(); ++r)
            if (row_text(w, r, 0) != QString::number(r + 1)) return false;
        return true;
    };

    select(2);  // row 3 of 5
    // By status text the order goes from 0 1 2 3 4 to 0 2 1 3 4. The unticked row1 slides down to
    // index 2, and the selection stays with the row that was moved.
    w.move_row_up();
    EXPECT_EQ(row_text(w, 1, 5), QStringLiteral("row2"));
    EXPECT_EQ(row_text(w, 2, 5), QStringLiteral("row1"));
    EXPECT_TRUE(w.merge_row_checked(1));
    EXPECT_FALSE(w.merge_row_checked(2));
    EXPECT_TRUE(numbers_in_order());
    EXPECT_TRUE(w.file_list()->topLevelItem(1)->isSelected());

    select(0);
    w.move_row_up();  // first row: nothing
    EXPECT_EQ(row_text(w, 0, 5), QStringLiteral("row0"));
    select(4);
    w.move_row_down();  // last row: nothing
    EXPECT_EQ(row_text(w, 4, 5), QStringLiteral("row4"));
    select(2);
    // Index 2 now holds row1, so the order becomes 0 2 3 1 4 and the missing tick is found at
    // index 3.
    w.move_row_down();
    EXPECT_EQ(row_text(w, 3, 5), QStringLiteral("row1"));
    EXPECT_FALSE(w.merge_row_checked(3));
    EXPECT_TRUE(numbers_in_order());

    // Delete from another control removes the selected row; the last row's
    // removal selects the new last row.
    select(4);
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    // Keys go to the control with the focus.
    const auto press_delete = [&del](QWidget* target) {
        target->setFocus();
        QApplication::sendEvent(target, &del);
    };
    // Takes away row4, the last one, while the focus is on a control that has no text to edit. The
    // order left is 0 2 3 1.
    press_delete(w.control(W::kLanguageCombo));
    ASSERT_EQ(w.merge_row_count(), 4);
    // In a text box, Delete edits the text and leaves the rows alone.
    auto* box = static_cast<QComboBox*>(w.control(W::kOutputBox));
    box->setEditText(QStringLiteral("/music"));
    box->lineEdit()->setCursorPosition(0);
    press_delete(box->lineEdit());
    // With the cursor before the first character, Delete removes the slash. The key has therefore
    // reached the box, and was not just swallowed.
    EXPECT_EQ(box->currentText(), QStringLiteral("music"));
    EXPECT_EQ(w.merge_row_count(), 4);
    // In a time box (or its spin button) the user types a time: no row goes.
    for (QWidget* time_part :
         {static_cast<QWidget*>(w.start_time_control()), w.end_time_control()->spin()}) {
        press_delete(time_part);
        EXPECT_EQ(w.merge_row_count(), 4);
    }
    // Index 3 is the new last row after the removal of index 4. Checked only here, this also shows
    // that the presses in the text and time boxes left the selection alone.
    EXPECT_TRUE(w.file_list()->topLevelItem(3)->isSelected());
    EXPECT_TRUE(numbers_in_order());
    select(1);
    // Removes row2 from the middle, leaving 0 3 1. The selection stays at index 1, which is now
    // the row that came after the removed one, so pressing again would go on down the list.
    w.remove_selected_row();
    EXPECT_EQ(w.merge_row_count(), 3);
    EXPECT_TRUE(w.file_list()->topLevelItem(1)->isSelected());
    EXPECT_TRUE(numbers_in_order());

    w.remove_all_rows();
    EXPECT_EQ(w.merge_row_count(), 0);
}

// ---- cut mode: loading, clip points ----

TEST_F(WindowTest, ClipPointsSwapAndLengthNeverNegative) {
    install_shipped_settings();
    W& w = open_window();
    const std::string file = tone_file(180.0);
    add({QString::fromStdString(file)});
    ASSERT_EQ(w.current_file(), QString::fromStdString(file));
    // The playback that starts with the loading is awaited and stopped, so that only typed times
    // and commands move the position from here on.
    ASSERT_TRUE(wait_until([&] { return w.playbacks_started() == 1; }));
    w.stop();

    set_time(w.start_time_control(), 60000);
    // set_time fills the fields without telling the window, so the typed time has to be handed
    // over by this call.
    w.take_typed_time(ClipEditor::Point::Start);  // the position follows the typed start
    EXPECT_DOUBLE_EQ(w.playback_position_ms(), 60000.0);
    EXPECT_EQ(w.position_slider()->position(), 333);
    // Takes the start from the position, which the typed time has just moved to 60000 ms. The end
    // is still the end of the file.
    w.set_start_point();
    EXPECT_EQ(w.control_text(W::kClipStartText), tc(60000));
    EXPECT_EQ(w.control_text(W::kClipEndText), tc(probed_ms(file)));
    EXPECT_EQ(w.clip_start_ms(), 60000);
    EXPECT_EQ(w.position_slider()->selection_mode(), 1);

    // A typed end before the start: length 0, the slider follows the end.
    // (announced by the time control, as after a user's typing)
    set_time(w.end_time_control(), 30000);
    emit w.end_time_control()->time_changed(30000);
    // Delivers whatever the signal has posted to the window. No event loop runs between the signal
    // and the checks, so a queued update would otherwise still be waiting.
    QCoreApplication::sendPostedEvents(&w);
    // The plain difference would be 30000 - 60000, that is -30000 ms; it is shown as zero.
    EXPECT_EQ(w.control_text(W::kClipLength), tc(0));
    // 30000 of 180000 ms is 166.7 thousandths, cut down and not rounded up to 167.
    EXPECT_EQ(w.position_slider()->position(), 166);

    // End Point before the start swaps the two points.
    w.set_end_point();
    // The position, 30000 ms, was to be the end, but the start stood at 60000 ms. The smaller
    // becomes the start and the larger the end, which gives a length of 30000 ms again.
    EXPECT_EQ(w.clip_start_ms(), 30000);
    EXPECT_EQ(w.clip_end_ms(), 60000);
    EXPECT_EQ(w.control_text(W::kClipStartText), tc(30000));
    EXPECT_EQ(w.control_text(W::kClipEndText), tc(60000));
    EXPECT_EQ(w.control_text(W::kClipLength), tc(30000));
}

TEST_F(WindowTest, RefusedDropKeepsTheLoadedFile) {
    install_shipped_settings();
    W& w = open_window();
    const std::string good = tone_file(2.0);
    w.add_dropped_files({QString::fromStdString(good)});
    ASSERT_EQ(w.current_file(), QString::fromStdString(good));
    const std::int64_t duration = w.current_duration_us();
    // The window keeps microseconds and the probe helper gives milliseconds, so the value is
    // divided before the two are compared.
    EXPECT_EQ(duration / 1000, probed_ms(good));

    const std::string bad = folder_.file("broken.wav");
    // A .wav by name only: 4000 equal bytes without a header that a reader could recognise.
    write_file(bad, std::string(4000, '\x7f'));
    w.add_dropped_files({QString::fromStdString(bad)});
    ASSERT_EQ(services_.messages.size(), 1);
    EXPECT_TRUE(services_.messages[0].text.contains("broken.wav"));
    // The path, the shown text and the duration are checked one by one, since a refused load that
    // had changed just one of them would leave the window showing one file and acting on another.
    EXPECT_EQ(w.current_file(), QString::fromStdString(good));
    EXPECT_EQ(w.control_text(W::kFileText), QString::fromStdString(good));
    EXPECT_EQ(w.current_duration_us(), duration);

    // An Add whose only file is refused keeps it too.
    add({QString::fromStdString(bad)});
    EXPECT_EQ(w.current_file(), QString::fromStdString(good));
}

// A drop goes on past a refused file as Add does, and names every file it
// did not take in one message; in the cut mode the last file taken is loaded.
TEST_F(WindowTest, DropsTakeEveryGoodFileAndNameEveryRefusedOne) {
    install_shipped_settings();
    W& w = open_window();
    const QString a = QString::fromStdString(tone_file(1.0));
    const QString b = QString::fromStdString(tone_file(1.5));
    const std::string junk = folder_.file("notes.mp3");
    write_file(junk, "this is not audio at all");
    const std::string empty = folder_.file("empty.wav");
    // A file of no length, beside one with the wrong content: both kinds must be refused with the
    // same words.
    write_file(empty, "");
    const QString bad = QString::fromStdString(junk), none = QString::fromStdString(empty);
    const auto refusal = [&](const char* name) {
        return shipped_text("english.ini", "TISHI", "wj") + name + " " +
               shipped_text("english.ini", "TISHI", "wx");
    };

    w.mode_tab()->setCurrentIndex(1);
    // A refused file stands in the middle and another at the end, so neither may stop the drop,
    // and the message must name both in the order dropped.
    w.add_dropped_files({a, bad, b, none});
    ASSERT_EQ(w.merge_row_count(), 2);
    EXPECT_EQ(row_text(w, 0, 1), a);
    EXPECT_EQ(row_text(w, 1, 1), b);
    ASSERT_EQ(services_.messages.size(), 1);
    EXPECT_EQ(services_.messages[0].text, refusal("notes.mp3") + "\n" + refusal("empty.wav"));

    services_.messages.clear();
    w.mode_tab()->setCurrentIndex(0);
    // The good file stands between two refused ones: the first must not stop it from being loaded,
    // and the last must not undo the loading.
    w.add_dropped_files({bad, a, none});
    EXPECT_EQ(w.current_file(), a);
    EXPECT_EQ(w.control_text(W::kFileText), a);
    ASSERT_EQ(services_.messages.size(), 1);
    EXPECT_EQ(services_.messages[0].text, refusal("notes.mp3") + "\n" + refusal("empty.wav"));
}

// With no file in the cut mode (also when the merge list holds files), every
// cut-mode command says to add one first and does nothing else. Two files
// named on the command line fill the merge list; the last becomes the cut
// mode's file, which the cut mode shows and acts on.
TEST_F(WindowTest, CutCommandsActOnTheFileTheCutModeShowsOrAskForOne) {
    install_shipped_settings();
    W& w = open_window();
    const QString add_first = shipped_text("english.ini", "TISHI", "qxtjsp");
    // Each command is run against the same empty window. A new command that acts on the cut mode's
    // file belongs in this table as well.
    const std::vector<std::pair<const char*, std::function<void()>>> commands = {
        {"Play", [&] { w.toggle_playback(); }},
        {"Play Selection", [&] { w.play_selection(); }},
        {"Set Start", [&] { w.set_start_point(); }},
        {"Set End", [&] { w.set_end_point(); }},
        {"Split", [&] { w.split_file(); }},
        {"a move of the playhead", [&] { w.seek_to_ms(1000); }},
    };
    for (const auto& [name, command] : commands) {
        SCOPED_TRACE(name);
        // Emptied for each command, so that the count of one below belongs to this command alone.
        services_.messages.clear();
        command();
        ASSERT_EQ(services_.messages.size(), 1);
        EXPECT_EQ(services_.messages[0].text, add_first);
        EXPECT_EQ(w.playbacks_started(), 0);
        // Matters for Split above all, which must ask for a file before it opens its dialog.
        EXPECT_TRUE(services_.modal_dialogs.isEmpty());
    }

    services_.messages.clear();
    const QString a = QString::fromStdString(tone_file(1.0));
    const QString b = QString::fromStdString(tone_file(2.0));
    open_command_line_files(w, {a, b});
    ASSERT_EQ(w.merge_row_count(), 2);
    w.mode_tab()->setCurrentIndex(0);
    EXPECT_EQ(w.current_file(), b);
    EXPECT_EQ(w.control_text(W::kFileText), b);
    // The two tones differ in length, so this also shows that the end point was set from b and not
    // from a.
    EXPECT_EQ(w.clip_end_ms(), probed_ms(b.toStdString()));
    // The split dialog names the file it splits.
    QString split_names;
    services_.on_modal("tonvale::SplitDialog", [&](QDialog& d) {
        // Reads the label while the dialog exists and then turns it down, so no split is run and
        // no file is written.
        split_names = static_cast<SplitDialog&>(d).file_label()->text();
        return int(QDialog::Rejected);
    });
    w.split_file();
    EXPECT_EQ(split_names, QFileInfo(b).fileName());
    EXPECT_TRUE(services_.messages.isEmpty());
}

// Closing asks first while the merge list holds rows that were not merged;
// No keeps the window open. An empty list, or one merged to the end, closes
// at once.
TEST_F(WindowTest, ClosingAsksWhileMergeRowsWereNotMerged) {
    install_shipped_settings();
    W& w = open_window();
    QStringList questions;
    bool answer_yes = false;
    services_.on_modal("QMessageBox", [&](QDialog& d) {
        // Presses the real button of the real box, so the result comes about as it does for a
        // user. answer_yes is captured by reference, which lets the test change its answer later
        // without a new handler.
        auto& box = static_cast<QMessageBox&>(d);
        questions << box.text();
        box.button(answer_yes ? QMessageBox::Yes : QMessageBox::No)->click();
        return box.result();
    });
    w.mode_tab()->setCurrentIndex(1);
    const QString a = QString::fromStdString(tone_file(1.0));
    add({a, a});
    ASSERT_EQ(w.merge_row_count(), 2);
    // close() returns false when the window has refused to close, here because the question was
    // answered with No.
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(questions, QStringList{shipped_text("english.ini", "MESSAGES", "close_unmerged")});

    // Rows merged to the end ask nothing.
    for (int row = 0; row < 2; ++row)
        w.set_merge_row_text(row, 5, shipped_text("english.ini", "TISHI", "wc"));
    questions.clear();
    // Only the status texts were changed, no merge was run: the question depends on what the
    // status column says, in the words of the language in use.
    EXPECT_TRUE(w.close());
    EXPECT_TRUE(questions.isEmpty());
    // The closed window is still owned by the fixture, so it can be shown again and closed a
    // second time.
    w.show();

    // One row with another status is enough to bring the question back, although row 0 still
    // counts as merged.
    w.set_merge_row_text(1, 5, shipped_text("english.ini", "TISHI", "sb"));
    answer_yes = true;
    EXPECT_TRUE(w.close());
    EXPECT_EQ(questions.size(), 1);
    EXPECT_FALSE(w.isVisible());
}

// The message boxes' OK button speaks the user's language too.
TEST_F(WindowTest, MessageBoxesSayOkInTheUsersLanguage) {
    install_shipped_settings();
    W& w = open_window();
    for (const char* file :
         {"spanish.ini", "japanese.ini", "arabic.ini", "chinese_tradition.ini"}) {
        SCOPED_TRACE(file);
        // switch_language takes a position, so the file name is looked up in the program's own
        // list. The test keeps working when languages are put in another order.
        w.switch_language(int(app::language_file_names().indexOf(QString::fromLatin1(file))));
        QString caption;
        QTimer reader;
        reader.setInterval(10);
        // message_box does not return before its box is closed, so the box must be read and
        // accepted from inside that wait. The timer fires in the box's own event loop, finds the
        // visible box among the top-level windows, keeps the caption and closes it.
        QObject::connect(&reader, &QTimer::timeout, [&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(top);
                if (!box || !box->isVisible()) continue;
                caption = box->button(QMessageBox::Ok)->text();
                box->accept();
            }
        });
        reader.start();
        // Uses the real Qt services directly, since the test services record a message without
        // showing a box whose button could be read.
        platform::QtServices().message_box(&w, QStringLiteral("text"), QStringLiteral("caption"));
        reader.stop();
        EXPECT_EQ(caption, shipped_text(file, "JIEMIAN", "qd"));
    }
}

// The window writes nothing on standard error (the player's pause notes
// through SDL's log included) unless the diagnostics variable is set.
TEST_F(WindowTest, PlayAndPauseWriteNothingOnStandardError) {
    SDL_LogOutputFunction kept_output = nullptr;
    void* kept_data = nullptr;
    // The logger belongs to the whole process. It is kept here so that the second run starts from
    // the same one as the first, and so that later tests get it back.
    SDL_LogGetOutputFunction(&kept_output, &kept_data);
    const std::string captured = folder_.file("stderr.txt");
    const auto play_and_pause = [&] {
        W& w = open_window();
        add({QString::fromStdString(tone_file(30.0))});
        EXPECT_TRUE(wait_until([&] { return w.playbacks_started() >= 1; }));
        // Waits until the position really moves, so that the first toggle below is a pause of a
        // running playback.
        EXPECT_TRUE(wait_until([&] { return w.playback_position_ms() > 0; }));
        // Text still held in the buffer from before would otherwise be written into the captured
        // file.
        std::fflush(stderr);
        // The descriptor itself is redirected, so text written by C libraries is caught as well as
        // text from C++ streams. The copy in saved is what brings the real standard error back
        // afterwards.
        const int saved = dup(2);
        // Truncated on opening, so the second run does not find the text of the first.
        const int file = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(file, 2);
        ::close(file);
        for (int i = 0; i < 4; ++i) {
            w.toggle_playback();  // pause, play, pause, play
            run_events_for(50);
        }
        w.stop();
        // The playback goes on closing after stop() returns. It must be over before standard error
        // is put back, or its last notes would miss the file.
        EXPECT_TRUE(wait_until([&] { return !w.playback_active(); }));
        std::fflush(stderr);
        dup2(saved, 2);
        ::close(saved);
        // The window of one run is gone before the next begins, as the diagnostics setting is
        // changed in between.
        window_.reset();
        return read_file(captured);
    };
    // Cleared first, since the variable may already be set in the environment from which the tests
    // are run.
    unsetenv("TONVALE_FFMPEG_LOG");
    keep_diagnostics_quiet();
    const std::string quiet = play_and_pause();
    EXPECT_EQ(quiet.find("on_pause"), std::string::npos) << quiet;

    // With the diagnostics variable the notes are there: the check above sees them.
    SDL_LogSetOutputFunction(kept_output, kept_data);
    setenv("TONVALE_FFMPEG_LOG", "1", 1);
    keep_diagnostics_quiet();
    const std::string loud = play_and_pause();
    unsetenv("TONVALE_FFMPEG_LOG");
    // Without this second run the check for silence would also pass if the notes had another
    // wording or never came at all.
    EXPECT_NE(loud.find("on_pause"), std::string::npos) << loud;
    SDL_LogSetOutputFunction(kept_output, kept_data);
    // A null handler gives Qt its default message output back for the tests that follow in this
    // process.
    qInstallMessageHandler(nullptr);
}

// ---- player controls ----

TEST_F(WindowTest, PlayPausesAndResumesWithoutANewPlayback) {
    install_shipped_settings();
    W& w = open_window();
    w.toggle_playback();  // no file: nothing plays, the user is told to add one
    EXPECT_NE(w.playback().state(), PlaybackState::Playing);
    // Both the state and the count of starts are checked, because a playback that had started and
    // ended at once would leave only the count changed.
    EXPECT_EQ(w.playbacks_started(), 0);
    ASSERT_EQ(services_.messages.size(), 1);
    EXPECT_EQ(services_.messages[0].text, shipped_text("english.ini", "TISHI", "qxtjsp"));

    add({QString::fromStdString(tone_file(30.0))});
    // A playback starts some time after the Add returns, so its start is awaited and not simply
    // checked.
    ASSERT_TRUE(wait_until([&] { return w.playbacks_started() == 1; }));
    EXPECT_EQ(w.playback().state(), PlaybackState::Playing);
    EXPECT_EQ(w.tooltip_text(W::kPlay), shipped_text("english.ini", "HINT", "zanting"));
    EXPECT_EQ(w.clip_end_ms(), probed_ms(tone_file(30.0)));
    EXPECT_EQ(w.control_text(W::kFileEnd), " / " + tc(probed_ms(tone_file(30.0))));

    w.toggle_playback();
    EXPECT_NE(w.playback().state(), PlaybackState::Playing);
    EXPECT_EQ(w.playback().state(), PlaybackState::Paused);
    EXPECT_EQ(w.tooltip_text(W::kPlay), shipped_text("english.ini", "HINT", "bf"));
    w.toggle_playback();
    EXPECT_EQ(w.playback().state(), PlaybackState::Playing);
    EXPECT_NE(w.playback().state(), PlaybackState::Paused);
    // Still the one from the Add: pausing and resuming go on with the same playback. After Stop,
    // further down, Play counts a second one.
    EXPECT_EQ(w.playbacks_started(), 1);

    // Stop while paused, then Play: a new playback from the start.
    w.toggle_playback();
    w.stop();
    // Stop leads out of the pause too. If the state stayed Paused, the next Play would resume the
    // old playback instead of starting a new one.
    EXPECT_EQ(w.playback().state(), PlaybackState::Idle);
    EXPECT_NE(w.playback().state(), PlaybackState::Paused);
    EXPECT_EQ(w.control_text(W::kPosition), tc(0));
    w.toggle_playback();
    ASSERT_TRUE(wait_until([&] { return w.playbacks_started() == 2; }));
    EXPECT_EQ(w.playback().state(), PlaybackState::Playing);
    EXPECT_LT(w.playback_position_ms(), 5000.0);

    // Switching to the merge mode stops the playback.
    w.mode_tab()->setCurrentIndex(1);
    EXPECT_NE(w.playback().state(), PlaybackState::Playing);
    EXPECT_FALSE(w.position_timer_running());
    // The state leaves Playing at once, but the playback closes in its own time, so this last part
    // is awaited.
    EXPECT_TRUE(wait_until([&] { return !w.playback_active(); }));
    EXPECT_EQ(w.control_text(W::kFileText), QString());
    // Back in the cut mode, it shows the file it acts on.
    w.mode_tab()->setCurrentIndex(0);
    EXPECT_TRUE(w.control(W::kSlider)->isVisible());
    // The merge mode had emptied the text, not forgotten the file: going back shows it without
    // another Add.
    EXPECT_EQ(w.control_text(W::kFileText), QString::fromStdString(tone_file(30.0)));
}

TEST_F(WindowTest, PlaySelectionWithEndBeforeStartStopsAtTheFirstTick) {
    W& w = open_window();
    add({QString::fromStdString(tone_file(30.0))});
    ASSERT_TRUE(wait_until([&] { return w.playbacks_started() == 1; }));
    set_time(w.start_time_control(), 5000);
    // Start and end both stand at 5000 ms, so the selection has no length and its end is reached
    // as soon as the position is looked at.
    set_time(w.end_time_control(), 5000);
    w.play_selection();
    EXPECT_EQ(w.playback().state(), PlaybackState::Playing);
    EXPECT_TRUE(w.position_timer_running());
    // Called by hand, so the test does not depend on when the timer fires. Exactly one tick must
    // be enough to stop the playback and the timer.
    w.position_timer_tick();
    EXPECT_NE(w.playback().state(), PlaybackState::Playing);
    EXPECT_FALSE(w.position_timer_running());
    // Stopped as Stop stops it; the file's end stays shown.
    EXPECT_EQ(w.control_text(W::kPosition), tc(0));
    // Only the position goes back to zero. The length of the file must stay readable after the
    // stop.
    EXPECT_EQ(w.control_text(W::kFileEnd), " / " + tc(probed_ms(tone_file(30.0))));
    EXPECT_EQ(w.position_slider()->position(), 0);
}

TEST_F(WindowTest, EndOfFileReturnsToIdle) {
    W& w = open_window();
    add({QString::fromStdString(tone_file(0.5))});
    ASSERT_TRUE(wait_until([&] { return w.playbacks_started() == 1; }));
    // The end is reached by playing the half second to its end, with no command given; the long
    // limit leaves room for a slow machine.
    ASSERT_TRUE(wait_until([&] { return w.playback().state() != PlaybackState::Playing; }, 15000));
    EXPECT_EQ(w.control_text(W::kPosition), tc(0));
    EXPECT_FALSE(w.position_timer_running());
    // The waveform still takes clicks: a seek moves the playhead and its text.
    EXPECT_TRUE(w.control(W::kSlider)->isEnabled());
    // 500 thousandths is the middle of the file, so the text must show half of the probed
    // duration. Moving the slider stands for the drag, and slider_dragged is the window's answer
    // to it.
    w.position_slider()->set_position(500);
    w.slider_dragged();
    EXPECT_EQ(w.control_text(W::kPosition), tc(probed_ms(tone_file(0.5)) / 2));
}

TEST_F(WindowTest, AnotherFileStartsOnceThePreviousPlaybackHasClosed) {
    W& w = open_window();
    add({QString::fromStdString(tone_file(30.0))});
    // The second Add stops the first playback and starts the new one without
    // the window waiting: at most one playback at a time.
    add({QString::fromStdString(tone_file(2.0))});
    // Two starts in all: the first file's playback is counted although the second Add came right
    // after it.
    ASSERT_TRUE(wait_until([&] { return w.playbacks_started() == 2; }));
    // Once the second playback counts as started, none may be left waiting, or it would be started
    // once more.
    EXPECT_FALSE(w.playback_start_pending());
    EXPECT_EQ(w.current_file(), QString::fromStdString(tone_file(2.0)));
    EXPECT_EQ(w.clip_end_ms(), probed_ms(tone_file(2.0)));
}

// ---- output folder ----

TEST_F(WindowTest, WritableFolderIsTakenAndNoTestFileIsLeftOrLost) {
    install_shipped_settings();
    W& w = open_window();
    const std::string out = folder_.file("out");
    std::filesystem::create_directory(out);
    // A user's own file of the test file's name is neither opened nor removed.
    write_file(out + "/jlewhqlhqwenqfwk.mp3", "mine");
    // Queued before the command, which asks for a folder and goes on at once with this answer.
    services_.folder_answers.enqueue(QString::fromStdString(out));
    w.browse_output_folder();
    EXPECT_TRUE(services_.messages.isEmpty());
    EXPECT_EQ(w.output_folder_text(), QString::fromStdString(out));
    // Saved as soon as the folder is taken, without waiting for the window to close.
    EXPECT_EQ(settings_value("PATH", "name"), out);
    EXPECT_EQ(read_file(out + "/jlewhqlhqwenqfwk.mp3"), "mine");
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(out)) ++files;
    // Only the user's own file is there. Anything the check for writing had left behind would make
    // it two.
    EXPECT_EQ(files, 1);
}

TEST_F(WindowTest, MissingFolderAsksAgainAndReadOnlyFolderIsRefused) {
    install_shipped_settings();
    W& w = open_window();
    const QString before = w.output_folder_text();
    const std::string ro = folder_.file("ro");
    std::filesystem::create_directory(ro);
    // A read-only mount refuses writing even to root, who could still write into a folder whose
    // permission bits forbid it. Mounting needs rights of its own, so the test is skipped where it
    // fails.
    if (::mount("tmpfs", ro.c_str(), "tmpfs", MS_RDONLY, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a read-only tmpfs here";
    // Both answers are used up by the one call below: the missing folder brings its message and a
    // second question, which is answered with the read-only folder.
    services_.folder_answers.enqueue(QString::fromStdString(folder_.file("does-not-exist")));
    services_.folder_answers.enqueue(QString::fromStdString(ro));
    // The mount is taken off straight after this call, before the first ASSERT. A failed ASSERT
    // leaves the test at once and would leave the mount inside the folder that has to be deleted.
    w.browse_output_folder();
    ::umount(ro.c_str());
    ASSERT_EQ(services_.messages.size(), 2);
    EXPECT_EQ(services_.messages[0].text,
              "Invalid directory! please click browse button to save as other directory");
    EXPECT_EQ(services_.messages[1].text, "No write right, please save to other directory!");
    // Neither refusal may change what the box shows, so the folder used before stays in force.
    EXPECT_EQ(w.output_folder_text(), before);
    EXPECT_EQ(settings_value("PATH", "name"), "");
}

TEST_F(WindowTest, CloseSavesTheBoxTextAsLastReadBack) {
    install_shipped_settings();
    W& w = open_window();
    auto* box = static_cast<QComboBox*>(w.control(W::kOutputBox));
    box->setEditText(QStringLiteral("/typed/never/used"));
    // Closes the window with the typed text neither confirmed by Enter nor used by a job. What is
    // saved is therefore the folder the window read last, the music folder it started with.
    w.reject();
    EXPECT_EQ(settings_value("PATH", "name"),
              QStandardPaths::writableLocation(QStandardPaths::MusicLocation).toStdString());
}

TEST_F(WindowTest, AboutOpensTheLocalGuideBesideTheProgram) {
    install_shipped_settings();
    W& w = open_window();
    w.open_home_page();
    ASSERT_EQ(services_.shell_opened.size(), 1);
    const QString url = shipped_text("english.ini", "APPLICATION", "url");
    // The language file may give either a full address or a bare file name. An address must be
    // opened unchanged, and a file name must first be joined to the program folder.
    if (url.contains(QStringLiteral("://")))
        EXPECT_EQ(services_.shell_opened[0], url);
    else
        EXPECT_EQ(services_.shell_opened[0],
                  QString::fromStdString(folder_.file(url.toStdString())));
}

}  // namespace
}  // namespace tonvale::test

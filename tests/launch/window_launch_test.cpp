// Cut and merge from the real main window: its buttons, its timer 1, the
// real worker, progress window and encode settings dialog. The test services
// answer the dialogs and record the message boxes; SDL plays to its dummy
// driver.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sys/mount.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>

#include "app/conversion_launcher.h"
#include "app/waveform_presenter.h"
#include "controls/bitmap_slider.h"
#include "controls/mode_tab_bar.h"
#include "controls/time_edit.h"
#include "dialogs/progress_dialog.h"
#include "dialogs/reencode_dialog.h"
#include "engine/job/conversion_job.h"
#include "engine/output/output_naming.h"
#include "i18n/profile.h"
#include "tests/app/window_fixture.h"
#include "tests/launch/launch_support.h"
#include "tests/waveform/waveform_fixtures.h"

namespace tonvale::test {
namespace {

namespace fs = std::filesystem;
using W = MainWindow;

// Ten seconds of AAC. Tests copy it in as "song.mp3", so that the name and the content disagree.
std::string adts_tone() {
    return fixture("launch_adts10.aac", tone_args(440, 10, 44100, 2, "aac"));
}

// Keeps inputs and outputs in separate folders, so a test can compare the whole content of either
// one: in_ shows whether an input was renamed, out_ shows exactly what a job left behind.
// Questions are collected in questions_, apart from the message boxes that services_ records.
class WindowLaunch : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        install_shipped_settings();
        out_ = folder_.path() / "out";
        in_ = folder_.path() / "in";
        fs::create_directories(out_);
        fs::create_directories(in_);
        // A missing folder is made only when the user says so: here they say
        // no, unless a test says otherwise.
        services_.on_modal("QMessageBox", [this](QDialog& d) {
            auto& box = static_cast<QMessageBox&>(d);
            questions_ << box.text();
            // The real button is clicked, so the box closes through its own path and result()
            // holds the answer. The box must carry both Yes and No, since button() gives null for
            // one it lacks.
            box.button(answer_yes_ ? QMessageBox::Yes : QMessageBox::No)->click();
            return box.result();
        });
    }

    W& open(const fs::path& output_folder) {
        W& w = open_window();
        // The folder is typed after the window is built, so it replaces whatever the settings put
        // into the box.
        static_cast<QComboBox*>(w.control(W::kOutputBox))
            ->setEditText(QString::fromStdString(output_folder.string()));
        return w;
    }

    QString text(const char* section, const char* key) const {
        return shipped_text("english.ini", section, key);
    }

    QString input(const std::string& from, const std::string& name) {
        // Tests work on a copy because some of them delete or overwrite their input, which must
        // not touch the shared fixture. Overwriting lets each round of a loop use the same name
        // again.
        fs::copy_file(from, in_ / name, fs::copy_options::overwrite_existing);
        return QString::fromStdString((in_ / name).string());
    }

    // Loads `file` in the cut mode and sets the clip with Start Point and End
    // Point at the positions the typed times move the playback to.
    void load_and_clip(W& w, const QString& file, int start_ms, int end_ms) {
        add({file});
        ASSERT_EQ(w.current_file(), file);
        // The count must be exactly 1, so this helper needs a window that has not played anything
        // yet; a second load in the same window would wait in vain.
        ASSERT_TRUE(wait_until([&] { return w.playbacks_started() == 1; }));
        set_time(w.start_time_control(), start_ms);
        w.take_typed_time(ClipEditor::Point::Start);
        w.set_start_point();
        set_time(w.end_time_control(), end_ms);
        w.take_typed_time(ClipEditor::Point::End);
        w.set_end_point();
        ASSERT_EQ(w.clip_start_ms(), start_ms);
        ASSERT_EQ(w.clip_end_ms(), end_ms);
    }

    static void press(W& w, W::Control id) {
        // click() runs the connected slots before it returns, so a refusal is complete, with its
        // message recorded, when press() returns. A job that was started still needs finish().
        static_cast<QAbstractButton*>(w.control(id))->click();
    }

    // Runs the event loop until the launcher has seen its job end.
    static void finish(W& w) {
        // The launcher learns of the end through the event loop, so the test has to keep it
        // running. ASSERT returns from this helper alone; the calling test goes on with its own
        // checks.
        ASSERT_TRUE(wait_until([&] { return !w.launcher().running(); }, 60000));
    }

    fs::path out_;
    fs::path in_;
    QStringList questions_;
    bool answer_yes_ = false;
};

// Takes one cut from the settings file to the finished output, once with the folder to be opened
// afterwards and once without. The clip from 2000 to 5000 ms must decode to 3.0 s within one
// sample at 44100 Hz, about 0.02 ms.
TEST_F(WindowLaunch, WholeCutRoad) {
    for (const char* open_setting : {"1", "0"}) {
        SCOPED_TRACE(std::string("[DIR] open=") + open_setting);
        write_settings(std::string("[LANGUAGE]\nfile=english.ini\n[DIR]\nopen=") + open_setting +
                       "\n");
        // services_ outlives the window, so what the previous round recorded has to go before this
        // round counts messages and opened folders.
        services_.messages.clear();
        services_.shell_opened.clear();
        fs::remove_all(out_);
        fs::create_directories(out_);
        W& w = open(out_);
        const QString file = input(tone_mp3(), "song.mp3");
        load_and_clip(w, file, 2000, 5000);
        // Asked for before the cut, while the folder is empty, so the answer does not depend on
        // the file the cut is about to write.
        const std::string expected = unique_output_path(out_.string(), "song", ".mp3");

        press(w, W::kConvert);
        finish(w);

        EXPECT_EQ(texts(services_), QStringList{text("TISHI", "jqcg")});
        ASSERT_TRUE(fs::exists(expected)) << expected;
        // The copy cut of an MP3 decodes to the asked stretch, to the sample.
        EXPECT_NEAR(test::decoded_seconds(expected), 3.0, 1.0 / 44100);
        if (std::string(open_setting) == "1")
            EXPECT_EQ(services_.shell_opened, QStringList{QString::fromStdString(out_.string())});
        else
            EXPECT_TRUE(services_.shell_opened.isEmpty())
                << services_.shell_opened.join(",").toStdString();
        // The progress window wrote its box state back at the normal end.
        EXPECT_EQ(settings_value("DIR", "open"), open_setting);
        // The next round writes other settings and needs a new window to read them; a new window
        // also starts its playback count afresh for load_and_clip().
        window_.reset();
    }
}

// The input holds AAC under an .mp3 name. Whether the cut completes or is stopped, the input must
// keep its name and its bytes, and whatever is written to the output folder must carry .aac.
TEST_F(WindowLaunch, MislabelledInputIsNeverRenamedWhetherTheCutEndsOrIsStopped) {
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped" : "completed");
        services_.messages.clear();
        fs::remove_all(out_);
        fs::create_directories(out_);
        W& w = open(out_);
        const QString file = input(adts_tone(), "song.mp3");
        const std::string original = read_file(file.toStdString());
        load_and_clip(w, file, 1000, 8000);
        if (stop) {
            // Stop is clicked without running the dialog's own loop, so the stop is requested
            // right at the start of the cut. The cast is sound because the handler is registered
            // under this class name.
            services_.on_modal("tonvale::ProgressDialog", [](QDialog& d) {
                static_cast<ProgressDialog&>(d).stop_button()->click();
                return d.result();
            });
        }

        press(w, W::kConvert);
        finish(w);

        // A stopped cut shows no message at all, while a completed one shows a single success
        // text.
        EXPECT_EQ(texts(services_), stop ? QStringList{} : QStringList{text("TISHI", "jqcg")});
        EXPECT_EQ(w.current_file(), file);
        EXPECT_EQ(read_file(file.toStdString()), original);
        EXPECT_EQ(names_in(in_), std::vector<std::string>{"song.mp3"});
        if (!stop) {
            // The clip is named for what it holds.
            ASSERT_EQ(names_in(out_), std::vector<std::string>{"song.aac"});
            EXPECT_EQ(ffprobe((out_ / "song.aac").string())["codec_name"], "aac");
            // After the job the slider shows the clip the time boxes hold.
            EXPECT_EQ(w.clip_start_ms(), 1000);
            EXPECT_EQ(w.clip_end_ms(), 8000);
            const int duration = probed_ms(file.toStdString());
            // The slider counts in thousandths of the duration. With a file of about 10000 ms,
            // 1000 ms gives 1000 * 1000 / 10000 = 100 and 8000 ms gives 800; the tolerance of 1
            // covers rounding.
            EXPECT_NEAR(w.position_slider()->selection_start(), 1000 * 1000 / duration, 1);
            EXPECT_NEAR(w.position_slider()->selection_end(), 8000 * 1000 / duration, 1);
            EXPECT_NEAR(w.position_slider()->position(), 8000 * 1000 / duration, 1);
            EXPECT_EQ(w.control_text(W::kPosition), QStringLiteral("00:00:08.000"));
        }
        // Runs for the stopped round too, where an empty folder also passes: the check is that no
        // file has another extension.
        for (const auto& name : names_in(out_)) EXPECT_EQ(fs::path(name).extension(), ".aac");
        window_.reset();
        // The Stop handler is kept by services_ and not by the window, so it is replaced here with
        // one that simply runs the dialog.
        services_.on_modal("tonvale::ProgressDialog", [](QDialog& d) { return d.exec(); });
    }
}

// A copy cut that cannot be written must first say why and then offer the encode settings. Begin
// Cut leads to a second, encoding cut with the chosen values; Escape ends the matter with nothing
// written.
TEST_F(WindowLaunch, FailedCopyOffersTheEncodeDialog) {
    for (const bool begin_cut : {true, false}) {
        SCOPED_TRACE(begin_cut ? "Begin Cut at 24000 Hz / 80 kbps" : "Escape");
        services_.messages.clear();
        services_.modal_dialogs.clear();
        fs::remove_all(out_);
        fs::create_directories(out_);
        W& w = open(out_);
        // No muxer writes ".xyz": the copy fails at once.
        load_and_clip(w, input(tone_mp3(), "tone.xyz"), 1000, 4000);
        // Registered anew in each round because the lambda holds its own copy of begin_cut.
        services_.on_modal("tonvale::ReencodeDialog", [begin_cut](QDialog& d) {
            auto& dlg = static_cast<ReencodeDialog&>(d);
            if (!begin_cut) {
                // Sent as a key press instead of calling reject(), so the dialog's own handling of
                // Escape is what gets tested.
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(&dlg, &escape);
                return dlg.result();
            }
            dlg.sample_list()->setCurrentText(QStringLiteral("24000 Hz"));
            dlg.bit_rate_list()->setCurrentText(QStringLiteral("80 kbps"));
            dlg.begin_cut_button()->click();
            return dlg.result();
        });

        press(w, W::kConvert);
        finish(w);

        // The cause is worded elsewhere, so the expected text is built with an empty cause and
        // compared in two steps: the start up to and including ": " must match, and the message
        // must be longer than the version without a cause.
        const QString failed = text("TISHI", "jqsbwj").arg(QStringLiteral("tone.xyz"), QString());
        const QString failed_start = failed.left(failed.indexOf(QStringLiteral(": ")) + 2);
        ASSERT_FALSE(texts(services_).isEmpty());
        EXPECT_TRUE(texts(services_)[0].startsWith(failed_start))
            << texts(services_)[0].toStdString();
        EXPECT_GT(texts(services_)[0].size(), failed.size()) << "no cause given";
        if (begin_cut) {
            EXPECT_EQ(texts(services_).size(), 2);
            EXPECT_EQ(texts(services_).value(1), text("TISHI", "jqcg"));
            // Comparing the whole folder also shows that the failed copy left no "tone.xyz"
            // behind.
            ASSERT_EQ(names_in(out_), std::vector<std::string>{"tone.mp3"});
            auto info = ffprobe((out_ / "tone.mp3").string());
            EXPECT_EQ(info["codec_name"], "mp3");
            EXPECT_EQ(info["sample_rate"], "24000");
            EXPECT_EQ(info["bit_rate"], "80000");
            // The clip runs from 1000 to 4000 ms, hence 3.0 s. Encoded MP3 comes in whole frames,
            // 576 samples or 24 ms each at 24000 Hz, so 0.1 s leaves room for about four of them.
            EXPECT_NEAR(std::atof(info["duration"].c_str()), 3.0, 0.1);
        } else {
            EXPECT_EQ(texts(services_).size(), 1);
            // One progress window and one settings window: Escape started no second cut.
            EXPECT_EQ(services_.modal_dialogs,
                      QStringList({"tonvale::ProgressDialog", "tonvale::ReencodeDialog"}));
            EXPECT_TRUE(names_in(out_).empty());
        }
        window_.reset();
    }
}

// Joins inputs that differ in codec, sample rate and channel count. The output takes its name from
// the first row and lasts 3 + 2 + 2 = 7 s.
TEST_F(WindowLaunch, MergeOfThreeFormats) {
    W& w = open(out_);
    w.mode_tab()->setCurrentIndex(1);
    const QStringList files = {
        QString::fromStdString(fixture("launch_m1.mp3", tone_args(440, 3, 44100, 2, "libmp3lame"))),
        QString::fromStdString(fixture("launch_m2.wav", tone_args(550, 2, 48000, 1))),
        QString::fromStdString(fixture("launch_m3.flac", tone_args(660, 2, 22050, 2))),
    };
    add(files);
    ASSERT_EQ(w.merge_row_count(), 3);
    int stops_before = 0;
    // Enter and Escape in the progress window stop nothing.
    services_.on_modal("tonvale::ProgressDialog", [&](QDialog& d) {
        // The window is shown before the keys are sent, so that isVisible() can afterwards tell
        // whether one of them closed it.
        d.show();
        for (int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
            QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(&d, &down);
        }
        stops_before = w.job().stop_requested.load();
        // exec() would show a closed dialog again and hide the fault, so -1 is returned if a key
        // closed it.
        return d.isVisible() ? d.exec() : -1;
    });

    press(w, W::kMerge);
    finish(w);

    EXPECT_EQ(stops_before, 0);
    EXPECT_EQ(texts(services_), QStringList{text("TISHI", "hbcg")});
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(w.merge_row_text(row, 5), text("TISHI", "wc")) << "row " << row;
        EXPECT_FALSE(w.merge_row_checked(row)) << "row " << row;
    }
    ASSERT_EQ(names_in(out_), std::vector<std::string>{"launch_m1.mp3"});
    const auto info = ffprobe((out_ / "launch_m1.mp3").string());
    EXPECT_EQ(info.at("codec_name"), "mp3");
    EXPECT_NEAR(std::atof(info.at("duration").c_str()), 7.0, 0.15);
}

TEST_F(WindowLaunch, MergeRefusals) {
    W& w = open(out_);
    w.mode_tab()->setCurrentIndex(1);
    // A marker value: if a refused merge touched the job's state, current_input would no longer
    // read -7. The first press has no rows and the second has one, and each must give its own
    // message.
    w.job().current_input.store(-7);
    press(w, W::kMerge);
    add({QString::fromStdString(tone_mp3())});
    press(w, W::kMerge);
    EXPECT_EQ(texts(services_), QStringList({text("TISHI", "qxtjsp"), text("TISHI", "zslgwj")}));
    EXPECT_EQ(w.job().current_input.load(), -7);
    EXPECT_FALSE(w.launcher().running());
}

TEST_F(WindowLaunch, CutRefusals) {
    MountedFolder ro(folder_.path() / "ro", "size=64k", MS_RDONLY);
    MountedFolder small(folder_.path() / "small", "size=64k");
    // Mounting needs rights the test may not have. Both mounts must succeed, or both folder cases
    // are left out.
    const bool mounts = ro.mounted() && small.mounted();
    write_file((folder_.path() / "plain").string(), "x");
    struct Case {
        const char* name;
        fs::path folder;
        int start_ms;
        int end_ms;
        bool load;
        QString want;
    };
    // Each case breaks one condition and names the single message it must give. The folder cases
    // use a valid clip of 0 to 1000 ms, so that the folder alone can be the reason for the
    // refusal.
    const std::vector<Case> cases = {
        {"end before start", out_, 3000, 1000, true,
         "Set clip time is not correct! End Point must more than Start Point, please reset clip "
         "time!"},
        {"end equal to start", out_, 3000, 3000, true,
         "Set clip time is not correct! End Point must more than Start Point, please reset clip "
         "time!"},
        {"no file loaded", out_, 0, 1000, false, text("TISHI", "qxtjsp")},
        {"folder is a file", folder_.path() / "plain", 0, 1000, true, text("TISHI", "mlbcz")},
        {"read-only folder", folder_.path() / "ro", 0, 1000, true,
         "Can not create mp3 file, please click browse button to save as a different folder!"},
        {"folder too small", folder_.path() / "small", 0, 1000, true,
         QString::fromUtf8(
             "Not enough disk space，Please click browse button to save as other directory!")},
    };
    for (const Case& c : cases) {
        if (!mounts && (c.folder == folder_.path() / "ro" || c.folder == folder_.path() / "small"))
            continue;
        SCOPED_TRACE(c.name);
        services_.messages.clear();
        W& w = open(c.folder);
        if (c.load) {
            add({QString::fromStdString(tone_mp3())});
            ASSERT_TRUE(wait_until([&] { return w.playbacks_started() == 1; }));
        }
        // The time boxes are filled directly, without moving the playback as load_and_clip() does,
        // since the check under test compares the two times.
        set_time(w.start_time_control(), c.start_ms);
        set_time(w.end_time_control(), c.end_ms);
        w.job().current_input.store(-7);
        press(w, W::kConvert);
        // Comparing the whole list shows that a refusal stops at its first reason and does not go
        // on to a second message.
        EXPECT_EQ(texts(services_), QStringList{c.want});
        EXPECT_EQ(w.job().current_input.load(), -7);
        EXPECT_FALSE(w.launcher().running());
        EXPECT_TRUE(names_in(out_).empty());
        window_.reset();
    }
    // The skip comes after the loop so that the cases which need no mount have already run and
    // been checked.
    if (!mounts) GTEST_SKIP() << "mounting a tmpfs is not permitted here: folder cases skipped";
}

// A refused cut cancels and resets nothing: the waveform keeps being built
// and keeps its peaks, the selection made with the keys, the zoom, the
// playhead and its text stay as they were.
TEST_F(WindowLaunch, ARefusedCutLeavesTheWaveformSelectionAndZoomAsTheyWere) {
    MountedFolder ro(folder_.path() / "ro", "size=64k", MS_RDONLY);
    struct Case {
        const char* name;
        fs::path folder;
        bool end_before_start;
    };
    std::vector<Case> cases = {
        {"end not after start", out_, true},
        {"folder missing (not made)", folder_.path() / "gone", false},
    };
    // Added only if the mount worked; without it the folder would be missing, which is the case
    // before.
    if (ro.mounted()) cases.push_back({"read-only folder", folder_.path() / "ro", false});
    W& w = open(out_);
    auto* presenter = w.position_slider()->findChild<WaveformPresenter*>();
    ASSERT_NE(presenter, nullptr);
    // Thirty minutes of audio keep the waveform build busy long enough for the refusals to fall
    // into the middle of it, which the assertion below makes sure of.
    add({QString::fromStdString(long_mp3("wf_long_30min.mp3", 1800.0, 8000))});
    ASSERT_TRUE(wait_until([&] { return w.playbacks_started() == 1; }));
    // Kept to compare with later: a restarted build would give the presenter a different object.
    const auto peaks = presenter->current();
    ASSERT_TRUE(peaks);
    // Also ends when the build is finished, so a build that was too quick fails at the next line
    // with a clear reason instead of as a timeout.
    ASSERT_TRUE(wait_until([&] { return presenter->showing_waveform() || peaks->finished(); }));
    ASSERT_FALSE(peaks->finished()) << "the build must still run when the first cut is refused";

    // 10-15 s selected with the keys while stopped, then zoomed in.
    BitmapSlider* s = w.position_slider();
    // The keys as the user presses them: to the control with the focus.
    QApplication::setActiveWindow(&w);
    s->setFocus();
    const auto key = [&](int k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        // sendEvent() delivers to exactly the object it is given and looks up no focus, so the
        // focused control is found here, with the window itself as the fallback.
        QApplication::sendEvent(w.focusWidget() ? w.focusWidget() : static_cast<QWidget*>(&w),
                                &press);
    };
    // With playback stopped the playhead stays where each seek puts it, so the bracket keys mark
    // exactly 10000 and 15000 ms.
    w.stop();
    w.seek_to_ms(10000);
    key(Qt::Key_BracketLeft);
    w.seek_to_ms(15000);
    key(Qt::Key_BracketRight);
    ASSERT_EQ(w.clip_start_ms(), 10000);
    ASSERT_EQ(w.clip_end_ms(), 15000);
    // A view of 5 to 25 s, so that a zoom reset to the whole file would show.
    s->set_view(5000, 25000);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        services_.messages.clear();
        static_cast<QComboBox*>(w.control(W::kOutputBox))
            ->setEditText(QString::fromStdString(c.folder.string()));
        // The end is set equal to the start, 10000 ms, which is refused just as an earlier end is.
        // It goes back to 15000 ms after the checks, so the next case starts from a valid clip.
        if (c.end_before_start) set_time(w.end_time_control(), 10000);
        // The state is recorded after the case has made its own changes and before the press, so a
        // difference afterwards can come only from the refused cut.
        const int start = w.clip_start_ms(), end = w.clip_end_ms();
        const qint64 sel_start = s->selection_start_ms(), sel_end = s->selection_end_ms();
        const qint64 view_start = s->view_start_ms(), view_end = s->view_end_ms();
        const int position = s->position();
        const QString position_text = w.control_text(W::kPosition);

        questions_.clear();
        press(w, W::kConvert);

        // A refusal shows up either as a message or, for the missing folder, as a question
        // answered with no. The sum must be one, whichever it is.
        ASSERT_EQ(texts(services_).size() + questions_.size(), 1) << "the cut was not refused";
        EXPECT_FALSE(w.launcher().running());
        EXPECT_EQ(presenter->current(), peaks) << "the waveform was started again";
        EXPECT_NE(peaks->status(), WaveformStatus::Cancelled);
        EXPECT_TRUE(presenter->showing_waveform());
        EXPECT_EQ(w.clip_start_ms(), start);
        EXPECT_EQ(w.clip_end_ms(), end);
        EXPECT_EQ(s->selection_start_ms(), sel_start);
        EXPECT_EQ(s->selection_end_ms(), sel_end);
        EXPECT_EQ(s->selection_mode(), 2);
        EXPECT_EQ(s->view_start_ms(), view_start);
        EXPECT_EQ(s->view_end_ms(), view_end);
        EXPECT_EQ(s->position(), position);
        EXPECT_EQ(w.control_text(W::kPosition), position_text);
        EXPECT_TRUE(s->isEnabled()) << "the slider takes no clicks after the refusal";
        if (c.end_before_start) set_time(w.end_time_control(), 15000);
    }
    // The build that ran through the refusals finishes.
    ASSERT_TRUE(wait_until([&] { return peaks->finished(); }, 120000));
    EXPECT_EQ(peaks->status(), WaveformStatus::Done);
    EXPECT_TRUE(names_in(out_).empty());
}

// On a fresh account the default output folder (the user's music folder) may
// not exist: the first cut makes it, without asking. A folder the user typed
// is made only when they say so.
TEST_F(WindowLaunch, TheDefaultFolderIsMadeATypedOneOnlyWhenTheUserSaysSo) {
    const fs::path home = folder_.path() / "fresh home";
    fs::create_directories(home);
    // Copies the value, because the pointer from getenv() may not survive a later setenv(). An
    // empty optional means the variable was not set, which differs from being set to nothing.
    const auto kept = [](const char* name) {
        const char* v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    };
    const auto old_home = kept("HOME"), old_config = kept("XDG_CONFIG_HOME");
    // Qt finds the music folder through both variables: XDG_CONFIG_HOME can lead to a
    // user-dirs.dirs file that names another place, so changing HOME alone would not be enough.
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    ASSERT_TRUE(music.startsWith(QString::fromStdString(home.string()))) << music.toStdString();
    ASSERT_FALSE(fs::exists(music.toStdString()));

    // No output folder is written here, so the window falls back to the default one.
    write_settings("[LANGUAGE]\nfile=english.ini\n[DIR]\nopen=0\n");
    W& w = open_window();
    ASSERT_EQ(w.output_folder_text(), music);
    load_and_clip(w, input(tone_mp3(), "song.mp3"), 1000, 3000);
    press(w, W::kConvert);
    finish(w);
    EXPECT_TRUE(questions_.isEmpty());
    EXPECT_EQ(texts(services_), QStringList{text("TISHI", "jqcg")});
    EXPECT_EQ(names_in(music.toStdString()), std::vector<std::string>{"song.mp3"});

    // A typed folder: no leaves nothing behind, yes makes it and cuts into it.
    const fs::path typed = folder_.path() / "typed" / "here";
    static_cast<QComboBox*>(w.control(W::kOutputBox))
        ->setEditText(QString::fromStdString(typed.string()));
    services_.messages.clear();
    press(w, W::kConvert);
    // The question is asked and answered within the click, so no finish() is needed after a no.
    // Pressing again asks again, which brings the count to 2.
    EXPECT_EQ(questions_.size(), 1);
    EXPECT_TRUE(texts(services_).isEmpty());
    EXPECT_FALSE(fs::exists(typed));
    answer_yes_ = true;
    press(w, W::kConvert);
    finish(w);
    EXPECT_EQ(questions_.size(), 2);
    EXPECT_EQ(texts(services_), QStringList{text("TISHI", "jqcg")});
    EXPECT_EQ(names_in(typed), std::vector<std::string>{"song.mp3"});

    // The window goes while the variables still point at the temporary home; they are put back
    // after that.
    window_.reset();
    for (const auto& [name, value] : {std::pair{"HOME", old_home}, {"XDG_CONFIG_HOME", old_config}})
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
}

// A merge that ends without its output gives every row back its tick and its
// status, marks the input that failed, says why, and the next Merge joins
// every ticked input again.
TEST_F(WindowLaunch, MergeWithoutOutputGivesTheRowsBackAndTheNextMergeHasThemAll) {
    MountedFolder small(folder_.path() / "small", "size=4m");
    // Two minutes of silence: 2 MB of MP3, long enough to be stopped in the
    // middle of. The full disk: the folder has room when the merge starts,
    // but another program fills it as the merge runs.
    const std::vector<std::string> silence = {
        "-f", "lavfi", "-i", "anullsrc=sample_rate=44100:channel_layout=stereo", "-t", "120"};
    const std::string one = fixture("launch_m1.mp3", tone_args(440, 3, 44100, 2, "libmp3lame"));
    const std::string two = fixture("launch_silence120.flac", silence);
    const std::string three = fixture("launch_m3.flac", tone_args(660, 2, 22050, 2));
    enum class Fault { stop, deleted, undecodable, full_disk };
    struct Case {
        const char* name;
        Fault fault;
    };
    const Case cases[] = {
        {"stopped during input 2", Fault::stop},
        {"input 2 deleted after it was added", Fault::deleted},
        {"input 2 undecodable", Fault::undecodable},
        {"full disk", Fault::full_disk},
    };
    for (const Case& c : cases) {
        // The tmpfs is used by this one case, so the others run without it.
        if (c.fault == Fault::full_disk && !small.mounted()) continue;
        SCOPED_TRACE(c.name);
        services_.messages.clear();
        fs::remove_all(out_);
        fs::create_directories(out_);
        const QStringList files = {input(one, "one.mp3"), input(two, "two.flac"),
                                   input(three, "three.flac")};
        W& w = open(c.fault == Fault::full_disk ? folder_.path() / "small" : out_);
        w.mode_tab()->setCurrentIndex(1);
        add(files);
        ASSERT_EQ(w.merge_row_count(), 3);
        const QString ready = text("JIEMIAN", "zb");
        // The input is removed or spoiled after add(), so the list has already accepted it and the
        // fault is met by the merge itself.
        if (c.fault == Fault::deleted) fs::remove(files[1].toStdString());
        if (c.fault == Fault::undecodable) {
            // Bytes no demuxer takes for anything.
            std::string junk(4096, '\0');
            // A fixed formula gives the same bytes on every run: 13, 151, 38 and so on, between 0
            // and 250.
            for (std::size_t i = 0; i < junk.size(); ++i)
                junk[i] = static_cast<char>((i * 7919 + 13) % 251);
            write_file(files[1].toStdString(), junk);
        }
        if (c.fault == Fault::stop) {
            services_.on_modal("tonvale::ProgressDialog", [&](QDialog& d) {
                d.show();
                // Inputs are counted from 0, so 1 means the second one is being read. Its two
                // minutes of silence give the click time to land in the middle of the merge.
                EXPECT_TRUE(wait_until([&] { return w.job().read_current_input() >= 1; }, 30000));
                static_cast<ProgressDialog&>(d).stop_button()->click();
                return d.result();
            });
        }
        if (c.fault == Fault::full_disk) {
            services_.on_modal("tonvale::ProgressDialog", [&](QDialog& d) {
                fill_file_system(folder_.path() / "small", 64 * 1024);
                return d.exec();
            });
        }

        press(w, W::kMerge);
        finish(w);
        // The same window merges again below, and this time the dialog must run to its normal end
        // without the fault.
        services_.on_modal("tonvale::ProgressDialog", [](QDialog& d) { return d.exec(); });

        // The full disk shows on whichever input was being written when the
        // output could not take more; the other faults on input 2.
        int failed = c.fault == Fault::stop ? -1 : 1;
        if (c.fault == Fault::full_disk) {
            for (int row = 0; row < 3; ++row)
                if (w.merge_row_text(row, 5) == text("TISHI", "sb")) failed = row;
        }
        const QString failed_name = failed < 0 ? QString() : QFileInfo(files[failed]).fileName();
        for (int row = 0; row < 3; ++row) {
            SCOPED_TRACE(row);
            EXPECT_TRUE(w.merge_row_checked(row));
            EXPECT_EQ(w.merge_row_text(row, 5), row == failed ? text("TISHI", "sb") : ready);
        }
        ASSERT_EQ(texts(services_).size(), 1);
        if (c.fault == Fault::stop) {
            EXPECT_EQ(texts(services_)[0], text("TISHI", "hbtz"));
        } else {
            const QString message = texts(services_)[0];
            ASSERT_GE(failed, 0);
            // With an empty cause the text contains "()" where the cause belongs. The message must
            // match up to that point and be longer than the whole, which shows that a cause was
            // filled in.
            const QString named = text("TISHI", "hbsbwj").arg(failed_name, QString());
            EXPECT_TRUE(message.startsWith(named.left(named.indexOf(QStringLiteral("()")))))
                << message.toStdString();
            EXPECT_GT(message.size(), named.size()) << "no cause given: " << message.toStdString();
            if (c.fault == Fault::full_disk) {
                EXPECT_TRUE(message.contains(QStringLiteral("no space left on device"),
                                             Qt::CaseInsensitive))
                    << message.toStdString();
            }
        }
        EXPECT_TRUE(names_in(out_).empty());
        if (small.mounted() && c.fault == Fault::full_disk) {
            // Only the file that filled the disk is left, so the partial output was removed. It is
            // deleted to give the folder its space back.
            EXPECT_EQ(names_in(folder_.path() / "small"), std::vector<std::string>{"filler"});
            fs::remove(folder_.path() / "small" / "filler");
        }

        // Put right what went wrong, and merge again: every input is in the output.
        fs::copy_file(two, files[1].toStdString(), fs::copy_options::overwrite_existing);
        static_cast<QComboBox*>(w.control(W::kOutputBox))
            ->setEditText(QString::fromStdString(out_.string()));
        services_.messages.clear();
        press(w, W::kMerge);
        finish(w);
        EXPECT_EQ(texts(services_), QStringList{text("TISHI", "hbcg")});
        for (int row = 0; row < 3; ++row) {
            EXPECT_EQ(w.merge_row_text(row, 5), text("TISHI", "wc")) << row;
            EXPECT_FALSE(w.merge_row_checked(row)) << row;
        }
        ASSERT_EQ(names_in(out_), std::vector<std::string>{"one.mp3"});
        EXPECT_NEAR(std::atof(ffprobe((out_ / "one.mp3").string())["duration"].c_str()), 125.0,
                    0.3);
        window_.reset();
    }
    if (!small.mounted())
        GTEST_SKIP() << "mounting a tmpfs is not permitted here: full disk skipped";
}

// A signal during a merge stops it as its Stop button does, shows nothing and
// closes the window with its settings written.
TEST_F(WindowLaunch, CloseSignalDuringAMergeStopsItAndClosesTheWindow) {
    const std::vector<std::string> silence = {
        "-f", "lavfi", "-i", "anullsrc=sample_rate=44100:channel_layout=stereo", "-t", "40"};
    W& w = open(out_);
    // The window has to be visible first, otherwise the later wait for it to disappear would
    // succeed at once.
    w.show();
    w.mode_tab()->setCurrentIndex(1);
    add({input(fixture("launch_silence40a.flac", silence), "one.flac"),
         input(fixture("launch_silence40b.flac", silence), "two.flac")});
    int closings = 0;
    QObject::connect(&w, &W::closing, [&] { ++closings; });
    // Puts another value into the settings file behind the window's back. Finding the output
    // folder there at the end shows that the closing window wrote its settings.
    write_profile_string(folder_.file("setting.ini"), "PATH", "name", "changed meanwhile");
    services_.on_modal("tonvale::ProgressDialog", [&](QDialog& d) {
        // The zero timer fires inside the loop that exec() starts, so the close arrives while the
        // progress window is up. Waiting for progress above 0 makes sure the merge is under way.
        QTimer::singleShot(0, &w, [&] {
            EXPECT_TRUE(wait_until([&] { return w.job().progress_percent.load() > 0; }, 30000));
            w.close_for_signal();
        });
        return d.exec();
    });

    press(w, W::kMerge);
    finish(w);
    ASSERT_TRUE(wait_until([&] { return !w.isVisible(); }));

    EXPECT_EQ(w.job().stop_requested.load(), 1);
    EXPECT_TRUE(services_.messages.isEmpty()) << texts(services_).join(" | ").toStdString();
    EXPECT_EQ(closings, 1);
    EXPECT_EQ(settings_value("PATH", "name"), out_.string());
    EXPECT_TRUE(names_in(out_).empty());
    // As after a press of Stop, the rows keep their ticks and could be merged again.
    EXPECT_TRUE(w.merge_row_checked(0));
    EXPECT_TRUE(w.merge_row_checked(1));
}

// The child half of the next test: cuts a mislabelled input and, once the
// worker runs, tells the parent and waits to be killed.
TEST_F(WindowLaunch, DISABLED_ChildCutWaitingToBeKilled) {
    const char* input_path = std::getenv("TONVALE_CHILD_INPUT");
    const char* ready = std::getenv("TONVALE_CHILD_READY");
    // The variables are set by the parent alone, so a run of all disabled tests skips this one
    // instead of waiting forever.
    if (!input_path || !ready) GTEST_SKIP() << "run by KillDuringAMislabelledCut only";
    W& w = open(out_);
    load_and_clip(w, QString::fromUtf8(input_path), 1000, 8000);
    services_.on_modal("tonvale::ProgressDialog", [&](QDialog&) {
        write_file(ready, "running");
        // Not returning keeps the process inside the cut until the signal comes. The return below
        // is not reached; it gives the lambda its int result.
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
        return 0;
    });
    press(w, W::kConvert);
}

// kill -9 of a process in the middle of a mislabelled input's cut leaves the
// input under its own name with the same bytes.
TEST_F(WindowLaunch, KillDuringAMislabelledCutLeavesTheInputAlone) {
    const QString file = input(adts_tone(), "song.mp3");
    const std::string original = read_file(file.toStdString());
    const std::string ready = (folder_.path() / "ready").string();
    // Both strings are built before the fork: the child should not allocate between fork and exec,
    // and putenv() keeps the pointer it is given instead of copying the text.
    const std::string input_env = "TONVALE_CHILD_INPUT=" + file.toStdString();
    const std::string ready_env = "TONVALE_CHILD_READY=" + ready;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A fresh process image: nothing of this process's threads is shared.
        putenv(const_cast<char*>(input_env.c_str()));
        putenv(const_cast<char*>(ready_env.c_str()));
        execl("/proc/self/exe", "launch_window_test",
              "--gtest_filter=WindowLaunch.DISABLED_ChildCutWaitingToBeKilled",
              "--gtest_also_run_disabled_tests", static_cast<char*>(nullptr));
        // Reached only if execl() fails. _exit() leaves without running the exit handlers and test
        // reporting copied from the parent.
        _exit(127);
    }
    // The result is stored and checked later, so that the child is killed and collected even if it
    // never got ready.
    const bool started = wait_until([&] { return fs::exists(ready); }, 60000);
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(started) << "the child never started its cut";
    // False if the child ended by itself, for example through a failed exec or a skipped test;
    // then the input would have been left alone for the wrong reason.
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(names_in(in_), std::vector<std::string>{"song.mp3"});
    EXPECT_EQ(read_file(file.toStdString()), original);
}

}  // namespace
}  // namespace tonvale::test

// Cut and merge from the real main window: its buttons, its timer 1, the
// real worker, progress window and encode settings dialog. The test services
// answer the dialogs and record the message boxes; SDL plays to its dummy
// driver.
#include <chrono>
#include <filesystem>
#include <sys/mount.h>
#include <thread>

#include <QAbstractButton>
#include <QComboBox>
#include <QKeyEvent>
#include <QPushButton>

#include "app/conversion_launcher.h"
#include "controls/en_tab_ctrl.h"
#include "controls/time_wnd.h"
#include "dialogs/cav_convert_dlg.h"
#include "dialogs/ccut_settings.h"
#include "engine/conversion_job.h"
#include "engine/output_naming.h"
#include "tests/app/window_fixture.h"
#include "tests/launch/launch_support.h"

namespace tonvale::test {
namespace {

namespace fs = std::filesystem;
using W = CBrellixDlg;

std::string adts_tone() {
    return fixture("launch_adts10.aac", tone_args(440, 10, 44100, 2, "aac"));
}

class WindowLaunch : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        install_shipped_settings();
        out_ = folder_.path() / "out";
        in_ = folder_.path() / "in";
        fs::create_directories(out_);
        fs::create_directories(in_);
    }

    W& open(const fs::path& output_folder) {
        W& w = open_window();
        static_cast<QComboBox*>(w.control(W::kOutputBox))
            ->setEditText(QString::fromStdString(output_folder.string()));
        return w;
    }

    QString text(const char* section, const char* key) const {
        return shipped_text("english.ini", section, key);
    }

    QString input(const std::string& from, const std::string& name) {
        fs::copy_file(from, in_ / name, fs::copy_options::overwrite_existing);
        return QString::fromStdString((in_ / name).string());
    }

    // Loads `file` in the cut mode and sets the clip with Start Point and End
    // Point at the positions the typed times move the playback to.
    void load_and_clip(W& w, const QString& file, int start_ms, int end_ms) {
        add({file});
        ASSERT_EQ(w.current_file(), file);
        ASSERT_TRUE(wait_until([&] { return w.playbacks_started() == 1; }));
        set_time(w.start_time_control(), start_ms);
        w.clip_time_changed(W::kStartTime);
        w.set_start_point();
        set_time(w.end_time_control(), end_ms);
        w.clip_time_changed(W::kEndTime);
        w.set_end_point();
        ASSERT_EQ(w.clip_start_ms(), start_ms);
        ASSERT_EQ(w.clip_end_ms(), end_ms);
    }

    static void press(W& w, int id) { static_cast<QAbstractButton*>(w.control(id))->click(); }

    // Runs the event loop until the launcher has seen its job end.
    static void finish(W& w) {
        ASSERT_TRUE(wait_until([&] { return !w.launcher().running(); }, 60000));
    }

    fs::path out_;
    fs::path in_;
};

TEST_F(WindowLaunch, WholeCutRoad) {
    for (const char* open_setting : {"1", "0"}) {
        SCOPED_TRACE(std::string("[DIR] open=") + open_setting);
        write_settings(std::string("[LANGUAGE]\nfile=english.ini\n[DIR]\nopen=") + open_setting +
                       "\n");
        services_.messages.clear();
        services_.shell_opened.clear();
        fs::remove_all(out_);
        fs::create_directories(out_);
        W& w = open(out_);
        const QString file = input(tone_mp3(), "song.mp3");
        load_and_clip(w, file, 2000, 5000);
        const std::string expected = unique_output_path(out_.string(), "song", ".mp3");

        press(w, W::kConvert);
        finish(w);

        EXPECT_EQ(texts(services_), QStringList{text("TISHI", "jqcg")});
        ASSERT_TRUE(fs::exists(expected)) << expected;
        EXPECT_NEAR(std::atof(ffprobe(expected)["duration"].c_str()), 3.0, 0.1);
        if (std::string(open_setting) == "1")
            EXPECT_EQ(services_.shell_opened, QStringList{QString::fromStdString(out_.string())});
        else
            EXPECT_TRUE(services_.shell_opened.isEmpty())
                << services_.shell_opened.join(",").toStdString();
        // The progress window wrote its box state back at the normal end.
        EXPECT_EQ(settings_value("DIR", "open"), open_setting);
        window_.reset();
    }
}

TEST_F(WindowLaunch, MislabelledInputKeepsItsNameWhetherTheCutEndsOrIsStopped) {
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
            services_.on_modal("tonvale::CAVConvertDlg", [](QDialog& d) {
                static_cast<CAVConvertDlg&>(d).stop_button()->click();
                return d.result();
            });
        }

        press(w, W::kConvert);
        finish(w);

        EXPECT_EQ(texts(services_), stop ? QStringList{} : QStringList{text("TISHI", "jqcg")});
        EXPECT_EQ(w.current_file(), file);
        EXPECT_EQ(read_file(file.toStdString()), original);
        EXPECT_FALSE(fs::exists(in_ / "song.aac"));
        if (!stop) {
            ASSERT_EQ(names_in(out_), std::vector<std::string>{"song.mp3"});
            EXPECT_EQ(ffprobe((out_ / "song.mp3").string())["codec_name"], "aac");
        }
        for (const auto& name : names_in(out_)) EXPECT_EQ(fs::path(name).extension(), ".mp3");
        window_.reset();
        services_.on_modal("tonvale::CAVConvertDlg", {});
    }
}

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
        services_.on_modal("tonvale::CCutSettings", [begin_cut](QDialog& d) {
            auto& dlg = static_cast<CCutSettings&>(d);
            if (!begin_cut) {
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

        if (begin_cut) {
            EXPECT_EQ(texts(services_),
                      QStringList({text("TISHI", "jqsb"), text("TISHI", "jqcg")}));
            ASSERT_EQ(names_in(out_), std::vector<std::string>{"tone.mp3"});
            auto info = ffprobe((out_ / "tone.mp3").string());
            EXPECT_EQ(info["codec_name"], "mp3");
            EXPECT_EQ(info["sample_rate"], "24000");
            EXPECT_EQ(info["bit_rate"], "80000");
            EXPECT_NEAR(std::atof(info["duration"].c_str()), 3.0, 0.1);
        } else {
            EXPECT_EQ(texts(services_), QStringList{text("TISHI", "jqsb")});
            EXPECT_EQ(services_.modal_dialogs,
                      QStringList({"tonvale::CAVConvertDlg", "tonvale::CCutSettings"}));
            EXPECT_TRUE(names_in(out_).empty());
        }
        window_.reset();
    }
}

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
    services_.on_modal("tonvale::CAVConvertDlg", [&](QDialog& d) {
        d.show();
        for (int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
            QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(&d, &down);
        }
        stops_before = w.job().stop_requested.load();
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
    const bool mounts = ro.mounted() && small.mounted();
    struct Case {
        const char* name;
        fs::path folder;
        int start_ms;
        int end_ms;
        bool load;
        QString want;
    };
    const std::vector<Case> cases = {
        {"end before start", out_, 3000, 1000, true,
         "Set clip time is not correct! End Point must more than Start Point, please reset clip "
         "time!"},
        {"end equal to start", out_, 3000, 3000, true,
         "Set clip time is not correct! End Point must more than Start Point, please reset clip "
         "time!"},
        {"no file loaded", out_, 0, 1000, false, text("TISHI", "qxtjsp")},
        {"folder missing", folder_.path() / "gone", 0, 1000, true, text("TISHI", "mlbcz")},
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
        set_time(w.start_time_control(), c.start_ms);
        set_time(w.end_time_control(), c.end_ms);
        w.job().current_input.store(-7);
        press(w, W::kConvert);
        EXPECT_EQ(texts(services_), QStringList{c.want});
        EXPECT_EQ(w.job().current_input.load(), -7);
        EXPECT_FALSE(w.launcher().running());
        EXPECT_TRUE(names_in(out_).empty());
        window_.reset();
    }
    if (!mounts) GTEST_SKIP() << "mounting a tmpfs is not permitted here: folder cases skipped";
}

}  // namespace
}  // namespace tonvale::test

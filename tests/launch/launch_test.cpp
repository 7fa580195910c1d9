// The three launches and the monitor over a stand-in main window, the real
// conversion worker and the real progress and encode settings dialogs. The
// test services record every message box and answer the dialogs.
#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <gtest/gtest.h>

#include "app/conversion_launcher.h"
#include "dialogs/merge_format_dialog.h"
#include "dialogs/output_format.h"
#include "dialogs/progress_dialog.h"
#include "dialogs/reencode_dialog.h"
#include "engine/output/output_naming.h"
#include "tests/launch/launch_support.h"
#include "tests/launch/stand_in_host.h"
#include "tests/support/fixtures.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_services.h"

namespace tonvale {
namespace {

namespace fs = std::filesystem;
using test::ffprobe;
using test::marked;
using test::MountedFolder;
using test::names_in;
using test::texts;
using test::tone_mp3;

QString no_write_right(const char* format) {
    return QStringLiteral(
               "Can not create %1 file, please click browse button to save as a different folder!")
        .arg(QLatin1String(format));
}
const QString kNoWriteRight = no_write_right("mp3");
const QString kNoSpace = QString::fromUtf8(
    "Not enough disk space，Please click browse button to save as other directory!");
const QString kClipTimeWrong = QStringLiteral(
    "Set clip time is not correct! End Point must more than Start Point, please reset clip time!");

class Launch : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { test::qt_app(); }
    void SetUp() override {
        test::load_marked_language(lang.path().string());
        services_scope = std::make_unique<platform::ScopedServices>(services);
        out_dir = work.path() / "out";
        in_dir = work.path() / "in";
        fs::create_directories(out_dir);
        fs::create_directories(in_dir);
        host.folder_text = QString::fromStdString(out_dir.string());
        // A folder that does not exist is made only when the user says so:
        // here they say no, unless a test says otherwise.
        services.on_modal("QMessageBox", [this](QDialog& d) {
            auto& box = static_cast<QMessageBox&>(d);
            questions << box.text();
            box.button(answer_yes ? QMessageBox::Yes : QMessageBox::No)->click();
            return box.result();
        });
    }
    void TearDown() override { host.wait_until_idle(); }

    // Copies a fixture into the input folder under `name`.
    QString input(const std::string& fixture_path, const std::string& name) {
        const fs::path to = in_dir / name;
        fs::copy_file(fixture_path, to, fs::copy_options::overwrite_existing);
        return QString::fromStdString(to.string());
    }

    // Answers the encode settings dialog with these list texts and Begin Cut.
    void answer_encode_settings(const QString& sample, const QString& bit_rate) {
        services.on_modal("tonvale::ReencodeDialog", [=](QDialog& d) {
            auto& dlg = static_cast<ReencodeDialog&>(d);
            dlg.sample_list()->setCurrentText(sample);
            dlg.bit_rate_list()->setCurrentText(bit_rate);
            dlg.begin_cut_button()->click();
            return dlg.result();
        });
    }

    QStringList questions;  // every question asked, in order
    bool answer_yes = false;
    test::TempDir lang;
    test::TempDir work;
    fs::path out_dir;
    fs::path in_dir;
    platform::TestServices services;
    std::unique_ptr<platform::ScopedServices> services_scope;
    test::StandInHost host;
};

TEST_F(Launch, CutWritesTheClipUnderAUniqueNameAndReports) {
    for (const bool open_folder : {false, true}) {
        SCOPED_TRACE(open_folder ? "open folder when done" : "folder stays closed");
        fs::remove_all(out_dir);
        fs::create_directories(out_dir);
        services.messages.clear();
        services.shell_opened.clear();
        // Names already taken in the output folder push the output to song(1).mp3.
        test::write_file((out_dir / "song.mp3").string(), "taken");
        test::write_file((out_dir / "song(0).mp3").string(), "taken");
        host.file = input(tone_mp3(), "song.mp3");
        host.start_ms = 2000;
        host.end_ms = 5000;
        host.open_when_done = open_folder;

        host.launcher->launch_cut();
        host.wait_until_idle();

        EXPECT_EQ(texts(services), QStringList{marked("TISHI", "jqcg")});
        ASSERT_TRUE(fs::exists(out_dir / "song(1).mp3")) << "outputs: " << names_in(out_dir).size();
        // A copy cut of an MP3 decodes to the asked stretch, to the sample.
        EXPECT_NEAR(test::decoded_seconds((out_dir / "song(1).mp3").string()), 3.0, 1.0 / 44100);
        EXPECT_EQ(test::read_file((out_dir / "song.mp3").string()), "taken");
        EXPECT_EQ(host.output_folder, host.folder_text);
        EXPECT_GE(host.player_stops, 1);
        if (open_folder)
            EXPECT_EQ(services.shell_opened, QStringList{host.folder_text});
        else
            EXPECT_TRUE(services.shell_opened.isEmpty())
                << services.shell_opened.join(", ").toStdString();
        EXPECT_FALSE(host.monitor_timer.isActive());
        EXPECT_EQ(services.modal_dialogs, QStringList{"tonvale::ProgressDialog"});
        services.modal_dialogs.clear();
    }
}

// A mislabelled input is never renamed: its clip gets the container of what
// it really holds, whether the cut ends, is stopped, or a file of the real
// name already lies beside it.
TEST_F(Launch, MislabelledInputIsNeverRenamed) {
    const std::string adts =
        test::fixture("launch_adts10.aac", test::tone_args(440, 10, 44100, 2, "aac"));
    struct Case {
        const char* name;
        bool output_beside_input;
        bool other_file;  // the user's own song.aac beside the input
        bool stop;
        std::vector<std::string> want_out;  // names in the output folder
    };
    const Case cases[] = {
        {"elsewhere", false, false, false, {"song.aac"}},
        {"beside the input", true, false, false, {"song.aac", "song.mp3"}},
        {"beside the user's song.aac", true, true, false, {"song(0).aac", "song.aac", "song.mp3"}},
        {"stopped", false, false, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(in_dir);
        fs::remove_all(out_dir);
        fs::create_directories(in_dir);
        fs::create_directories(out_dir);
        services.messages.clear();
        host.file = input(adts, "song.mp3");
        if (c.other_file) test::write_file((in_dir / "song.aac").string(), "the user's other file");
        const std::string original = test::read_file(host.file.toStdString());
        host.folder_text =
            QString::fromStdString((c.output_beside_input ? in_dir : out_dir).string());
        host.start_ms = 1000;
        host.end_ms = c.stop ? 9000 : 4000;
        services.on_modal("tonvale::ProgressDialog", [](QDialog& d) { return d.exec(); });
        if (c.stop) {
            services.on_modal("tonvale::ProgressDialog", [](QDialog& d) {
                static_cast<ProgressDialog&>(d).stop_button()->click();
                return d.result();
            });
        }

        host.launcher->launch_cut();
        host.wait_until_idle();

        EXPECT_EQ(texts(services), c.stop ? QStringList{} : QStringList{marked("TISHI", "jqcg")});
        EXPECT_EQ(host.file, QString::fromStdString((in_dir / "song.mp3").string()));
        EXPECT_EQ(test::read_file((in_dir / "song.mp3").string()), original);
        if (c.other_file) {
            EXPECT_EQ(test::read_file((in_dir / "song.aac").string()), "the user's other file");
        }
        if (!c.output_beside_input) {
            EXPECT_EQ(names_in(in_dir), std::vector<std::string>{"song.mp3"});
        }
        const fs::path folder = c.output_beside_input ? in_dir : out_dir;
        if (c.stop) {
            // Whatever the worker wrote before it saw the stop is named for AAC too.
            for (const auto& name : names_in(out_dir))
                EXPECT_EQ(fs::path(name).extension(), ".aac");
            continue;
        }
        EXPECT_EQ(names_in(folder), c.want_out);
        const std::string output = (folder / c.want_out.front()).string();
        EXPECT_EQ(ffprobe(output)["codec_name"], "aac");
        EXPECT_NEAR(test::decoded_seconds(output), 3.0, 0.05);
    }
}

TEST_F(Launch, FailedCopyCutOffersTheMp3Retry) {
    // No muxer writes ".xyz": the copy fails at once.
    host.file = input(tone_mp3(), "tone.xyz");
    host.start_ms = 1000;
    host.end_ms = 4000;
    answer_encode_settings(QStringLiteral("24000 Hz"), QStringLiteral("80 kbps"));

    host.launcher->launch_cut();
    host.wait_until_idle();

    // The failure names the file and the cause.
    ASSERT_EQ(texts(services).size(), 2);
    EXPECT_TRUE(texts(services)[0].startsWith(marked("TISHI", "jqsbwj") + " tone.xyz "))
        << texts(services)[0].toStdString();
    EXPECT_GT(texts(services)[0].size(), (marked("TISHI", "jqsbwj") + " tone.xyz ").size());
    EXPECT_EQ(texts(services)[1], marked("TISHI", "jqcg"));
    EXPECT_EQ(services.modal_dialogs,
              QStringList({"tonvale::ProgressDialog", "tonvale::ReencodeDialog",
                           "tonvale::ProgressDialog"}));
    ASSERT_EQ(names_in(out_dir), std::vector<std::string>{"tone.mp3"});
    auto info = ffprobe((out_dir / "tone.mp3").string());
    EXPECT_EQ(info["codec_name"], "mp3");
    EXPECT_EQ(info["sample_rate"], "24000");
    EXPECT_EQ(info["bit_rate"], "80000");
    EXPECT_EQ(info["channels"], "2");
    EXPECT_NEAR(std::atof(info["duration"].c_str()), 3.0, 0.1);
}

TEST_F(Launch, EscapeInTheEncodeSettingsStartsNothing) {
    host.file = input(tone_mp3(), "tone.xyz");
    host.start_ms = 1000;
    host.end_ms = 4000;
    services.on_modal("tonvale::ReencodeDialog", [](QDialog& d) {
        d.reject();
        return d.result();
    });

    host.launcher->launch_cut();
    host.wait_until_idle();

    ASSERT_EQ(texts(services).size(), 1);
    EXPECT_TRUE(texts(services)[0].startsWith(marked("TISHI", "jqsbwj") + " tone.xyz "));
    EXPECT_EQ(services.modal_dialogs,
              QStringList({"tonvale::ProgressDialog", "tonvale::ReencodeDialog"}));
    EXPECT_EQ(host.timer_starts, 1);
    EXPECT_TRUE(names_in(out_dir).empty()) << names_in(out_dir).front();
    EXPECT_FALSE(host.launcher->running());
}

// A tmpfs of our own: read-only, or too small. Tests run as root; where
// mounting is not permitted they are skipped.
class Merge : public Launch {
  protected:
    void SetUp() override {
        Launch::SetUp();
        merge_output_format = OutputFormat{"MP3", 128000, 44100, 2};
    }
    void add_row(const std::string& path, const char* clip_end, bool checked = true) {
        test::MergeRow row;
        row.path = QString::fromStdString(path);
        row.clip_end = QString::fromLatin1(clip_end);
        row.checked = checked;
        host.rows.push_back(row);
    }
};

TEST_F(Merge, ThreeFormatsJoinIntoOneMp3NamedAfterTheFirstRow) {
    add_row(test::fixture("launch_m1.mp3", test::tone_args(440, 3, 44100, 2, "libmp3lame")),
            "00:00:03.000");
    add_row(test::fixture("launch_unticked.wav", test::tone_args(330, 1, 44100, 1)), "00:00:01.000",
            false);
    add_row(test::fixture("launch_m2.wav", test::tone_args(550, 2, 48000, 1)), "00:00:02.000");
    add_row(test::fixture("launch_m3.flac", test::tone_args(660, 2, 22050, 2)), "00:00:02.000");
    host.cut = false;

    host.launcher->launch_merge();
    host.wait_until_idle();

    EXPECT_EQ(texts(services), QStringList{marked("TISHI", "hbcg")});
    for (int row : {0, 2, 3}) {
        EXPECT_EQ(host.rows[static_cast<std::size_t>(row)].status, marked("TISHI", "wc"))
            << "row " << row;
        EXPECT_FALSE(host.rows[static_cast<std::size_t>(row)].checked) << "row " << row;
    }
    EXPECT_FALSE(host.rows[1].checked);
    EXPECT_TRUE(host.rows[1].status.isEmpty());
    ASSERT_EQ(names_in(out_dir), std::vector<std::string>{"launch_m1.mp3"});
    const auto info = ffprobe((out_dir / "launch_m1.mp3").string());
    EXPECT_EQ(info.at("codec_name"), "mp3");
    EXPECT_EQ(info.at("sample_rate"), "44100");
    EXPECT_NEAR(std::atof(info.at("duration").c_str()), 7.0, 0.15);
    EXPECT_EQ(host.job_.merge_total_seconds, 7);
}

// The run's end reaches the launcher by itself, on the window's thread, once
// the worker has returned, whether or not the progress timer ever ticks: with
// the timer set to an hour, a cut and a merge each end once, with their
// message, their output and the progress window closed.
TEST_F(Merge, TheRunsEndArrivesWithoutAnyProgressTick) {
    host.monitor_timer.setInterval(3600 * 1000);
    add_row(test::fixture("launch_m1.mp3", test::tone_args(440, 3, 44100, 2, "libmp3lame")),
            "00:00:03.000");
    add_row(test::fixture("launch_m2.wav", test::tone_args(550, 2, 48000, 1)), "00:00:02.000");
    struct Case {
        const char* name;
        bool merge;
        const char* message;
        const char* output;
        double seconds;
        double tolerance;
    };
    const Case cases[] = {
        // A copy cut of an MP3 decodes to the asked stretch, to the sample.
        {"cut", false, "jqcg", "song.mp3", 2.0, 1.0 / 44100},
        {"merge", true, "hbcg", "launch_m1.mp3", 5.0, 0.15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        services.messages.clear();
        host.ends = 0;
        host.cut = !c.merge;
        host.file = input(tone_mp3(), "song.mp3");
        host.start_ms = 1000;
        host.end_ms = 3000;
        ProgressDialog* shown = nullptr;
        services.on_modal("tonvale::ProgressDialog", [&](QDialog& d) {
            shown = static_cast<ProgressDialog*>(&d);
            return d.exec();
        });

        if (c.merge)
            host.launcher->launch_merge();
        else
            host.launcher->launch_cut();
        host.wait_until_idle();

        EXPECT_FALSE(host.launcher->running());
        EXPECT_EQ(texts(services), QStringList{marked("TISHI", c.message)});
        EXPECT_EQ(host.ends, 1);
        EXPECT_TRUE(host.every_end_on_window_thread);
        EXPECT_EQ(host.timer_ticks, 0) << "the end was polled for, not delivered";
        ASSERT_NE(shown, nullptr);
        EXPECT_FALSE(shown->isVisible());
        const fs::path out = out_dir / c.output;
        ASSERT_TRUE(fs::exists(out));
        EXPECT_NEAR(test::decoded_seconds(out.string()), c.seconds, c.tolerance);
    }
}

TEST_F(Merge, ProgressWindowShowsTheCountOfFinishedInputs) {
    add_row(test::fixture("launch_m1.mp3", test::tone_args(440, 3, 44100, 2, "libmp3lame")),
            "00:00:03.000");
    add_row(test::fixture("launch_m2.wav", test::tone_args(550, 2, 48000, 1)), "00:00:02.000");
    host.cut = false;
    QString last_count_line;
    int last_overall = -1;
    services.on_modal("tonvale::ProgressDialog", [&](QDialog& d) {
        auto& dlg = static_cast<ProgressDialog&>(d);
        QObject::connect(&dlg, &QDialog::finished, [&] {
            last_count_line = dlg.count_line();
            last_overall = dlg.overall_bar()->value();
        });
        return dlg.exec();
    });

    host.launcher->launch_merge();
    host.wait_until_idle();

    EXPECT_EQ(last_count_line,
              QStringLiteral("2 %1 2 %2").arg(marked("TISHI", "wjwczg"), marked("TISHI", "wj1")));
    EXPECT_EQ(last_overall, 100);
}

TEST_F(Merge, VanishedOutputIsNeverASuccess) {
    add_row(test::fixture("launch_long40.flac", test::tone_args(440, 40, 44100, 2)),
            "00:00:40.000");
    add_row(test::fixture("launch_m2.wav", test::tone_args(550, 2, 48000, 1)), "00:00:02.000");
    host.cut = false;
    const fs::path output = out_dir / "launch_long40.mp3";
    services.on_modal("tonvale::ProgressDialog", [&](QDialog& d) {
        // The worker creates the output when it sets up input 0; remove it
        // from under the worker, then let the monitor follow the job.
        QElapsedTimer clock;
        clock.start();
        while (!fs::exists(output) && clock.elapsed() < 10000)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        fs::remove(output);
        return d.exec();
    });

    host.launcher->launch_merge();
    host.wait_until_idle();

    ASSERT_EQ(texts(services).size(), 1);
    EXPECT_TRUE(texts(services)[0].startsWith(marked("TISHI", "hbsbwj") + " launch_m2.wav "))
        << texts(services)[0].toStdString();
    EXPECT_TRUE(services.shell_opened.isEmpty());
    for (const auto& row : host.rows) EXPECT_TRUE(row.checked);
}

TEST_F(Merge, StopSaysSoAndGivesTheRowsBack) {
    add_row(test::fixture("launch_long40.flac", test::tone_args(440, 40, 44100, 2)),
            "00:00:40.000");
    add_row(test::fixture("launch_m2.wav", test::tone_args(550, 2, 48000, 1)), "00:00:02.000");
    host.cut = false;
    services.on_modal("tonvale::ProgressDialog", [&](QDialog& d) {
        auto& dlg = static_cast<ProgressDialog&>(d);
        QElapsedTimer clock;
        clock.start();
        while (host.job_.progress_percent.load() < 1 && clock.elapsed() < 10000)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        dlg.stop_button()->click();
        return dlg.result();
    });

    host.launcher->launch_merge();
    host.wait_until_idle();

    EXPECT_EQ(texts(services), QStringList{marked("TISHI", "hbtz")});
    EXPECT_FALSE(host.monitor_timer.isActive());
    EXPECT_EQ(host.job_.read_status(1), kStatusPending);
    EXPECT_TRUE(host.rows[1].checked);
    EXPECT_TRUE(host.rows[0].checked);
    EXPECT_TRUE(host.rows[0].status.isEmpty());
}

// Every refusal shows its message, starts no worker and writes nothing.
TEST_F(Launch, RefusalsStartNoWorker) {
    struct Case {
        const char* name;
        std::function<void(test::StandInHost&)> setup;
        bool merge;
        QString want;  // empty: no message at all
    };
    const std::string mp3 = tone_mp3();
    auto cut_of = [&](int start, int end) {
        return [=, this](test::StandInHost& h) {
            h.file = input(mp3, "a.mp3");
            h.start_ms = start;
            h.end_ms = end;
        };
    };
    auto rows = [&](int ticked, int unticked) {
        return [=](test::StandInHost& h) {
            for (int i = 0; i < ticked + unticked; ++i) {
                test::MergeRow r;
                r.path = QString::fromStdString(mp3);
                r.clip_end = QStringLiteral("00:00:01.000");
                r.checked = i < ticked;
                h.rows.push_back(r);
            }
        };
    };
    const Case cases[] = {
        {"end equal to start", cut_of(3000, 3000), false, kClipTimeWrong},
        {"end before start", cut_of(3000, 1000), false, kClipTimeWrong},
        {"no file loaded", [](test::StandInHost& h) { h.end_ms = 1000; }, false,
         marked("TISHI", "qxtjsp")},
        {"loaded file gone",
         [&](test::StandInHost& h) {
             h.file = QString::fromStdString((in_dir / "gone.mp3").string());
             h.end_ms = 1000;
         },
         false,
         QStringLiteral("Can not find \"%1\". It was moved or deleted after it was added; "
                        "please add it again.")
             .arg(QString::fromStdString((in_dir / "gone.mp3").string()))},
        // Asked whether to make it; the answer here is no, and no more is said.
        {"folder missing",
         [&](test::StandInHost& h) {
             cut_of(0, 1000)(h);
             h.folder_text = QString::fromStdString((work.path() / "gone").string());
         },
         false, QString()},
        {"folder is a file",
         [&](test::StandInHost& h) {
             cut_of(0, 1000)(h);
             test::write_file((work.path() / "plain").string(), "x");
             h.folder_text = QString::fromStdString((work.path() / "plain").string());
         },
         false, marked("TISHI", "mlbcz")},
        {"folder text empty",
         [&](test::StandInHost& h) {
             cut_of(0, 1000)(h);
             h.folder_text.clear();
         },
         false, marked("TISHI", "mlbcz")},
        {"folder is a backslash",
         [&](test::StandInHost& h) {
             cut_of(0, 1000)(h);
             h.folder_text = QStringLiteral("\\");
         },
         false, QString()},
        {"merge without rows", rows(0, 0), true, marked("TISHI", "qxtjsp")},
        {"merge of one ticked row", rows(1, 3), true, marked("TISHI", "zslgwj")},
        {"merge of no ticked row", rows(0, 3), true, marked("TISHI", "zslgwj")},
        {"merge of 1000 ticked rows", rows(1000, 0), true,
         QStringLiteral("1000 files are ticked, but one merge joins at most 999 files. "
                        "Please untick some files and merge again.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::StandInHost h;
        h.folder_text = QString::fromStdString(out_dir.string());
        h.job_.current_input.store(-7);
        c.setup(h);
        services.messages.clear();
        if (c.merge) {
            h.cut = false;
            h.launcher->launch_merge();
        } else {
            h.launcher->launch_cut();
        }
        EXPECT_EQ(texts(services), c.want.isEmpty() ? QStringList{} : QStringList{c.want});
        EXPECT_EQ(h.job_.current_input.load(), -7);
        EXPECT_EQ(h.timer_starts, 0);
        EXPECT_FALSE(h.launcher->running());
        EXPECT_TRUE(names_in(out_dir).empty());
        EXPECT_FALSE(fs::exists(work.path() / "gone"));
    }
    EXPECT_EQ(questions,
              QStringList{QStringLiteral("The output folder \"%1\" does not exist. "
                                         "Create it?")
                              .arg(QString::fromStdString((work.path() / "gone").string()))});
}

// A folder named that does not exist is made when the user says yes, and
// the cut goes into it; one that cannot be made is refused with the cause.
TEST_F(Launch, AMissingFolderIsMadeWhenTheUserSaysSo) {
    answer_yes = true;
    host.file = input(tone_mp3(), "a.mp3");
    host.end_ms = 1000;
    const fs::path made = work.path() / "new" / "deeper";
    host.folder_text = QString::fromStdString(made.string());
    host.launcher->launch_cut();
    host.wait_until_idle();
    EXPECT_EQ(questions.size(), 1);
    EXPECT_EQ(texts(services), QStringList{marked("TISHI", "jqcg")});
    EXPECT_EQ(names_in(made), std::vector<std::string>{"a.mp3"});

    // Under a file no folder can be made.
    questions.clear();
    services.messages.clear();
    test::write_file((work.path() / "plain").string(), "x");
    host.folder_text = QString::fromStdString((work.path() / "plain" / "sub").string());
    host.launcher->launch_cut();
    EXPECT_EQ(questions.size(), 1);
    EXPECT_EQ(texts(services),
              QStringList{QStringLiteral("The output folder \"%1\" could not be created: %2.")
                              .arg(host.folder_text, QStringLiteral("no such file or folder"))});
    EXPECT_EQ(host.timer_starts, 1);
}

// The free space asked for is what the job will write (the engine's
// estimate), not the whole input: a short clip of a file larger than the
// folder's free space fits.
TEST_F(Launch, AShortClipOfAFileLargerThanTheFreeSpaceFits) {
    MountedFolder small(work.path() / "small", "size=128k");
    if (!small.mounted()) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    host.file = input(tone_mp3(), "a.mp3");  // about 160 kB
    ASSERT_GT(fs::file_size(host.file.toStdString()), 128u * 1024u);
    host.end_ms = 1000;
    host.folder_text = QString::fromStdString((work.path() / "small").string());
    host.launcher->launch_cut();
    host.wait_until_idle();
    EXPECT_EQ(texts(services), QStringList{marked("TISHI", "jqcg")});
    ASSERT_EQ(names_in(work.path() / "small"), std::vector<std::string>{"a.mp3"});
    EXPECT_NEAR(test::decoded_seconds((work.path() / "small" / "a.mp3").string()), 1.0,
                1.0 / 44100);
}

TEST_F(Launch, ReadOnlyOutputFolderIsRefused) {
    MountedFolder ro(work.path() / "ro", "ro,size=1m");
    if (!ro.mounted()) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    host.file = input(tone_mp3(), "a.mp3");
    host.end_ms = 1000;
    host.folder_text = QString::fromStdString((work.path() / "ro").string());
    host.launcher->launch_cut();
    EXPECT_EQ(texts(services), QStringList{kNoWriteRight});
    EXPECT_EQ(host.timer_starts, 0);
}

// The refusal names the format the merge would have written.
TEST_F(Merge, ReadOnlyOutputFolderIsRefusedNamingTheFormat) {
    MountedFolder ro(work.path() / "ro", "ro,size=1m");
    if (!ro.mounted()) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    add_row(tone_mp3(), "00:00:01.000");
    add_row(tone_mp3(), "00:00:01.000");
    host.cut = false;
    host.folder_text = QString::fromStdString((work.path() / "ro").string());
    merge_output_format.format = OutputFormatId::Flac;
    host.launcher->launch_merge();
    EXPECT_EQ(texts(services), QStringList{no_write_right("flac")});
    EXPECT_EQ(host.timer_starts, 0);
}

// A join without re-encoding that its files refuse says which file and why,
// then offers the merge that re-encodes: the format dialog, "same as the
// inputs" closed with the cause as its tool tip. The standing choice stays.
TEST_F(Merge, AJoinRefusedByItsFilesOffersTheMergeThatReencodes) {
    add_row(test::fixture("launch_j1.mp3", test::tone_args(440, 1, 44100, 2, "libmp3lame")),
            "00:00:01.000");
    add_row(test::fixture("launch_j2.flac", test::tone_args(550, 1, 44100, 2)), "00:00:01.000");
    host.cut = false;
    merge_output_format.join_without_reencoding = true;
    bool copy_offered = true;
    QString tip;
    services.on_modal("tonvale::MergeFormatDialog", [&](QDialog& d) {
        auto& dlg = static_cast<MergeFormatDialog&>(d);
        QComboBox* list = dlg.encoder_list();
        const int copy = list->findData(MergeFormatDialog::kCopyEntry);
        copy_offered = qobject_cast<QStandardItemModel*>(list->model())->item(copy)->isEnabled();
        tip = list->itemData(copy, Qt::ToolTipRole).toString();
        list->setCurrentIndex(list->findData(static_cast<int>(OutputFormatId::Flac)));
        dlg.fill_encoder_lists();
        dlg.ok_button()->click();
        return dlg.result();
    });

    host.launcher->launch_merge();
    host.wait_until_idle();

    ASSERT_EQ(texts(services).size(), 2);
    EXPECT_TRUE(texts(services)[0].startsWith(marked("TISHI", "hbsbwj") + " launch_j2.flac"))
        << texts(services)[0].toStdString();
    EXPECT_TRUE(texts(services)[0].endsWith(QStringLiteral("row 2: codec flac, row 1 has mp3)")))
        << "the cause ends without a period of its own: " << texts(services)[0].toStdString();
    // The step is the window's own text: checking the rows, not opening a file.
    EXPECT_TRUE(texts(services)[0].contains(marked("TISHI", "jchsb") +
                                            QStringLiteral(": the inputs cannot be joined")))
        << texts(services)[0].toStdString();
    EXPECT_EQ(texts(services)[1], marked("TISHI", "hbcg"));
    EXPECT_FALSE(copy_offered);
    EXPECT_EQ(tip, QStringLiteral("row 2: codec flac, row 1 has mp3 (launch_j2.flac)"));
    EXPECT_EQ(services.modal_dialogs,
              QStringList({"tonvale::ProgressDialog", "tonvale::MergeFormatDialog",
                           "tonvale::ProgressDialog"}));
    ASSERT_EQ(names_in(out_dir), std::vector<std::string>{"launch_j1.flac"});
    const auto info = ffprobe((out_dir / "launch_j1.flac").string());
    EXPECT_EQ(info.at("codec_name"), "flac");
    EXPECT_NEAR(std::atof(info.at("duration").c_str()), 2.0, 0.1);
    EXPECT_TRUE(merge_output_format.join_without_reencoding);
}

TEST_F(Merge, DiskFilledByTheOutputIsNeverASuccess) {
    // The folder has room for the 80 s of 128 kbit/s MP3 (about 1.3 MB) when
    // the merge starts, but another program fills the disk as it runs.
    MountedFolder small(work.path() / "small", "size=2m");
    if (!small.mounted()) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    const std::vector<std::string> silence = {
        "-f", "lavfi", "-i", "anullsrc=sample_rate=44100:channel_layout=stereo", "-t", "40"};
    add_row(test::fixture("launch_silence40a.flac", silence), "00:00:40.000");
    add_row(test::fixture("launch_silence40b.flac", silence), "00:00:40.000");
    ASSERT_LT(fs::file_size(host.rows[0].path.toStdString()) * 2, 200u * 1024u);
    host.cut = false;
    host.folder_text = QString::fromStdString((work.path() / "small").string());
    services.on_modal("tonvale::ProgressDialog", [&](QDialog& d) {
        test::fill_file_system(work.path() / "small", 64 * 1024);
        return d.exec();
    });

    host.launcher->launch_merge();
    host.wait_until_idle();

    // The cause is the full disk, on the input being written.
    ASSERT_EQ(texts(services).size(), 1);
    EXPECT_TRUE(texts(services)[0].startsWith(marked("TISHI", "hbsbwj") + " launch_silence40"))
        << texts(services)[0].toStdString();
    EXPECT_TRUE(texts(services)[0].contains("no space left on device", Qt::CaseInsensitive))
        << texts(services)[0].toStdString();
    EXPECT_TRUE(services.shell_opened.isEmpty());
    // The unfinished output is not left behind as if it were a result.
    EXPECT_EQ(names_in(work.path() / "small"), std::vector<std::string>{"filler"});
}

TEST_F(Launch, FullOutputFolderIsRefused) {
    MountedFolder small(work.path() / "small", "size=64k");
    if (!small.mounted()) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    host.file = input(tone_mp3(), "a.mp3");  // about 160 kB
    ASSERT_GT(fs::file_size(host.file.toStdString()), 64u * 1024u);
    host.end_ms = 1000;
    host.folder_text = QString::fromStdString((work.path() / "small").string());
    host.launcher->launch_cut();
    EXPECT_EQ(texts(services), QStringList{kNoSpace});
    EXPECT_EQ(host.timer_starts, 0);
    EXPECT_TRUE(names_in(work.path() / "small").empty());
}

}  // namespace
}  // namespace tonvale

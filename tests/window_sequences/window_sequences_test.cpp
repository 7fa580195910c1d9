// Random sequences of what a user does, through the real main window: add
// and drop files (good, damaged, mislabelled, missing, non-audio, a folder),
// play, pause, seek, stop, set the clip, cut the clip out of the file or send
// it to the merge list, tick and move rows, switch mode and language, convert
// or merge, and stop the job from the progress window or let it end; the
// encode dialog after a failed copy is answered either way.
//
// After every sequence the window is closed, no playback and no job is left
// running, every input is exactly as it was (bytes and names), and every file
// in the output folder is a usable file: a finished result or a stopped
// cut's shorter one. A failed or stopped merge leaves nothing.

#include <filesystem>
#include <random>
#include <set>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>

#include "app/conversion_launcher.h"
#include "controls/bitmap_slider.h"
#include "controls/mode_tab_bar.h"
#include "controls/time_edit.h"
#include "dialogs/progress_dialog.h"
#include "dialogs/reencode_dialog.h"
#include "engine/input/probe.h"
#include "player/player.h"
#include "tests/app/window_fixture.h"

namespace tonvale::test {
namespace {

namespace fs = std::filesystem;
using W = MainWindow;

constexpr int kSequences = 80;
constexpr int kBlocks = 16;
constexpr int kSteps = 16;

std::map<std::string, std::string> snapshot(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        files[e.path().string()] = e.is_regular_file() ? read_file(e.path().string()) : "<dir>";
    return files;
}

class WindowSequences : public WindowTest, public testing::WithParamInterface<int> {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        install_shipped_settings();
        in_ = folder_.path() / "in";
        out_ = folder_.path() / "out";
        fs::create_directories(in_);
        fs::create_directories(out_);
        const auto copy = [&](const std::string& from, const std::string& name) {
            fs::copy_file(from, in_ / name);
        };
        copy(fixture("wseq.mp3", tone_args(440, 1.5, 44100, 2, "libmp3lame")), "a.mp3");
        copy(fixture("wseq.wav", tone_args(550, 1.0, 22050, 1)), "b.wav");
        copy(fixture("wseq.flac", tone_args(660, 1.2, 48000, 2)), "c.flac");
        // AAC in a file named .mp3: a copy cut renames it for the job.
        copy(fixture("wseq-adts.aac", tone_args(440, 1.5, 44100, 2, "aac")), "d.mp3");
        const std::string mp3 = read_file((in_ / "a.mp3").string());
        write_file((in_ / "truncated.mp3").string(), mp3.substr(0, mp3.size() / 3));
        write_file((in_ / "text.mp3").string(), std::string(3000, 'x'));
        write_file((in_ / "empty.wav").string(), "");
        fs::create_directory(in_ / "folder.mp3");
        for (const char* name : {"a.mp3", "b.wav", "c.flac", "d.mp3"})
            good_ << QString::fromStdString((in_ / name).string());
        for (const char* name :
             {"truncated.mp3", "text.mp3", "empty.wav", "folder.mp3", "missing.mp3"})
            bad_ << QString::fromStdString((in_ / name).string());
    }

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    QStringList some_files() {
        QStringList files;
        // Mostly files that play, as a user's would be.
        for (int i = 1 + pick(3); i > 0; --i) {
            const QStringList& from = pick(4) == 0 ? bad_ : good_;
            files << from[pick(from.size())];
        }
        return files;
    }

    // Answers for the two dialogs a conversion can open: the progress window
    // is stopped after a random while or left to end; the encode dialog
    // after a failed copy is accepted or escaped.
    void answer_dialogs() {
        services_.on_modal("tonvale::ProgressDialog", [this](QDialog& d) {
            if (pick(2)) {
                const int after = pick(150);
                QTimer::singleShot(
                    after, &d, [&d] { static_cast<ProgressDialog&>(d).stop_button()->click(); });
            }
            return d.exec();
        });
        services_.on_modal("tonvale::ReencodeDialog", [this](QDialog& d) {
            auto& dlg = static_cast<ReencodeDialog&>(d);
            if (pick(2)) {
                dlg.begin_cut_button()->click();
            } else {
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(&dlg, &escape);
            }
            return dlg.result();
        });
    }

    void step(W& w, const std::string& where) {
        switch (pick(18)) {
            case 0:
            case 1:
                add(some_files());
                break;
            case 2:
                w.add_dropped_files(some_files());
                break;
            case 3:
            case 4:  // Play, or Pause while playing
                w.toggle_playback();
                break;
            case 5:
                w.stop();
                break;
            case 6:
                w.play_selection();
                break;
            case 7: {  // drag the position slider
                BitmapSlider* s = w.position_slider();
                const int span = s->range_max() - s->range_min();
                s->set_position(s->range_min() + (span > 0 ? pick(span + 1) : 0));
                w.slider_dragged();
                break;
            }
            case 8: {  // type a time and take it as the start or the end point
                const bool start = pick(2) == 0;
                // Mostly a start before the end; now and then the other way.
                const int ms = start ? pick(900) : 700 + pick(1300);
                set_time(start ? w.start_time_control() : w.end_time_control(), ms);
                w.take_typed_time(start ? ClipEditor::Point::Start : ClipEditor::Point::End);
                if (start)
                    w.set_start_point();
                else
                    w.set_end_point();
                break;
            }
            case 9:
                w.mode_tab()->setCurrentIndex(pick(2));
                break;
            case 10: {
                const int rows = w.merge_row_count();
                if (rows == 0) break;
                const int row = pick(rows);
                switch (pick(4)) {
                    case 0:
                        w.set_merge_row_checked(row, pick(2) == 1);
                        break;
                    case 1:
                        w.move_row_up();
                        break;
                    case 2:
                        w.move_row_down();
                        break;
                    default:
                        w.remove_selected_row();
                        break;
                }
                break;
            }
            case 11:
                w.remove_all_rows();
                break;
            case 12:
                w.switch_language(pick(11));
                break;
            case 13:
            case 14: {  // Convert or Merge, as the mode shows
                const W::Control id = w.cut_mode() ? W::kConvert : W::kMerge;
                static_cast<QAbstractButton*>(w.control(id))->click();
                ASSERT_TRUE(wait_until([&] { return !w.launcher().running(); }, 60000))
                    << where << ": the job never ends";
                break;
            }
            case 16:  // Cut out (refused without a file or a selection)
                w.cut_out_selection();
                ASSERT_TRUE(wait_until([&] { return !w.launcher().running(); }, 60000))
                    << where << ": the cut out never ends";
                break;
            case 17:  // To list
                w.add_selection_to_merge_list();
                break;
            default:  // the user waits a moment
                wait_until([] { return false; }, pick(40));
                break;
        }
    }

    void check_outputs(const std::string& where) {
        for (const auto& e : fs::directory_iterator(out_)) {
            EXPECT_EQ(probe(e.path().string()).code, 0)
                << where << ": unusable output " << e.path();
        }
    }

    std::mt19937 rng_;
    fs::path in_;
    fs::path out_;
    QStringList good_;
    QStringList bad_;
};

TEST_P(WindowSequences, LeaveEverythingSound) {
    const auto inputs_before = snapshot(in_);
    const int per_block = kSequences / kBlocks;
    for (int i = 0; i < per_block; ++i) {
        const int seq = GetParam() * per_block + i;
        const std::string where = "sequence " + std::to_string(seq);
        SCOPED_TRACE(where);
        rng_.seed(static_cast<unsigned>(seq) * 7919u + 17u);
        fs::remove_all(out_);
        fs::create_directories(out_);
        services_.file_answers.clear();
        answer_dialogs();
        install_shipped_settings();  // each sequence starts in English
        W& w = open_window();
        static_cast<QComboBox*>(w.control(W::kOutputBox))
            ->setEditText(QString::fromStdString(out_.string()));
        w.mode_tab()->setCurrentIndex(pick(2));
        for (int s = 0; s < kSteps && !HasFatalFailure(); ++s) step(w, where);
        window_.reset();  // closes the window, stops and joins the playback
        ASSERT_TRUE(player_closed()) << where << ": a playback outlived the window";
        EXPECT_EQ(snapshot(in_), inputs_before) << where << ": an input changed";
        check_outputs(where);
        for (const auto& m : services_.messages)
            EXPECT_FALSE(m.text.isEmpty()) << where << ": an empty message box";
        services_.messages.clear();
    }
}

INSTANTIATE_TEST_SUITE_P(Blocks, WindowSequences, testing::Range(0, kBlocks));

}  // namespace
}  // namespace tonvale::test

// The cut mode's selection commands in the real main window, with the real
// worker and progress window: Cut out writes the loaded file without the
// selection, To list sends the selection to the merge list as a stretch row
// (counted in the cut mode and marked on the waveform), and those rows merge
// without re-encoding. Outputs are judged by their decoded samples against
// the input's.
#include <cmath>
#include <filesystem>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <QAbstractButton>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "app/app_settings.h"
#include "app/conversion_launcher.h"
#include "app/merge_list.h"
#include "controls/bitmap_slider.h"
#include "controls/mode_tab_bar.h"
#include "controls/time_edit.h"
#include "dialogs/output_format.h"
#include "dialogs/progress_dialog.h"
#include "dialogs/reencode_dialog.h"
#include "engine/output/output_formats.h"
#include "tests/app/window_fixture.h"
#include "tests/engine/media_check.h"
#include "tests/launch/launch_support.h"

namespace tonvale::test {
namespace {

namespace fs = std::filesystem;
using W = MainWindow;

// Pink noise (no stretch of it repeats), 6 s of stereo at 44100 Hz.
std::string noise(const std::string& ext, const std::vector<std::string>& codec) {
    std::vector<std::string> args = {"-f",  "lavfi", "-i", "anoisesrc=d=6:c=pink:r=44100:s=11",
                                     "-ac", "2"};
    args.insert(args.end(), codec.begin(), codec.end());
    return fixture("window-stretches-noise." + ext, args);
}

std::int64_t sample_at(int ms, int rate) { return std::int64_t(ms) * rate / 1000; }

class WindowStretches : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        install_shipped_settings();
        out_ = folder_.path() / "out";
        in_ = folder_.path() / "in";
        fs::create_directories(out_);
        fs::create_directories(in_);
    }

    W& open() {
        W& w = open_window();
        static_cast<QComboBox*>(w.control(W::kOutputBox))
            ->setEditText(QString::fromStdString(out_.string()));
        return w;
    }

    QString input(const std::string& from, const std::string& name) {
        fs::copy_file(from, in_ / name, fs::copy_options::overwrite_existing);
        return QString::fromStdString((in_ / name).string());
    }

    QString text(const char* section, const char* key) const {
        return shipped_text("english.ini", section, key);
    }

    void load(W& w, const QString& file) {
        add({file});
        ASSERT_EQ(w.current_file(), file);
        ASSERT_TRUE(wait_until([&] { return w.playbacks_started() == 1; }));
    }

    // The clip as the user types it into the time boxes.
    static void select(W& w, int start_ms, int end_ms) {
        set_time(w.start_time_control(), start_ms);
        w.take_typed_time(ClipEditor::Point::Start);
        set_time(w.end_time_control(), end_ms);
        w.take_typed_time(ClipEditor::Point::End);
        ASSERT_EQ(w.clip_start_ms(), start_ms);
        ASSERT_EQ(w.clip_end_ms(), end_ms);
    }

    static void press(W& w, W::Control id) {
        static_cast<QAbstractButton*>(w.control(id))->click();
    }

    // A key as the user presses it, with the waveform focused.
    static void key(W& w, int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        w.position_slider()->setFocus();
        QKeyEvent down(QEvent::KeyPress, k, modifiers);
        QApplication::sendEvent(w.focusWidget() ? w.focusWidget() : &w, &down);
    }

    static void finish(W& w) {
        ASSERT_TRUE(wait_until([&] { return !w.launcher().running(); }, 60000));
    }

    // The output decodes to the input's stretches, end to end, sample for sample.
    static void expect_stretches(const std::string& output, const DecodedAudio& in,
                                 const std::vector<std::pair<int, int>>& stretches_ms) {
        const DecodedAudio out = decode_audio(output, true);
        ASSERT_TRUE(out.ok) << output;
        const int rate = in.sample_rate;
        ASSERT_EQ(out.sample_rate, rate);
        std::int64_t expected = 0;
        for (const auto& [s, e] : stretches_ms) expected += sample_at(e, rate) - sample_at(s, rate);
        ASSERT_EQ(out.samples, expected);
        std::size_t o = 0;
        for (const auto& [s, e] : stretches_ms)
            for (std::int64_t i = sample_at(s, rate); i < sample_at(e, rate); ++i, ++o)
                ASSERT_EQ(out.mono[o], in.mono[static_cast<std::size_t>(i)])
                    << "output sample " << o << ", input sample " << i;
    }

    fs::path out_;
    fs::path in_;
};

struct Format {
    const char* ext;
    std::vector<std::string> codec;
};
const Format kLossless[] = {
    {"wav", {"-c:a", "pcm_s16le"}},
    {"flac", {"-c:a", "flac"}},
};

// Cut out, by its button and by Ctrl+Delete: a selection inside the file
// leaves the two sides joined; one at the start or the end leaves one side.
TEST_F(WindowStretches, CutOutWritesTheFileWithoutTheSelection) {
    const struct Case {
        const char* name;
        int start_ms, end_ms;
        std::vector<std::pair<int, int>> kept;
        bool by_key;
    } cases[] = {
        {"inside", 1500, 2750, {{0, 1500}, {2750, 6000}}, false},
        {"inside, by key", 4000, 5200, {{0, 4000}, {5200, 6000}}, true},
        {"at the start", 0, 2000, {{2000, 6000}}, false},
        {"at the end", 3500, 6000, {{0, 3500}}, true},
    };
    for (const Format& f : kLossless) {
        const std::string source = noise(f.ext, f.codec);
        const DecodedAudio in = decode_audio(source, true);
        ASSERT_TRUE(in.ok);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(f.ext) + ": " + c.name);
            services_.messages.clear();
            fs::remove_all(out_);
            fs::create_directories(out_);
            W& w = open();
            const std::string name = std::string("talk.") + f.ext;
            const QString file = input(source, name);
            const std::string before = read_file(file.toStdString());
            load(w, file);
            select(w, c.start_ms, c.end_ms);

            if (c.by_key)
                key(w, Qt::Key_Delete, Qt::ControlModifier);
            else
                press(w, W::kCutOut);
            finish(w);

            EXPECT_EQ(texts(services_),
                      QStringList{text("STRETCH", "done").arg(QString::fromStdString(name))});
            ASSERT_EQ(names_in(out_), std::vector<std::string>{name});
            expect_stretches((out_ / name).string(), in, c.kept);
            // The input is as it was, and no merge row was touched.
            EXPECT_EQ(read_file(file.toStdString()), before);
            EXPECT_EQ(w.merge_row_count(), 0);
            window_.reset();
        }
    }
}

// An MP3 has one seam, made of a few frames encoded anew: the output starts
// as the input does and ends as it does, each side decoding as the input
// there, and the seam moves by at most half a frame.
TEST_F(WindowStretches, CutOutOfAnMp3KeepsBothSidesAroundAMadeSeam) {
    const std::string source = noise("mp3", {"-c:a", "libmp3lame", "-b:a", "192k"});
    const DecodedAudio in = decode_audio(source, true);
    ASSERT_TRUE(in.ok);
    W& w = open();
    const QString file = input(source, "talk.mp3");
    load(w, file);
    select(w, 1500, 2750);

    press(w, W::kCutOut);
    finish(w);

    EXPECT_EQ(texts(services_),
              QStringList{text("STRETCH", "done").arg(QStringLiteral("talk.mp3"))});
    ASSERT_EQ(names_in(out_), std::vector<std::string>{"talk.mp3"});
    const DecodedAudio out = decode_audio((out_ / "talk.mp3").string(), true);
    ASSERT_TRUE(out.ok);
    const int rate = in.sample_rate;
    const std::int64_t sides = in.samples - (sample_at(2750, rate) - sample_at(1500, rate));
    EXPECT_GE(out.samples, sides - 576);
    EXPECT_LE(out.samples, sides + 576);
    // The first side from the file's start, up to two frames before the seam.
    const std::size_t before = static_cast<std::size_t>(sample_at(1500, rate) - 2 * 1152);
    const Placement head = locate_clip(in.mono, out.mono, 0, 0, 0, before);
    EXPECT_EQ(head.offset, 0);
    EXPECT_LT(head.rms_error, 0.01);
    // The second side up to the file's end, from two frames after the seam.
    const std::int64_t tail_offset = in.samples - out.samples;
    const std::size_t after = static_cast<std::size_t>(
        out.samples - (sample_at(6000, rate) - sample_at(2750, rate)) + 2 * 1152);
    const Placement tail = locate_clip(in.mono, out.mono, tail_offset, 2304, after,
                                       static_cast<std::size_t>(out.samples) - after);
    EXPECT_EQ(tail.offset, tail_offset);
    EXPECT_LT(tail.rms_error, 0.01);
    window_.reset();
}

// What cannot be done is refused with its reason, and nothing is written.
TEST_F(WindowStretches, RefusedCommandsSayWhyAndWriteNothing) {
    const QString flac = input(noise("flac", {"-c:a", "flac"}), "talk.flac");
    const struct Case {
        const char* name;
        QString file;  // empty: nothing loaded
        int start_ms, end_ms;
        W::Control command;
        QString said;
    } cases[] = {
        {"cut out, no file", {}, 0, 0, W::kCutOut, text("TISHI", "qxtjsp")},
        {"to list, no file", {}, 0, 0, W::kToMergeList, text("TISHI", "qxtjsp")},
        {"cut out, empty selection", flac, 2000, 2000, W::kCutOut,
         text("MESSAGES", "clip_time_wrong")},
        {"to list, empty selection", flac, 3000, 3000, W::kToMergeList,
         text("MESSAGES", "clip_time_wrong")},
        {"cut out, the whole file", flac, 0, 6000, W::kCutOut, text("STRETCH", "whole")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        services_.messages.clear();
        W& w = open();
        if (!c.file.isEmpty()) {
            load(w, c.file);
            select(w, c.start_ms, c.end_ms);
        }
        press(w, c.command);
        finish(w);
        EXPECT_EQ(texts(services_), QStringList{c.said});
        EXPECT_TRUE(names_in(out_).empty());
        EXPECT_EQ(w.merge_row_count(), 0);
        window_.reset();
    }
}

// Opus is not joined as it is: Cut out says so and offers the encode
// settings, as a copy cut that fails does. Escape there writes nothing, nor
// does a stop at once; with WAV chosen, the output decodes to the input's two
// sides, to the sample, and nothing else is left in the folder.
TEST_F(WindowStretches, CutOutOfOpusOffersReencodingAndKeepsBothSides) {
    const std::string source = noise("opus", {"-c:a", "libopus", "-b:a", "128k"});
    const DecodedAudio in = decode_audio(source, true);
    ASSERT_TRUE(in.ok);
    ASSERT_EQ(in.sample_rate, 48000);
    enum class Answer { Escape, Stop, Wav };
    for (const Answer answer : {Answer::Escape, Answer::Stop, Answer::Wav}) {
        const bool begin = answer != Answer::Escape;
        SCOPED_TRACE(answer == Answer::Escape ? "Escape"
                     : answer == Answer::Stop ? "WAV, stopped at once"
                                              : "WAV, 48000 Hz");
        if (answer == Answer::Stop)
            services_.on_modal("tonvale::ProgressDialog", [](QDialog& d) {
                static_cast<ProgressDialog&>(d).stop_button()->click();
                return d.result();
            });
        else
            services_.on_modal("tonvale::ProgressDialog", [](QDialog& d) { return d.exec(); });
        services_.messages.clear();
        services_.modal_dialogs.clear();
        fs::remove_all(out_);
        fs::create_directories(out_);
        services_.on_modal("tonvale::ReencodeDialog", [begin](QDialog& d) {
            auto& dlg = static_cast<ReencodeDialog&>(d);
            if (!begin) {
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(&dlg, &escape);
                return dlg.result();
            }
            dlg.encoder_list()->setCurrentIndex(
                dlg.encoder_list()->findData(static_cast<int>(OutputFormatId::Wav)));
            dlg.sample_list()->setCurrentText(QStringLiteral("48000 Hz"));
            dlg.begin_cut_button()->click();
            return dlg.result();
        });
        W& w = open();
        const QString file = input(source, "talk.opus");
        const std::string before = read_file(file.toStdString());
        load(w, file);
        select(w, 1000, 2000);

        press(w, W::kCutOut);
        finish(w);

        const QString refusal =
            text("STRETCH", "nocopy").arg(QStringLiteral("talk.opus"), QStringLiteral("opus"));
        EXPECT_EQ(read_file(file.toStdString()), before);
        if (answer != Answer::Wav) {
            // Nothing written, not even a hidden working file.
            EXPECT_EQ(texts(services_), QStringList{refusal});
            EXPECT_TRUE(names_in(out_).empty());
            window_.reset();
            continue;
        }
        EXPECT_EQ(texts(services_),
                  QStringList({refusal, text("STRETCH", "done").arg(QStringLiteral("talk.wav"))}));
        ASSERT_EQ(names_in(out_), std::vector<std::string>{"talk.wav"});
        const DecodedAudio out = decode_audio((out_ / "talk.wav").string(), true);
        ASSERT_TRUE(out.ok);
        ASSERT_EQ(out.sample_rate, 48000);
        EXPECT_EQ(out.samples, in.samples - 48000);
        // Each side decodes as the input does there (16-bit rounding, and
        // the decoder settling in the first milliseconds after the seam).
        const auto rms_error = [&](std::size_t from, std::size_t to, std::int64_t shift) {
            double sum = 0;
            for (std::size_t o = from; o < to; ++o) {
                const double d = out.mono[o] - in.mono[static_cast<std::size_t>(o + shift)];
                sum += d * d;
            }
            return std::sqrt(sum / double(to - from));
        };
        const std::size_t seam = 48000;
        EXPECT_LT(rms_error(0, seam, 0), 0.002);
        EXPECT_LT(rms_error(seam + 960, static_cast<std::size_t>(out.samples), 48000), 0.002);
        window_.reset();
    }
}

// Two selections sent to the merge list (by the button and by M), counted in
// the cut mode and marked on the waveform, put in the other order with the
// row moves, merged re-encoding and without: each output is those stretches.
TEST_F(WindowStretches, SelectionsSentToTheMergeListJoinWithoutReencoding) {
    const std::string source = noise("flac", {"-c:a", "flac"});
    const DecodedAudio in = decode_audio(source, true);
    ASSERT_TRUE(in.ok);
    W& w = open();
    const QString file = input(source, "talk.flac");
    load(w, file);
    const auto count_text = [&] {
        return static_cast<QLabel*>(w.control(W::kStretchCount))->text();
    };
    EXPECT_EQ(count_text(), text("STRETCH", "count").arg(0));
    EXPECT_TRUE(w.control(W::kStretchCount)->isVisible());

    select(w, 1000, 2250);
    press(w, W::kToMergeList);
    select(w, 3500, 4750);
    key(w, Qt::Key_M);
    ASSERT_EQ(w.merge_row_count(), 2);
    EXPECT_TRUE(services_.messages.isEmpty());
    for (const auto& [row, start, end] : {std::tuple{0, "00:00:01.000", "00:00:02.250"},
                                          std::tuple{1, "00:00:03.500", "00:00:04.750"}}) {
        EXPECT_EQ(w.merge_row_text(row, MergeList::kPath), file);
        EXPECT_EQ(w.merge_row_text(row, MergeList::kStart), QLatin1String(start));
        EXPECT_EQ(w.merge_row_text(row, MergeList::kEnd), QLatin1String(end));
        EXPECT_TRUE(w.merge_row_checked(row));
    }
    EXPECT_EQ(count_text(), text("STRETCH", "count").arg(2));
    using Bands = std::vector<std::pair<qint64, qint64>>;
    EXPECT_EQ(w.position_slider()->marked_bands(), (Bands{{1000, 2250}, {3500, 4750}}));

    // The second stretch first; the bands follow the list.
    w.mode_tab()->setCurrentIndex(1);
    w.merge_list().select_row(1);
    w.move_row_up();
    EXPECT_EQ(w.merge_row_text(0, MergeList::kStart), QStringLiteral("00:00:03.500"));
    EXPECT_EQ(w.position_slider()->marked_bands(), (Bands{{3500, 4750}, {1000, 2250}}));

    // A merge that re-encodes decodes each row from its start to its end
    // (to WAV here, so that the samples can be compared one by one).
    const OutputFormat kept_format = merge_output_format;
    merge_output_format.join_without_reencoding = false;
    merge_output_format.format = OutputFormatId::Wav;
    merge_output_format.sample_rate = 44100;
    merge_output_format.channels = 2;
    press(w, W::kMerge);
    finish(w);
    merge_output_format = kept_format;
    EXPECT_EQ(texts(services_), QStringList{text("TISHI", "hbcg")});
    ASSERT_EQ(names_in(out_), std::vector<std::string>{"talk.wav"});
    expect_stretches((out_ / "talk.wav").string(), in, {{3500, 4750}, {1000, 2250}});
    services_.messages.clear();

    // The merged rows come back unticked: tick them again.
    for (int row = 0; row < w.merge_row_count(); ++row) w.merge_list().set_checked(row, true);
    merge_output_format.join_without_reencoding = true;
    press(w, W::kMerge);
    finish(w);
    EXPECT_EQ(texts(services_), QStringList{text("TISHI", "hbcg")});
    ASSERT_EQ(names_in(out_), (std::vector<std::string>{"talk.flac", "talk.wav"}));
    expect_stretches((out_ / "talk.flac").string(), in, {{3500, 4750}, {1000, 2250}});

    // A removed row leaves the count and the bands.
    w.merge_list().select_row(0);
    w.remove_selected_row();
    w.mode_tab()->setCurrentIndex(0);
    EXPECT_EQ(count_text(), text("STRETCH", "count").arg(1));
    EXPECT_EQ(w.position_slider()->marked_bands(), (Bands{{1000, 2250}}));
    // Clear leaves none; a whole file added in the merge mode is no stretch.
    w.remove_all_rows();
    w.mode_tab()->setCurrentIndex(1);
    add({file});
    ASSERT_EQ(w.merge_row_count(), 1);
    w.mode_tab()->setCurrentIndex(0);
    EXPECT_EQ(count_text(), text("STRETCH", "count").arg(0));
    EXPECT_TRUE(w.position_slider()->marked_bands().empty());
}

// The new controls say what they do, with their keys, in every language.
TEST_F(WindowStretches, CaptionsTooltipsAndKeysInEveryLanguage) {
    W& w = open();
    for (const QString& file : app::language_file_names()) {
        SCOPED_TRACE(file.toStdString());
        w.switch_language(int(app::language_file_names().indexOf(file)));
        const std::string f = file.toStdString();
        for (const auto& [id, caption, tip] :
             {std::tuple{W::kCutOut, "cutout", "cutouttip"},
              std::tuple{W::kToMergeList, "tolist", "tolisttip"}}) {
            const QString shipped_caption = shipped_text(f, "CAPTION", caption);
            const QString shipped_tip = shipped_text(f, "STRETCH", tip);
            ASSERT_FALSE(shipped_caption.isEmpty());
            ASSERT_FALSE(shipped_tip.isEmpty());
            EXPECT_EQ(w.control(id)->accessibleName(), shipped_caption);
            EXPECT_TRUE(w.control(id)->toolTip().startsWith(shipped_tip));
        }
        // Cut out never reads as Remove (which takes a file off the list).
        EXPECT_NE(shipped_text(f, "CAPTION", "cutout"), shipped_text(f, "CAPTION", "remove"));
        EXPECT_TRUE(w.control(W::kCutOut)->toolTip().contains(QStringLiteral("Del")))
            << w.control(W::kCutOut)->toolTip().toStdString();
        EXPECT_TRUE(w.control(W::kToMergeList)->toolTip().endsWith(QStringLiteral("(M)")));
        EXPECT_EQ(static_cast<QLabel*>(w.control(W::kStretchCount))->text(),
                  shipped_text(f, "STRETCH", "count").arg(0));
    }
}

}  // namespace
}  // namespace tonvale::test

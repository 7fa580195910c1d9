// Every message of the window in each of the eleven languages, through the
// real window: each is driven as a user meets it (refused folders, refused
// files, failed cuts and merges, questions, the encode settings), and every
// text shown must be whole (no place left unfilled), in the language's own
// script, and hold no English text the language file translates. The names
// and paths put into a message are the user's own and are left out of the
// checks.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <sys/mount.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>

extern "C" {
#include <libavutil/error.h>
}

#include "app/conversion_launcher.h"
#include "app/merge_list.h"
#include "controls/mode_tab_bar.h"
#include "dialogs/failure_text.h"
#include "dialogs/merge_format_dialog.h"
#include "dialogs/reencode_dialog.h"
#include "engine/job/conversion_job.h"
#include "i18n/language.h"
#include "tests/app/window_fixture.h"
#include "tests/launch/launch_support.h"

namespace tonvale::test {
namespace {

using W = MainWindow;

// The script a language's words are written in.
enum class Script { Latin, Japanese, Arabic, Chinese };

Script script_of(std::string_view file) {
    if (file == "japanese.ini") return Script::Japanese;
    if (file == "arabic.ini") return Script::Arabic;
    if (file == "chinese_tradition.ini") return Script::Chinese;
    return Script::Latin;
}

// Whether the letter `c` belongs to `script`; letters of no script of their
// own (the Japanese long-vowel mark) fit every one.
bool letter_fits(QChar c, Script script) {
    switch (c.script()) {
        case QChar::Script_Common:
        case QChar::Script_Inherited:
            return true;
        case QChar::Script_Latin:
            return script == Script::Latin;
        case QChar::Script_Hiragana:
        case QChar::Script_Katakana:
            return script == Script::Japanese;
        case QChar::Script_Han:
            return script == Script::Japanese || script == Script::Chinese;
        case QChar::Script_Arabic:
            return script == Script::Arabic;
        default:
            return false;
    }
}

class WindowLanguages : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        install_shipped_settings();
        in_ = folder_.path() / "in";
        out_ = folder_.path() / "out";
        fs::create_directories(in_);
        fs::create_directories(out_);
        write_file((folder_.path() / "plain").string(), "x");
        // Questions are answered as `answer_yes_` says; their texts and their
        // buttons' are shown texts too.
        services_.on_modal("QMessageBox", [this](QDialog& d) {
            auto& box = static_cast<QMessageBox&>(d);
            shown_ << box.text() << box.button(QMessageBox::Yes)->text()
                   << box.button(QMessageBox::No)->text();
            box.button(answer_yes_ ? QMessageBox::Yes : QMessageBox::No)->click();
            return box.result();
        });
        // The encode settings of a failed copy cut: its texts (a lossless
        // format's bit rate too), then Escape.
        services_.on_modal("tonvale::ReencodeDialog", [this](QDialog& d) {
            auto& settings = static_cast<ReencodeDialog&>(d);
            shown_ << d.windowTitle() << d.findChild<QGroupBox*>()->title()
                   << settings.begin_cut_button()->text();
            for (QLabel* l : d.findChildren<QLabel*>()) shown_ << l->text();
            settings.encoder_list()->setCurrentText(QStringLiteral("FLAC"));
            shown_ << settings.bit_rate_list()->currentText();
            d.reject();
            return d.result();
        });
        // The merge's format settings: the channel list's names.
        services_.on_modal("tonvale::MergeFormatDialog", [this](QDialog& d) {
            auto& settings = static_cast<MergeFormatDialog&>(d);
            for (int i = 0; i < settings.channel_list()->count(); ++i)
                shown_ << settings.channel_list()->itemText(i);
            d.reject();
            return d.result();
        });
    }

    QString input(const std::string& from, const std::string& name) {
        fs::copy_file(from, in_ / name, fs::copy_options::overwrite_existing);
        const QString path = QString::fromStdString((in_ / name).string());
        names_ << path << QString::fromStdString(name);
        return path;
    }
    void set_folder(W& w, const fs::path& folder) {
        const QString text = QString::fromStdString(folder.string());
        names_ << text;
        static_cast<QComboBox*>(w.control(W::kOutputBox))->setEditText(text);
    }
    static void press(W& w, W::Control id) {
        static_cast<QAbstractButton*>(w.control(id))->click();
    }
    static void finish(W& w) {
        ASSERT_TRUE(wait_until([&] { return !w.launcher().running(); }, 60000));
    }
    void load(W& w, const QString& file) {
        add({file});
        ASSERT_TRUE(wait_until([&] { return w.current_file() == file; }));
        w.stop();
        set_time(w.start_time_control(), 1000);
        set_time(w.end_time_control(), 3000);
        w.take_typed_time(ClipEditor::Point::End);
    }

    // Drives every message of the window once, in the current language.
    void drive_every_message(W& w) {
        // The cut mode without a file.
        w.toggle_playback();
        w.open_format_settings();
        // A file that is not audio.
        const std::string junk = (in_ / "notes.mp3").string();
        write_file(junk, "this is not audio at all");
        names_ << QString::fromStdString(junk) << QStringLiteral("notes.mp3");
        add({QString::fromStdString(junk)});

        load(w, input(tone_mp3(), "song.mp3"));
        // The end before the start.
        set_time(w.end_time_control(), 500);
        press(w, W::kConvert);
        set_time(w.end_time_control(), 3000);
        // The folder is a file; missing (not made); missing and not makeable.
        set_folder(w, folder_.path() / "plain");
        press(w, W::kConvert);
        set_folder(w, folder_.path() / "gone");
        press(w, W::kConvert);
        answer_yes_ = true;
        set_folder(w, folder_.path() / "plain" / "sub");
        press(w, W::kConvert);
        answer_yes_ = false;
        // Read-only and full folders.
        if (mounts_) {
            set_folder(w, folder_.path() / "ro");
            press(w, W::kConvert);
            set_folder(w, folder_.path() / "tiny");
            press(w, W::kConvert);
        }
        // Browse: a folder that does not exist, then a read-only one.
        services_.folder_answers.enqueue(
            QString::fromStdString((folder_.path() / "gone").string()));
        if (mounts_)
            services_.folder_answers.enqueue(
                QString::fromStdString((folder_.path() / "ro").string()));
        w.browse_output_folder();
        services_.folder_answers.clear();

        // A copy cut that fails on the output's format, then the encode settings.
        set_folder(w, out_);
        load(w, input(tone_mp3(), "tone.xyz"));
        press(w, W::kConvert);
        finish(w);
        // The loaded file gone before the cut.
        const QString gone = input(tone_mp3(), "moved.mp3");
        load(w, gone);
        fs::remove(gone.toStdString());
        press(w, W::kConvert);

        // The merge mode: one ticked row, a name without an extension, a row
        // gone, too many rows, a full disk.
        w.mode_tab()->setCurrentIndex(1);
        const QString a = input(tone_mp3(), "first.mp3");
        add({a});
        press(w, W::kMerge);
        add({input(tone_mp3(), "noextension")});
        press(w, W::kMerge);
        w.remove_all_rows();
        const QString vanishing = input(tone_mp3(), "vanishing.mp3");
        add({a, vanishing});
        fs::remove(vanishing.toStdString());
        press(w, W::kMerge);
        finish(w);
        w.remove_all_rows();
        for (int i = 0; i < kMaxInputs + 1; ++i)
            w.merge_list().append(a, 0, 1000000, QString(), QString());
        names_ << QString::number(kMaxInputs + 1) << QString::number(kMaxInputs);
        press(w, W::kMerge);
        w.remove_all_rows();
        if (mounts_) {
            const std::vector<std::string> silence = {
                "-f", "lavfi", "-i", "anullsrc=sample_rate=44100:channel_layout=stereo",
                "-t", "40"};
            add({input(fixture("launch_silence40a.flac", silence), "quiet1.flac"),
                 input(fixture("launch_silence40b.flac", silence), "quiet2.flac")});
            // The disk fills up while the merge runs.
            set_folder(w, folder_.path() / "small");
            services_.on_modal("tonvale::ProgressDialog", [&](QDialog& d) {
                fill_file_system(folder_.path() / "small", 64 * 1024);
                return d.exec();
            });
            press(w, W::kMerge);
            finish(w);
            services_.on_modal("tonvale::ProgressDialog", [](QDialog& d) { return d.exec(); });
            fs::remove(folder_.path() / "small" / "filler");
            set_folder(w, out_);
        }
        // Closing with rows not merged asks first (no: the window stays).
        add({a});
        w.close();

        // The title link, when the desktop cannot open it.
        services_.shell_result = false;
        auto* link = w.control(W::kTitleLink);
        names_ << link->toolTip();
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent click(type, QPointF(2, 2), link->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                              Qt::NoModifier);
            QApplication::sendEvent(link, &click);
        }
        services_.shell_result = true;
        for (const auto& m : services_.messages) shown_ << m.text;
    }

    // What `text` says once the user's own names are taken out.
    QString without_names(QString text) const {
        QStringList names = names_;
        names << QStringLiteral("MP3") << QStringLiteral("mp3");
        std::sort(names.begin(), names.end(),
                  [](const QString& a, const QString& b) { return a.size() > b.size(); });
        for (const QString& n : names)
            if (!n.isEmpty()) text.remove(n);
        return text;
    }

    fs::path in_, out_;
    bool mounts_ = false;
    bool answer_yes_ = false;
    QStringList shown_;  // every text shown, in order
    QStringList names_;  // the names and paths put into them
};

TEST_F(WindowLanguages, EveryMessageIsInTheUsersLanguage) {
    MountedFolder ro(folder_.path() / "ro", "size=64k", MS_RDONLY);
    MountedFolder small(folder_.path() / "small", "size=2m");
    MountedFolder tiny(folder_.path() / "tiny", "size=64k");
    mounts_ = ro.mounted() && small.mounted() && tiny.mounted();
    const LanguageTexts english;
    for (const std::string_view file : kLanguageFiles) {
        SCOPED_TRACE(std::string(file));
        write_settings("[LANGUAGE]\nfile=" + std::string(file) + "\n[DIR]\nopen=0\n");
        services_.messages.clear();
        shown_.clear();
        names_.clear();
        W& w = open_window();
        set_folder(w, out_);
        drive_every_message(w);
        window_.reset();
        fs::remove_all(out_);
        fs::create_directories(out_);
        ASSERT_GE(shown_.size(), mounts_ ? 30 : 25) << "messages were not shown";

        const LanguageTexts own =
            LanguageTexts::read(folder_.file("languages/" + std::string(file)));
        const Script script = script_of(file);
        for (const QString& text : shown_) {
            SCOPED_TRACE(text.toStdString());
            const QString words = without_names(text);
            EXPECT_FALSE(words.trimmed().isEmpty()) << "an empty text";
            EXPECT_FALSE(words.contains(QRegularExpression(QStringLiteral("%\\d"))))
                << "a place left unfilled";
            bool own_script = false;
            for (const QChar c : words) {
                if (!c.isLetter()) continue;
                EXPECT_TRUE(letter_fits(c, script))
                    << "'" << QString(c).toStdString() << "' is in another language's script";
                own_script = own_script || letter_fits(c, script);
            }
            EXPECT_TRUE(own_script) << "no word of the language";
            if (file == "english.ini") continue;
            // English the language file translates must not show through
            // (each stretch of an English text between its places).
            for (const LanguageKey& k : kLanguageKeys) {
                if (own.text(k) == english.text(k)) continue;
                const QString en = QString::fromUtf8(k.english.data(), qsizetype(k.english.size()));
                for (const QString& piece : en.split(QRegularExpression(QStringLiteral("%\\d")))) {
                    const QString stretch = piece.trimmed();
                    if (stretch.size() < 10) continue;
                    EXPECT_FALSE(words.contains(stretch))
                        << "English text of " << k.section << "/" << k.key;
                }
            }
        }
    }
    if (!mounts_)
        GTEST_SKIP()
            << "mounting a tmpfs is not permitted here: full and read-only folders skipped";
}

// The steps and the common causes of a failure are worded by the language
// texts: FFmpeg's codes and the system's as FFmpeg gives them, and the
// program's own; a rare FFmpeg error keeps FFmpeg's words.
TEST(FailureWords, StepsAndCommonCausesComeFromTheLanguageTexts) {
    struct Cause {
        int error;
        const LanguageKey& text;
    };
    const Cause causes[] = {
        {AVERROR(ENOSPC), texts::cause_no_space},
        {AVERROR(EACCES), texts::cause_permission},
        {AVERROR(ENOENT), texts::cause_not_found},
        {AVERROR(EEXIST), texts::cause_exists},
        {AVERROR(EROFS), texts::cause_read_only},
        {AVERROR(EIO), texts::cause_io},
        {kErrorNotRegularFile, texts::cause_not_regular},
        {AVERROR_INVALIDDATA, texts::cause_invalid_data},
        {kErrorStreamsRefused, texts::cause_format_refused},
        {AVERROR_MUXER_NOT_FOUND, texts::cause_no_container},
        {AVERROR_EOF, texts::cause_ended_early},
        {AVERROR_EXIT, texts::cause_stopped},
        {AVERROR_DECODER_NOT_FOUND, texts::cause_no_decoder},
        {AVERROR_ENCODER_NOT_FOUND, texts::cause_no_encoder},
        {AVERROR_STREAM_NOT_FOUND, texts::cause_no_stream},
    };
    const struct {
        FailureStep step;
        const LanguageKey& text;
    } steps[] = {{FailureStep::Open, texts::step_open},
                 {FailureStep::Decode, texts::step_read},
                 {FailureStep::Encode, texts::step_encode},
                 {FailureStep::Write, texts::step_write},
                 {FailureStep::Finish, texts::step_finish}};
    for (const std::string_view file : kLanguageFiles) {
        SCOPED_TRACE(std::string(file));
        load_language_path(source_dir() + "/res/languages/" + std::string(file));
        const auto q = [](const LanguageKey& k) {
            return QString::fromStdString(language_text(k));
        };
        for (const Cause& c : causes)
            EXPECT_EQ(failure_cause_words(c.error), q(c.text)) << c.text.key;
        for (const auto& s : steps) EXPECT_EQ(failure_step_words(s.step), q(s.text));
        const QString sentence =
            failure_text(FailureCause{FailureStep::Write, AVERROR(ENOSPC), false, "row 2"});
        EXPECT_EQ(sentence, q(texts::failure_with_detail)
                                .arg(q(texts::failure_step_and_cause)
                                         .arg(q(texts::step_write), q(texts::cause_no_space)),
                                     QStringLiteral("row 2")));
        // A rare error keeps FFmpeg's own words.
        EXPECT_EQ(failure_cause_words(AVERROR(EXDEV)),
                  QString::fromStdString(failure_cause_text(AVERROR(EXDEV))));
    }
    load_language_path(source_dir() + "/res/languages/english.ini");
    EXPECT_EQ(failure_text(FailureCause{FailureStep::Write, AVERROR(ENOSPC)}),
              QStringLiteral("Writing the output failed: no space left on device"));
}

}  // namespace
}  // namespace tonvale::test

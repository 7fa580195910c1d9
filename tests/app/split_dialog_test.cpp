// The split dialog, offscreen: parts from each of its four sources, edits in
// the table, the result handed back, the keyboard and a stopped silence search.

#include "dialogs/split_dialog.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

#include "engine/split/cue_audio.h"
#include "i18n/language.h"
#include "tests/support/fixtures.h"
#include "tests/support/qt_app.h"

namespace tonvale::test {
namespace {

QString english(const LanguageKey& key) {
    return QString::fromUtf8(key.english.data(), key.english.size());
}

// A key typed into `w`, which has the focus.
void press(QWidget* w, int key) {
    w->setFocus();
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &down);
    drain_events();
}

std::vector<std::pair<double, double>> spans(const std::vector<SplitPart>& parts) {
    std::vector<std::pair<double, double>> out;
    for (const auto& p : parts) out.emplace_back(p.start_s, p.end_s);
    return out;
}

struct Shown {
    SplitDialog dialog;
    Shown(const QString& path, double length) : dialog(path, length) {
        qt_app();
        dialog.show();
        dialog.activateWindow();
        QApplication::setActiveWindow(&dialog);
        drain_events();
    }
};

TEST(SplitDialog, TimesAndLengthsMakeEditablePartsThatOkHandsBack) {
    qt_app();
    Shown s(QStringLiteral("/music/show.mp3"), 30.041);
    SplitDialog& d = s.dialog;
    EXPECT_FALSE(d.ok_button()->isEnabled());  // no parts yet

    d.times_edit()->setText(QStringLiteral("10, 0:1x"));
    press(d.times_edit(), Qt::Key_Return);  // Enter in a source field makes the parts
    EXPECT_TRUE(d.parts().empty());
    EXPECT_TRUE(d.message_label()->text().contains(QStringLiteral("0:1x")));
    EXPECT_EQ(d.result(), 0);  // and does not close the dialog

    d.source_list()->setCurrentIndex(static_cast<int>(SplitDialog::Source::Every));
    d.every_edit()->setText(QStringLiteral("10"));
    press(d.every_edit(), Qt::Key_Return);
    // The 41 ms of encoder padding past 30 s make no fourth part.
    EXPECT_EQ(spans(d.parts()),
              (std::vector<std::pair<double, double>>{{0, 10}, {10, 20}, {20, 30.041}}));

    d.source_list()->setCurrentIndex(static_cast<int>(SplitDialog::Source::Times));
    d.times_edit()->setText(QStringLiteral("10, 0:20.5"));
    d.make_button()->click();
    ASSERT_EQ(d.parts().size(), 3u);
    QTableWidget* t = d.table();
    ASSERT_EQ(t->rowCount(), 3);
    EXPECT_EQ(t->item(1, SplitDialog::kStartColumn)->text(), QStringLiteral("00:00:10.000"));
    EXPECT_EQ(t->item(1, SplitDialog::kLengthColumn)->text(), QStringLiteral("00:00:10.500"));
    // The file's own start and end are not editable; the title is.
    EXPECT_FALSE(t->item(0, SplitDialog::kStartColumn)->flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(t->item(2, SplitDialog::kEndColumn)->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(t->item(0, SplitDialog::kTitleColumn)->flags() & Qt::ItemIsEditable);

    t->item(1, SplitDialog::kTitleColumn)->setText(QStringLiteral("  Interview "));
    // A boundary moved moves both parts that meet there.
    t->item(1, SplitDialog::kEndColumn)->setText(QStringLiteral("0:25"));
    drain_events();
    EXPECT_EQ(t->item(2, SplitDialog::kStartColumn)->text(), QStringLiteral("00:00:25.000"));
    // One past its neighbour is refused and shown back as it was.
    t->item(1, SplitDialog::kStartColumn)->setText(QStringLiteral("0:26"));
    drain_events();
    EXPECT_EQ(d.message_label()->text(), english(texts::split_bad_edit));
    EXPECT_EQ(t->item(1, SplitDialog::kStartColumn)->text(), QStringLiteral("00:00:10.000"));

    d.output_list()->setCurrentIndex(1);
    d.bit_rate_list()->setCurrentText(QStringLiteral("192 kbps"));
    t->setFocus();
    press(t, Qt::Key_Return);  // Enter outside the source fields is OK
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(spans(d.parts()),
              (std::vector<std::pair<double, double>>{{0, 10}, {10, 25}, {25, 30.041}}));
    EXPECT_EQ(d.parts()[1].title, "Interview");
    EXPECT_EQ(d.parts()[2].track, 3);
    EXPECT_TRUE(d.reencode());
    EXPECT_EQ(d.encode_params().bit_rate, 192000);
}

TEST(SplitDialog, ACueSheetForAnotherFileIsUsedOnlyWhenConfirmed) {
    qt_app();
    TempDir dir;
    const std::string sheet =
        "TITLE \"Album\"\nFILE \"%s\" WAVE\n"
        "  TRACK 01 AUDIO\n    TITLE \"One\"\n    INDEX 01 00:00:00\n"
        "  TRACK 02 AUDIO\n    TITLE \"Two\"\n    PERFORMER \"Guest\"\n    INDEX 01 01:00:00\n";
    auto write_sheet = [&](const std::string& name, const std::string& file) {
        std::string s = sheet;
        s.replace(s.find("%s"), 2, file);
        write_file(dir.file(name), s);
        return QString::fromStdString(dir.file(name));
    };
    const QString other = write_sheet("other.cue", "C:\\rip\\other.wav");
    const QString own = write_sheet("own.cue", "album.flac");

    Shown s(QString::fromStdString(dir.file("album.flac")), 150.0);
    SplitDialog& d = s.dialog;
    QStringList asked;
    int answer = -1;
    d.set_file_chooser([&](const QStringList& files, const QString& loaded) {
        asked = files;
        EXPECT_EQ(loaded, QStringLiteral("album.flac"));
        return answer;
    });
    d.source_list()->setCurrentIndex(static_cast<int>(SplitDialog::Source::CueSheet));
    d.cue_edit()->setText(other);
    d.make_parts();
    EXPECT_EQ(asked, QStringList{QStringLiteral("C:\\rip\\other.wav")});
    EXPECT_TRUE(d.parts().empty());
    EXPECT_EQ(d.message_label()->text(), english(texts::split_cue_not_used));

    answer = 0;
    d.make_parts();
    ASSERT_EQ(d.parts().size(), 2u);
    EXPECT_EQ(d.parts()[1].title, "Two");
    EXPECT_EQ(d.parts()[1].performer, "Guest");
    EXPECT_EQ(d.table()->item(1, SplitDialog::kTitleColumn)->text(), QStringLiteral("Two"));

    asked.clear();
    d.cue_edit()->setText(own);  // names the loaded file: nothing to ask
    d.make_parts();
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(d.parts().size(), 2u);

    d.cue_edit()->setText(QString::fromStdString(dir.file("absent.cue")));
    d.make_parts();
    EXPECT_TRUE(d.message_label()->text().contains(QStringLiteral("absent.cue")));

    // The Add dialog's path: the sheet beside the file opens the dialog
    // with its tracks; refusals name the sheet.
    const CueAudio found = find_cue_audio(own.toStdString());
    EXPECT_EQ(found.refusal, CueAudioRefusal::Missing);  // album.flac was never written
    EXPECT_TRUE(cue_audio_refusal_text(own, found).contains(QStringLiteral("album.flac")));
    write_file(dir.file("album.flac"), "x");
    const CueAudio beside = find_cue_audio(own.toStdString());
    ASSERT_TRUE(beside.ok());
    EXPECT_TRUE(cue_audio_refusal_text(own, beside).isEmpty());
    SplitDialog opened(QString::fromStdString(beside.audio_path), 150.0);
    opened.use_cue_sheet(own, beside.sheet, beside.file_entry);
    EXPECT_EQ(opened.source_list()->currentIndex(),
              static_cast<int>(SplitDialog::Source::CueSheet));
    EXPECT_EQ(opened.parts().size(), 2u);
}

// Tone, 2 s of silence, tone, 0.3 s of silence, tone (as the engine's test).
std::string silence_gaps() {
    const std::string expr =
        "aevalsrc=exprs='if(between(t\\,3\\,5)+between(t\\,8\\,8.3)\\,0\\,0.5*sin(2*PI*440*t))':"
        "s=44100:d=11.3";
    return fixture("silence_gaps.flac", {"-f", "lavfi", "-i", expr, "-ac", "2"});
}

TEST(SplitDialog, SilencesAreFoundOffTheWindowThreadAndTheSearchStops) {
    qt_app();
    {
        Shown s(QString::fromStdString(silence_gaps()), 11.3);
        SplitDialog& d = s.dialog;
        d.source_list()->setCurrentIndex(static_cast<int>(SplitDialog::Source::Silence));
        d.min_silence_box()->setValue(1.0);
        d.make_button()->click();
        EXPECT_TRUE(d.scanning());
        EXPECT_FALSE(d.ok_button()->isEnabled());
        EXPECT_EQ(d.make_button()->text(), english(texts::progress_stop));
        ASSERT_TRUE(wait_until([&] { return !d.scanning(); }, 30000));
        ASSERT_EQ(d.parts().size(), 2u) << d.message_label()->text().toStdString();
        EXPECT_NEAR(d.parts()[0].end_s, 4.0, 0.02);
        EXPECT_TRUE(d.ok_button()->isEnabled());
    }
    // Half an hour of tone: the search is stopped long before its end.
    const std::string long_file =
        fixture("split_dialog_tone_30min.wav",
                {"-f", "lavfi", "-i", "sine=f=440:r=8000:d=1800", "-ac", "1"});
    Shown s(QString::fromStdString(long_file), 1800.0);
    SplitDialog& d = s.dialog;
    d.source_list()->setCurrentIndex(static_cast<int>(SplitDialog::Source::Silence));
    d.make_button()->click();
    d.make_button()->click();  // now "Stop"
    ASSERT_TRUE(wait_until([&] { return !d.scanning(); }, 30000));
    EXPECT_EQ(d.message_label()->text(), english(texts::split_scan_stopped));
    EXPECT_TRUE(d.parts().empty());
    EXPECT_EQ(d.make_button()->text(), english(texts::split_make));

    d.make_button()->click();
    ASSERT_TRUE(d.scanning());
    press(&d, Qt::Key_Escape);  // closes at once, the search stopped with it
    EXPECT_FALSE(d.scanning());
    EXPECT_EQ(d.result(), QDialog::Rejected);
}

TEST(SplitDialog, TabRunsInReadingOrderAndEnterOrEscapeClose) {
    qt_app();
    Shown s(QStringLiteral("/music/show.mp3"), 60.0);
    SplitDialog& d = s.dialog;
    // Enter with no parts closes nothing.
    d.ok_button()->setFocus();
    press(d.ok_button(), Qt::Key_Return);
    EXPECT_EQ(d.result(), 0);
    EXPECT_TRUE(d.isVisible());

    d.times_edit()->setText(QStringLiteral("30"));
    d.make_parts();
    d.source_list()->setFocus();
    std::vector<QWidget*> seen{QApplication::focusWidget()};
    for (int i = 0; i < 7; ++i) {
        press(QApplication::focusWidget(), Qt::Key_Tab);
        seen.push_back(QApplication::focusWidget());
    }
    // The other sources' fields are hidden; the encoder lists are off while copying.
    const std::vector<QWidget*> want{d.source_list(),   d.times_edit(),  d.make_button(),
                                     d.table(),         d.output_list(), d.ok_button(),
                                     d.cancel_button(), d.source_list()};
    EXPECT_EQ(seen, want);

    press(&d, Qt::Key_Escape);
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_FALSE(d.isVisible());
}

}  // namespace
}  // namespace tonvale::test

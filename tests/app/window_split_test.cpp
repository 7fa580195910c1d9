// The Split button of the real window and cue sheets given to the cut mode's
// Add: the button's place and texts, a split run from it with the dialog
// answered, and a sheet loading its audio file or refused by name.

#include <filesystem>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "controls/bitmap_slider.h"
#include "controls/control_button.h"
#include "controls/mode_tab_bar.h"
#include "dialogs/split_dialog.h"
#include "tests/app/window_fixture.h"

namespace tonvale::test {
namespace {

using W = MainWindow;

ControlButton* split_button(const W& w) {
    return static_cast<ControlButton*>(w.control(W::kSplit));
}

TEST_F(WindowTest, SplitButtonShowsInTheCutModeWithTheLanguagesCaption) {
    install_shipped_settings();
    W& w = open_window();
    ControlButton* b = split_button(w);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->isVisible());
    EXPECT_FALSE(b->isEnabled());  // no file loaded yet
    EXPECT_EQ(b->caption(), shipped_text("english.ini", "SPLIT", "button"));
    EXPECT_EQ(w.tooltip_text(W::kSplit), shipped_text("english.ini", "SPLIT", "tip"));
    // Beside the other buttons, over none of them.
    for (W::Control id : {W::kAdd, W::kRemove, W::kAbout, W::kConvert})
        EXPECT_FALSE(b->geometry().intersects(w.control(id)->geometry())) << id;

    add({QString::fromStdString(tone_file(1.0))});
    EXPECT_TRUE(b->isEnabled());
    w.mode_tab()->setCurrentIndex(1);
    EXPECT_FALSE(b->isVisible());
    w.mode_tab()->setCurrentIndex(0);
    EXPECT_TRUE(b->isVisible());

    w.switch_language(2);
    const QString german = shipped_text("german.ini", "SPLIT", "button");
    ASSERT_NE(german, shipped_text("english.ini", "SPLIT", "button"));
    EXPECT_EQ(b->caption(), german);
    EXPECT_EQ(w.tooltip_text(W::kSplit), shipped_text("german.ini", "SPLIT", "tip"));
}

TEST_F(WindowTest, SplitFromTheButtonWritesThePartsAndMarksTheWaveform) {
    install_shipped_settings();
    W& w = open_window();
    const TempDir out;
    static_cast<QComboBox*>(w.control(W::kOutputBox))
        ->setEditText(QString::fromStdString(out.path().string()));
    add({QString::fromStdString(tone_file(3.0))});
    services_.on_modal(QStringLiteral("tonvale::SplitDialog"), [&](QDialog& d) {
        auto& split = static_cast<SplitDialog&>(d);
        split.times_edit()->setText(QStringLiteral("1, 2"));
        split.make_button()->click();
        split.ok_button()->click();
        return split.result();
    });
    split_button(w)->click();

    EXPECT_NE(w.playback().state(), PlaybackController::State::Playing);
    EXPECT_EQ(names_in(out.path()).size(), 3u);
    EXPECT_EQ(w.position_slider()->boundary_marks(), (std::vector<qint64>{1000, 2000}));
    ASSERT_EQ(services_.messages.size(), 1);  // the run's ending message only
    EXPECT_TRUE(split_button(w)->isEnabled());

    // Another file loaded: its waveform shows no marks.
    add({QString::fromStdString(tone_file(1.0))});
    EXPECT_TRUE(w.position_slider()->boundary_marks().empty());

    // A cancelled dialog writes nothing and says nothing.
    services_.on_modal(QStringLiteral("tonvale::SplitDialog"), [](QDialog&) { return 0; });
    split_button(w)->click();
    EXPECT_EQ(names_in(out.path()).size(), 3u);
    EXPECT_EQ(services_.messages.size(), 1);
}

TEST_F(WindowTest, ACueSheetInAddLoadsItsAudioAndOpensTheSplitWithItsTracks) {
    install_shipped_settings();
    W& w = open_window();
    const TempDir dir;
    std::filesystem::copy_file(tone_file(3.0), dir.file("album.wav"));
    const std::string tracks =
        "  TRACK 01 AUDIO\n    TITLE \"One\"\n    INDEX 01 00:00:00\n"
        "  TRACK 02 AUDIO\n    TITLE \"Two\"\n    INDEX 01 00:01:00\n";
    write_file(dir.file("album.cue"), "FILE \"album.wav\" WAVE\n" + tracks);
    write_file(dir.file("lost.cue"), "FILE \"gone.wav\" WAVE\n" + tracks);
    const QString audio = QString::fromStdString(dir.file("album.wav"));

    QStringList titles;
    services_.on_modal(QStringLiteral("tonvale::SplitDialog"), [&](QDialog& d) {
        auto& split = static_cast<SplitDialog&>(d);
        EXPECT_EQ(split.source_list()->currentIndex(),
                  static_cast<int>(SplitDialog::Source::CueSheet));
        for (const SplitPart& p : split.parts()) titles << QString::fromStdString(p.title);
        return 0;
    });
    add({QString::fromStdString(dir.file("album.cue"))});
    EXPECT_TRUE(services_.file_dialog_filters.first().contains(QStringLiteral(" *.cue)")));
    EXPECT_EQ(w.current_file(), audio);
    EXPECT_EQ(titles, (QStringList{QStringLiteral("One"), QStringLiteral("Two")}));
    EXPECT_TRUE(services_.messages.isEmpty());

    // Dropped, the same.
    titles.clear();
    w.add_dropped_files({QString::fromStdString(dir.file("album.cue"))});
    EXPECT_EQ(titles.size(), 2);

    // A sheet whose audio file is not beside it is refused by name and
    // cause, in Add and in a drop; the loaded file stays.
    for (bool drop : {false, true}) {
        SCOPED_TRACE(drop);
        services_.messages.clear();
        const QString lost = QString::fromStdString(dir.file("lost.cue"));
        if (drop)
            w.add_dropped_files({lost});
        else
            add({lost});
        ASSERT_EQ(services_.messages.size(), 1);
        EXPECT_TRUE(services_.messages[0].text.contains(QStringLiteral("lost.cue")));
        EXPECT_TRUE(services_.messages[0].text.contains(QStringLiteral("gone.wav")));
        EXPECT_EQ(w.current_file(), audio);
    }
    EXPECT_EQ(services_.modal_dialogs.count(QStringLiteral("tonvale::SplitDialog")), 2);
}

}  // namespace
}  // namespace tonvale::test

// The window wired to its controls, through the real window: selecting on the
// waveform, the keyboard table, captions and accessible names, the skin palette.

#include <cstdlib>
#include <functional>
#include <map>

#include <QDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QWheelEvent>

#include "app/app_settings.h"
#include "app/clip_editor.h"
#include "app/keyboard_shortcuts.h"
#include "app/merge_list.h"
#include "controls/bitmap_slider.h"
#include "controls/check_list.h"
#include "controls/control_button.h"
#include "controls/mode_tab_bar.h"
#include "controls/time_edit.h"
#include "engine/time/time_code.h"
#include "tests/app/window_fixture.h"

namespace tonvale::test {
namespace {

using W = MainWindow;

QString tc(int ms) { return QString::fromStdString(format_time_code(ms)); }

void drag(QWidget* target, int from_x, int to_x, int y, Qt::KeyboardModifiers modifiers) {
    mouse(target, QEvent::MouseButtonPress, from_x, y, modifiers);
    mouse(target, QEvent::MouseMove, (from_x + to_x) / 2, y, modifiers);
    mouse(target, QEvent::MouseMove, to_x, y, modifiers);
    mouse(target, QEvent::MouseButtonRelease, to_x, y, modifiers);
}

// The key as the user presses it: to the control with the focus.
void press(W& w, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(w.focusWidget() ? w.focusWidget() : static_cast<QWidget*>(&w), &event);
}

class WindowKeysTest : public WindowTest {
  protected:
    // A 180 s file loaded in the cut mode, stopped, the slider usable.
    W& loaded_window() {
        W& w = open_window();
        w.show();
        QApplication::setActiveWindow(&w);
        file_ = tone_file(180.0);
        add({QString::fromStdString(file_)});
        EXPECT_TRUE(wait_until([&] { return w.playbacks_started() == 1; }));
        w.stop();
        w.seek_to_ms(0);
        return w;
    }
    // The clip texts, boxes and length text say the same clip.
    static void expect_in_step(W& w) {
        EXPECT_LE(w.clip_start_ms(), w.clip_end_ms());
        EXPECT_EQ(w.control_text(W::kClipStartText), tc(w.clip_start_ms()));
        EXPECT_EQ(w.control_text(W::kClipEndText), tc(w.clip_end_ms()));
        EXPECT_EQ(w.control_text(W::kClipLength), tc(w.clip_end_ms() - w.clip_start_ms()));
    }
    std::string file_;
};

TEST_F(WindowKeysTest, ShiftDragSelectsAndAMarkNeverPassesTheOther) {
    W& w = loaded_window();
    BitmapSlider* s = w.position_slider();
    ASSERT_EQ(s->duration_ms(), probed_ms(file_));
    const int y = (s->height() - s->ruler_strip()) / 2;
    const int left = s->x_at_ms(0), right = s->x_at_ms(s->duration_ms());
    const double ms_per_pixel = double(s->duration_ms()) / (right - left);
    const int x1 = left + (right - left) / 5, x2 = left + (right - left) * 3 / 5;
    const qint64 t1 = s->ms_at_x(x1), t2 = s->ms_at_x(x2);

    drag(s, x2, x1, y, Qt::ShiftModifier);  // right to left: still start < end
    EXPECT_LE(std::abs(w.clip_start_ms() - t1), ms_per_pixel);
    EXPECT_LE(std::abs(w.clip_end_ms() - t2), ms_per_pixel);
    EXPECT_EQ(s->selection_start_ms(), w.clip_start_ms());
    EXPECT_EQ(s->selection_end_ms(), w.clip_end_ms());
    expect_in_step(w);

    // The end mark grabbed and dragged far before the start.
    drag(s, s->x_at_ms(w.clip_end_ms()), left + 2, y, Qt::ShiftModifier);
    EXPECT_LE(std::abs(w.clip_start_ms() - t1), ms_per_pixel);
    EXPECT_EQ(s->selection_end_ms(), w.clip_end_ms());
    expect_in_step(w);

    // On the ruler strip a drag selects without Shift.
    drag(s, x1, x2, s->height() - 2, Qt::NoModifier);
    EXPECT_LE(std::abs(w.clip_start_ms() - t1), ms_per_pixel);
    EXPECT_LE(std::abs(w.clip_end_ms() - t2), ms_per_pixel);
    expect_in_step(w);

    // Zoomed in, a plain click seeks to the exact time under the pointer.
    s->set_view(60000, 60000 + (right - left) * 2);
    const int x = left + (right - left) / 2;
    mouse(s, QEvent::MouseButtonPress, x, y, Qt::NoModifier);
    mouse(s, QEvent::MouseButtonRelease, x, y, Qt::NoModifier);
    EXPECT_NEAR(w.playback_position_ms(), double(s->ms_at_x(x)), 2.0);
}

TEST_F(WindowKeysTest, EachCutKeyDoesWhatItSaysButNotInATimeBox) {
    W& w = loaded_window();
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        std::function<bool(W&)> done;  // after the key, from the playhead at 60 s
    };
    const auto at = [](double ms) {
        return [ms](W& w) { return std::abs(w.playback_position_ms() - ms) < 0.5; };
    };
    const Case cases[] = {
        {Qt::Key_Right, Qt::NoModifier, at(61000)},
        {Qt::Key_Left, Qt::NoModifier, at(59000)},
        {Qt::Key_Right, Qt::ShiftModifier, at(60100)},
        {Qt::Key_Left, Qt::ShiftModifier, at(59900)},
        {Qt::Key_Right, Qt::ControlModifier, at(60010)},
        {Qt::Key_Left, Qt::ControlModifier, at(59990)},
        {Qt::Key_Home, Qt::NoModifier, at(30000)},
        {Qt::Key_End, Qt::NoModifier, at(90000)},
        {Qt::Key_I, Qt::NoModifier, [](W& w) { return w.clip_start_ms() == 60000; }},
        {Qt::Key_BracketLeft, Qt::NoModifier, [](W& w) { return w.clip_start_ms() == 60000; }},
        {Qt::Key_O, Qt::NoModifier, [](W& w) { return w.clip_end_ms() == 60000; }},
        {Qt::Key_BracketRight, Qt::NoModifier, [](W& w) { return w.clip_end_ms() == 60000; }},
        {Qt::Key_P, Qt::NoModifier, [](W& w) { return w.playback().selection_playing(); }},
        {Qt::Key_Space, Qt::NoModifier,
         [](W& w) { return w.playback().state() == PlaybackController::State::Playing; }},
    };
    for (const bool in_time_box : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "key " << c.key << " in a time box " << in_time_box);
            w.stop();
            ASSERT_TRUE(wait_until([&] { return !w.playback_active(); }));
            w.clip().set_clip_ms(30000, 90000);
            w.seek_to_ms(60000);
            if (in_time_box)
                w.start_time_control()->setFocus();
            else
                w.position_slider()->setFocus();
            press(w, c.key, c.modifiers);
            // In a time box the key edits the box (its own keys); the table stays out.
            EXPECT_EQ(c.done(w), !in_time_box);
            if (in_time_box) {
                EXPECT_NEAR(w.playback_position_ms(), 60000.0, 0.5);
                EXPECT_FALSE(w.playback_active());
            } else {
                expect_in_step(w);
            }
        }
    }
    // Play's tooltip (and description) follow the playback's state.
    w.toggle_playback();
    ASSERT_TRUE(
        wait_until([&] { return w.playback().state() == PlaybackController::State::Playing; }));
    EXPECT_TRUE(w.control(W::kPlay)->toolTip().startsWith(QStringLiteral("Pause")));
    w.stop();
}

// Stopped, and again after a playback has run to its end: a click on the
// waveform or its ruler seeks (the position text follows), a drag with Shift
// selects, the wheel zooms.
// Nothing plays: a click on the waveform or its ruler seeks (the position
// text follows), a drag with Shift selects, the wheel zooms.
void expect_waveform_works_while_idle(W& w) {
    BitmapSlider* s = w.position_slider();
    ASSERT_EQ(w.playback().state(), PlaybackController::State::Idle);
    ASSERT_TRUE(s->isEnabled());
    s->show_whole();
    w.clip().set_clip_ms(0, int(s->duration_ms()));
    const int y = (s->height() - s->ruler_strip()) / 2;
    const int left = s->x_at_ms(0), right = s->x_at_ms(s->duration_ms());
    const double ms_per_pixel = double(s->duration_ms()) / (right - left);

    // A plain click seeks; the playhead's text follows.
    const int x = left + (right - left) / 3;
    mouse(s, QEvent::MouseButtonPress, x, y, Qt::NoModifier);
    mouse(s, QEvent::MouseButtonRelease, x, y, Qt::NoModifier);
    run_events_for(20);  // the slider's notifications are posted
    EXPECT_NEAR(w.playback_position_ms(), double(s->ms_at_x(x)), ms_per_pixel + 1);
    EXPECT_EQ(w.control_text(W::kPosition), tc(int(w.playback_position_ms())));
    // A click on the ruler seeks too.
    const int x2 = left + (right - left) * 2 / 3;
    mouse(s, QEvent::MouseButtonPress, x2, s->height() - 2, Qt::NoModifier);
    mouse(s, QEvent::MouseButtonRelease, x2, s->height() - 2, Qt::NoModifier);
    run_events_for(20);
    EXPECT_NEAR(w.playback_position_ms(), double(s->ms_at_x(x2)), ms_per_pixel + 1);
    EXPECT_EQ(w.control_text(W::kPosition), tc(int(w.playback_position_ms())));

    // Shift+drag selects.
    drag(s, x, x2, y, Qt::ShiftModifier);
    EXPECT_LE(std::abs(w.clip_start_ms() - s->ms_at_x(x)), ms_per_pixel);
    EXPECT_LE(std::abs(w.clip_end_ms() - s->ms_at_x(x2)), ms_per_pixel);
    EXPECT_EQ(w.control_text(W::kClipStartText), tc(w.clip_start_ms()));
    EXPECT_EQ(w.control_text(W::kClipEndText), tc(w.clip_end_ms()));

    // The wheel zooms.
    QWheelEvent wheel(QPointF(x, y), s->mapToGlobal(QPointF(x, y)), QPoint(), QPoint(0, 240),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(s, &wheel);
    EXPECT_TRUE(s->zoomed());
    EXPECT_EQ(w.playback().state(), PlaybackController::State::Idle);
}

// After Stop, and again after a playback has run to the end of the file.
TEST_F(WindowKeysTest, TheWaveformSeeksSelectsAndZoomsWhileNothingPlays) {
    W& w = loaded_window();
    {
        SCOPED_TRACE("after Stop");
        expect_waveform_works_while_idle(w);
    }
    SCOPED_TRACE("after the end of the playback");
    w.seek_to_ms(179000);
    w.toggle_playback();
    ASSERT_TRUE(
        wait_until([&] { return w.playback().state() == PlaybackController::State::Idle; }, 15000));
    expect_waveform_works_while_idle(w);
}

// With no sound device at all: the playback ends at once, the waveform
// works all the same.
TEST_F(WindowKeysTest, TheWaveformWorksWithNoSoundDevice) {
    setenv("SDL_AUDIODRIVER", "tonvale-no-such-device", 1);
    W& w = open_window();
    w.show();
    QApplication::setActiveWindow(&w);
    add({QString::fromStdString(tone_file(180.0))});
    ASSERT_TRUE(wait_until([&] { return w.playbacks_started() == 1; }));
    const bool idle =
        wait_until([&] { return w.playback().state() == PlaybackController::State::Idle; });
    if (idle) expect_waveform_works_while_idle(w);
    window_.reset();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    EXPECT_TRUE(idle) << "the playback did not end without a device";
}

// A new start keeps the end when the end lies after it, a new end keeps the
// start likewise; else the clip runs to the file's end (a start) or the
// points swap (an end).
TEST_F(WindowKeysTest, ANewStartKeepsTheEndAfterItAndANewEndTheStartBeforeIt) {
    W& w = loaded_window();
    const int end = static_cast<int>(w.clip().file_duration_us() / 1000);
    struct Case {
        int key;
        int playhead_ms;
        int want_start, want_end;
    };
    const Case cases[] = {
        {Qt::Key_BracketLeft, 2000, 2000, 3000},  // the issue's own case
        {Qt::Key_I, 500, 500, 3000},
        {Qt::Key_BracketLeft, 5000, 5000, end},  // at or past the end: to the file's end
        {Qt::Key_I, 3000, 3000, end},
        {Qt::Key_BracketRight, 2000, 1000, 2000},
        {Qt::Key_O, 9000, 1000, 9000},
        {Qt::Key_BracketRight, 500, 500, 1000},  // before the start: they swap
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " at " << c.playhead_ms);
        w.clip().set_clip_ms(1000, 3000);
        w.seek_to_ms(c.playhead_ms);
        w.position_slider()->setFocus();
        press(w, c.key);
        EXPECT_EQ(w.clip_start_ms(), c.want_start);
        EXPECT_EQ(w.clip_end_ms(), c.want_end);
        expect_in_step(w);
        BitmapSlider* s = w.position_slider();
        // The marks show the same stretch (to a slider position).
        const double ms_per_position = double(end) / 1000.0;
        EXPECT_NEAR(double(s->selection_start_ms()), c.want_start, ms_per_position);
        EXPECT_NEAR(double(s->selection_end_ms()), c.want_end, ms_per_position);
    }
}

// Escape cancels what is under way: a typed time goes back to what the box
// held, a drag on the waveform to where it started. The window stays open.
TEST_F(WindowKeysTest, EscapeCancelsATypedTimeOrADrag) {
    W& w = loaded_window();
    w.clip().set_clip_ms(30000, 90000);
    BitmapSlider* s = w.position_slider();
    const int y = (s->height() - s->ruler_strip()) / 2;

    // A typed time: digits go into the box (and are taken at once); Escape
    // puts the old time back, and the clip follows it.
    TimeEdit* box = w.start_time_control();
    box->setFocus();
    for (int key : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_4, Qt::Key_5})
        press(w, key);
    run_events_for(20);
    ASSERT_NE(w.clip_start_ms(), 30000) << "typing did not change the box";
    press(w, Qt::Key_Escape);
    run_events_for(20);
    EXPECT_EQ(w.clip_start_ms(), 30000);
    expect_in_step(w);
    EXPECT_TRUE(w.isVisible());

    // A selection dragged with Shift: Escape during the drag puts the clip back.
    const int x1 = s->x_at_ms(120000), x2 = s->x_at_ms(150000);
    mouse(s, QEvent::MouseButtonPress, x1, y, Qt::ShiftModifier);
    mouse(s, QEvent::MouseMove, x2, y, Qt::ShiftModifier);
    ASSERT_GT(w.clip_start_ms(), 100000);
    press(w, Qt::Key_Escape);
    EXPECT_EQ(w.clip_start_ms(), 30000);
    EXPECT_EQ(w.clip_end_ms(), 90000);
    // The rest of the drag changes nothing.
    mouse(s, QEvent::MouseMove, x1, y, Qt::ShiftModifier);
    mouse(s, QEvent::MouseButtonRelease, x1, y, Qt::ShiftModifier);
    EXPECT_EQ(w.clip_start_ms(), 30000);
    EXPECT_EQ(w.clip_end_ms(), 90000);
    EXPECT_FALSE(s->pointer_busy());

    // A seek drag: the playhead goes back to where the drag started.
    w.seek_to_ms(60000);
    mouse(s, QEvent::MouseButtonPress, x1, y, Qt::NoModifier);
    mouse(s, QEvent::MouseMove, x2, y, Qt::NoModifier);
    run_events_for(20);
    ASSERT_GT(w.playback_position_ms(), 100000.0);
    press(w, Qt::Key_Escape);
    run_events_for(20);
    EXPECT_NEAR(w.playback_position_ms(), 60000.0, 180.0);
    EXPECT_EQ(w.control_text(W::kPosition), tc(int(w.playback_position_ms())));
    mouse(s, QEvent::MouseButtonRelease, x2, y, Qt::NoModifier);
    run_events_for(20);
    EXPECT_NEAR(w.playback_position_ms(), 60000.0, 180.0);
    EXPECT_TRUE(w.isVisible());
}

// While playing, a zoomed view pages along with the playhead, but not for a
// while after the user has scrolled or zoomed it.
TEST_F(WindowKeysTest, AZoomedViewFollowsThePlayback) {
    W& w = loaded_window();
    BitmapSlider* s = w.position_slider();
    s->set_view(0, 4000);
    w.seek_to_ms(3500);
    w.toggle_playback();
    ASSERT_TRUE(wait_until([&] { return w.playback_position_ms() > 4200; }, 10000));
    // (The test's own set_view counts as the user's: the view waits a while.)
    ASSERT_TRUE(wait_until([&] { return s->view_start_ms() > 0; }, W::kViewFollowPauseMs + 2000))
        << "the view stayed at 0-4 s while the playhead went on";
    EXPECT_LE(s->view_start_ms(), w.playback_position_ms());
    EXPECT_GT(s->view_end_ms(), w.playback_position_ms());
    EXPECT_EQ(s->view_end_ms() - s->view_start_ms(), 4000);

    // The user scrolls back: the view stays where they put it for a while.
    const qint64 scrolled_to = 0;
    s->scroll_by(-s->width() * 4);
    ASSERT_EQ(s->view_start_ms(), scrolled_to);
    run_events_for(600);
    EXPECT_EQ(s->view_start_ms(), scrolled_to);
    w.stop();
}

TEST_F(WindowKeysTest, SpaceAtStartOpensNoDialogAndEnterStillPressesAButton) {
    W& w = open_window();
    w.show();
    QApplication::setActiveWindow(&w);
    QWidget* add_button = w.control(W::kAdd);
    add_button->setFocus();
    press(w, Qt::Key_Space);
    EXPECT_TRUE(services_.file_dialog_filters.isEmpty());
    press(w, Qt::Key_Return);
    EXPECT_FALSE(services_.file_dialog_filters.isEmpty());
}

TEST_F(WindowKeysTest, MergeKeysMoveAndTickTheSelectedRow) {
    W& w = open_window();
    w.show();
    QApplication::setActiveWindow(&w);
    w.mode_tab()->setCurrentIndex(1);
    const QString a = QString::fromStdString(tone_file(1.0));
    add({a, a, a});
    ASSERT_EQ(w.merge_row_count(), 3);
    for (int r = 0; r < 3; ++r) w.set_merge_row_text(r, 5, QStringLiteral("row%1").arg(r));
    w.merge_list().select_row(0);
    w.file_list()->setFocus();
    press(w, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(w.merge_row_text(1, 5), QStringLiteral("row0"));
    EXPECT_EQ(w.merge_list().first_selected_row(), 1);
    press(w, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(w.merge_row_text(0, 5), QStringLiteral("row0"));
    ASSERT_TRUE(w.merge_row_checked(0));
    press(w, Qt::Key_Space);
    EXPECT_FALSE(w.merge_row_checked(0));
    press(w, Qt::Key_Space);
    EXPECT_TRUE(w.merge_row_checked(0));
    // Cut-mode keys do nothing here.
    press(w, Qt::Key_I);
    EXPECT_EQ(w.merge_row_count(), 3);
}

TEST(KeyboardTable, OneBindingPerKeyAndModeAndKeysInTooltips) {
    for (const KeyBinding& a : key_bindings()) {
        for (const bool cut_mode : {true, false}) {
            if (a.mode == KeyMode::Both || (a.mode == KeyMode::Cut) == cut_mode) {
                EXPECT_EQ(find_key_binding(a.key, a.modifiers, cut_mode), &a);
            }
        }
    }
    EXPECT_EQ(find_key_binding(Qt::Key_Space, Qt::KeypadModifier, true)->action,
              KeyAction::PlayPause);
    EXPECT_EQ(find_key_binding(Qt::Key_I, Qt::NoModifier, false), nullptr);
    EXPECT_EQ(find_key_binding(Qt::Key_Up, Qt::NoModifier, false), nullptr);
    EXPECT_TRUE(tooltip_with_keys(W::kPlay, QStringLiteral("Play")).startsWith("Play ("));
    EXPECT_TRUE(tooltip_with_keys(W::kStartPoint, QStringLiteral("Set")).contains("I"));
    EXPECT_TRUE(tooltip_with_keys(W::kStartPoint, QStringLiteral("Set")).contains("["));
    EXPECT_EQ(tooltip_with_keys(W::kAdd, QStringLiteral("Add")), QStringLiteral("Add"));
}

}  // namespace
}  // namespace tonvale::test

namespace tonvale::test {
namespace {

TEST_F(WindowTest, CaptionsNamesAndTooltipsFollowTheLanguage) {
    install_shipped_settings();
    W& w = open_window();
    const auto button = [&](W::Control id) { return static_cast<ControlButton*>(w.control(id)); };
    EXPECT_EQ(button(W::kAdd)->caption(), QStringLiteral("Add"));
    EXPECT_TRUE(button(W::kAdd)->draws_caption());
    EXPECT_EQ(button(W::kAdd)->accessibleName(), QStringLiteral("Add"));
    EXPECT_EQ(w.start_time_control()->accessibleName(), QStringLiteral("Start time"));
    EXPECT_TRUE(w.control(W::kPlay)->toolTip().contains(QStringLiteral("Space")));
    EXPECT_EQ(w.control(W::kPlay)->accessibleDescription(), w.control(W::kPlay)->toolTip());
    for (const char* file : {"german.ini", "japanese.ini", "arabic.ini"}) {
        SCOPED_TRACE(file);
        w.switch_language(int(app::language_file_names().indexOf(QString::fromLatin1(file))));
        for (const auto& [id, key] : {std::pair{W::kAdd, "add"}, std::pair{W::kConvert, "start"},
                                      std::pair{W::kFindTarget, "open"}}) {
            const QString caption = shipped_text(file, "CAPTION", key);
            ASSERT_FALSE(caption.isEmpty());
            EXPECT_EQ(button(id)->caption(), caption);
            EXPECT_EQ(button(id)->accessibleName(), caption);
        }
        EXPECT_TRUE(w.control(W::kStop)->toolTip().startsWith(shipped_text(file, "HINT", "bftz")));
    }
}

// The merge rows' statuses ("Ready", "Done") follow a switch of language;
// other texts in the column stay as they are.
TEST_F(WindowTest, MergeRowStatusesFollowTheLanguage) {
    install_shipped_settings();
    W& w = open_window();
    w.mode_tab()->setCurrentIndex(1);
    const QString a = QString::fromStdString(tone_file(1.0));
    add({a, a, a});
    ASSERT_EQ(w.merge_row_count(), 3);
    EXPECT_EQ(w.merge_row_text(0, 5), QStringLiteral("Ready"));
    w.set_merge_row_text(1, 5, QStringLiteral("Done"));
    w.set_merge_row_text(2, 5, QStringLiteral("something else"));
    for (const char* file : {"german.ini", "japanese.ini", "english.ini"}) {
        SCOPED_TRACE(file);
        w.switch_language(int(app::language_file_names().indexOf(QString::fromLatin1(file))));
        EXPECT_EQ(w.merge_row_text(0, 5), shipped_text(file, "JIEMIAN", "zb"));
        EXPECT_EQ(w.merge_row_text(1, 5), shipped_text(file, "TISHI", "wc"));
        EXPECT_EQ(w.merge_row_text(2, 5), QStringLiteral("something else"));
    }
}

// The skin follows the desktop's scheme: under a dark desktop palette the
// window turns dark (as its dialogs do) with light texts, and back to its
// light blue when the desktop turns light again, while it is open. Judged by
// the roles and by the rendered window.
TEST_F(WindowTest, TheSkinFollowsALightOrDarkDesktopPalette) {
    const QPalette before = QApplication::palette();
    QPalette dark(QColor(0x30, 0x30, 0x30));  // light texts on dark ground
    dark.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
    dark.setColor(QPalette::Text, QColor(0xEE, 0xEE, 0xEE));
    dark.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
    QApplication::setPalette(dark);
    W& w = open_window();
    w.show();
    const auto contrast = [](const QColor& ink, const QColor& ground) {
        return std::abs(ink.lightness() - ground.lightness());
    };
    struct Scheme {
        const char* name;
        QPalette desktop;
        bool dark;
    };
    for (const Scheme& scheme : {Scheme{"dark", dark, true}, Scheme{"light", before, false},
                                 Scheme{"dark again", dark, true}}) {
        SCOPED_TRACE(scheme.name);
        QApplication::setPalette(scheme.desktop);
        const QColor ground = w.palette().color(QPalette::Window);
        EXPECT_EQ(ground.lightness() < 128, scheme.dark);
        if (!scheme.dark) {
            EXPECT_EQ(ground, QColor(0xBB, 0xDE, 0xFB));
        }
        for (const W::Control id :
             {W::kStartLabel, W::kEndLabel, W::kLengthLabel, W::kClipLength, W::kPosition,
              W::kFileEnd, W::kOutputLabel, W::kLanguageLabel}) {
            QWidget* label = w.control(id);
            ASSERT_NE(label, nullptr) << id;
            EXPECT_GT(contrast(label->palette().color(QPalette::WindowText), ground), 100) << id;
        }
        for (QWidget* box : {static_cast<QWidget*>(w.start_time_control()),
                             w.control(W::kOutputBox), static_cast<QWidget*>(w.file_list())}) {
            const QPalette p = box->palette();
            SCOPED_TRACE(box->metaObject()->className());
            EXPECT_GT(contrast(p.color(QPalette::Text), p.color(QPalette::Base)), 100);
            EXPECT_GT(contrast(p.color(QPalette::PlaceholderText), p.color(QPalette::Base)), 60);
            EXPECT_EQ(p.color(QPalette::Base).lightness() < 128, scheme.dark);
        }
        // As drawn: the window's ground, and the time box's inside.
        const QImage shot = w.grab().toImage();
        EXPECT_EQ(QColor(shot.pixel(2, shot.height() / 2)).lightness() < 128, scheme.dark);
        TimeEdit* t = w.start_time_control();
        const QPoint inside = t->geometry().topLeft() + QPoint(2, 2);
        EXPECT_EQ(QColor(shot.pixel(inside)).lightness() < 128, scheme.dark);
        // The window's dialogs keep the desktop's own colours, so they agree.
        QDialog dialog(&w);
        EXPECT_EQ(dialog.palette().color(QPalette::Window), scheme.desktop.color(QPalette::Window));
    }
    QApplication::setPalette(before);
}

// Tab goes through the cut mode as it reads: the right column from the top,
// the time boxes, the player buttons, then the output row.
// In a right-to-left language the window is mirrored: each control takes the
// mirror image of its place, except the player's row (its buttons and times,
// moved as one piece) and the waveform, which keep running left to right.
// Back in a left-to-right language every control is where it was.
TEST_F(WindowTest, ArabicMirrorsTheLayoutButNotTheWaveformOrThePlayerRow) {
    install_shipped_settings();
    W& w = open_window();
    ASSERT_EQ(w.layoutDirection(), Qt::LeftToRight);
    std::map<W::Control, QRect> english;
    for (QWidget* c : w.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (const W::Control id = w.control_of(c); id != W::kControlCount)
            english[id] = c->geometry();
    const int width = w.width();

    w.switch_language(int(app::language_file_names().indexOf(QStringLiteral("arabic.ini"))));
    EXPECT_EQ(w.layoutDirection(), Qt::RightToLeft);
    const auto mirrored = [&](W::Control id) {
        const QRect r = english.at(id);
        return QRect(width - r.x() - r.width(), r.y(), r.width(), r.height());
    };
    for (W::Control id : {W::kAdd, W::kConvert, W::kSlider, W::kModeTab, W::kOutputBox, W::kBrowse,
                          W::kStartLabel, W::kStartTime, W::kLanguageCombo, W::kFileList})
        EXPECT_EQ(w.control(id)->geometry(), mirrored(id)) << "control " << id;
    // The player's row moved as one: its order and spacing are kept.
    const int shift = w.control(W::kGroup)->x() - english.at(W::kGroup).x();
    EXPECT_EQ(w.control(W::kGroup)->geometry(), mirrored(W::kGroup));
    for (W::Control id : {W::kPlay, W::kStop, W::kStartPoint, W::kEndPoint, W::kPlaySelection,
                          W::kPosition, W::kFileEnd})
        EXPECT_EQ(w.control(id)->geometry(), english.at(id).translated(shift, 0)) << id;
    // The waveform, its time axis and the time boxes run left to right.
    for (W::Control id : {W::kSlider, W::kStartTime, W::kEndTime, W::kPlay})
        EXPECT_EQ(w.control(id)->layoutDirection(), Qt::LeftToRight) << id;
    // A label lies right of the box it names, and reads from the right.
    EXPECT_GT(w.control(W::kStartLabel)->x(), w.control(W::kStartTime)->x());
    EXPECT_EQ(w.control(W::kOutputLabel)->layoutDirection(), Qt::RightToLeft);
    // Switching between right-to-left texts does not flip again; a
    // left-to-right language puts every control back.
    w.load_language();
    EXPECT_EQ(w.control(W::kAdd)->geometry(), mirrored(W::kAdd));
    w.switch_language(int(app::language_file_names().indexOf(QStringLiteral("german.ini"))));
    EXPECT_EQ(w.layoutDirection(), Qt::LeftToRight);
    for (const auto& [id, r] : english) {
        if (id == W::kTitleLink) continue;  // its width follows its text
        EXPECT_EQ(w.control(id)->geometry(), r) << "control " << id;
    }
    EXPECT_EQ(w.control(W::kTitleLink)->x(), english.at(W::kTitleLink).x());
}

TEST_F(WindowTest, TabOrderFollowsTheLayout) {
    W& w = open_window();
    w.show();
    QList<W::Control> order;
    for (QWidget* next = w.nextInFocusChain(); next != &w; next = next->nextInFocusChain())
        if (next->isVisible() && (next->focusPolicy() & Qt::TabFocus) &&
            w.control_of(next) != W::kControlCount)
            order << w.control_of(next);
    const QList<W::Control> expected = {W::kAdd,       W::kRemove, W::kAbout,     W::kStartTime,
                                        W::kEndTime,   W::kPlay,   W::kStop,      W::kPlaySelection,
                                        W::kOutputBox, W::kBrowse, W::kFindTarget};
    int last = -1;
    for (W::Control id : expected) {
        const int at = int(order.indexOf(id));
        EXPECT_GT(at, last) << "control " << id;
        last = at;
    }
}

}  // namespace
}  // namespace tonvale::test

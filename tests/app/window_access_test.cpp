// The window as assistive tools, the clipboard and undo meet it, through the
// real window: what Qt's accessibility interfaces (the ones its AT-SPI bridge
// reads) say of the position slider, the time boxes and the output box; undo
// and redo of the selection and of merge-list edits by their keys; times
// pasted into a time box.

#include <functional>
#include <string>
#include <vector>

#include <QAccessible>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>

#include "app/app_settings.h"
#include "app/clip_editor.h"
#include "app/merge_list.h"
#include "app/output_folder.h"
#include "controls/bitmap_slider.h"
#include "controls/check_list.h"
#include "controls/mode_tab_bar.h"
#include "controls/time_edit.h"
#include "engine/time/time_code.h"
#include "tests/app/window_fixture.h"

namespace tonvale::test {
namespace {

using W = MainWindow;

QString tc(int ms) { return QString::fromStdString(format_time_code(ms)); }

void press(W& w, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(w.focusWidget() ? w.focusWidget() : static_cast<QWidget*>(&w), &event);
}

QAccessibleInterface* accessible(QWidget* w) { return QAccessible::queryAccessibleInterface(w); }

class WindowDesktopTest : public WindowTest {
  protected:
    // A 180 s file loaded in the cut mode, stopped.
    W& loaded_window() {
        install_shipped_settings();
        W& w = open_window();
        w.show();
        QApplication::setActiveWindow(&w);
        add({QString::fromStdString(tone_file(180.0))});
        EXPECT_TRUE(wait_until([&] { return w.playbacks_started() == 1; }));
        w.stop();
        w.seek_to_ms(0);
        run_events_for(20);
        return w;
    }
};

TEST_F(WindowDesktopTest, TheSliderIsASliderWhoseValueIsATime) {
    W& w = loaded_window();
    BitmapSlider* s = w.position_slider();
    w.seek_to_ms(83500);
    run_events_for(20);
    QAccessibleInterface* a = accessible(s);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::Slider);
    // Named shortly, what it is; its tooltip says what to do with it.
    EXPECT_EQ(a->text(QAccessible::Name), app::text(texts::position_slider_name));
    EXPECT_FALSE(a->text(QAccessible::Name).isEmpty());
    EXPECT_NE(a->text(QAccessible::Name), s->toolTip());
    const qint64 thumb_ms = s->ms_of_position(s->position());
    EXPECT_NEAR(double(thumb_ms), 83500.0, 180.0);  // a position is 1/1000 of the file
    EXPECT_EQ(a->text(QAccessible::Value), tc(int(thumb_ms)));
    QAccessibleValueInterface* value = a->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_DOUBLE_EQ(value->currentValue().toDouble(), thumb_ms / 1000.0);
    EXPECT_DOUBLE_EQ(value->maximumValue().toDouble(), s->duration_ms() / 1000.0);
    EXPECT_DOUBLE_EQ(value->minimumValue().toDouble(), 0.0);

    // A tool setting the value moves the playhead there, as a drag does.
    value->setCurrentValue(120.0);
    run_events_for(20);
    EXPECT_NEAR(w.playback_position_ms(), 120000.0, 180.0);
    EXPECT_EQ(a->text(QAccessible::Value), tc(int(s->ms_of_position(s->position()))));
}

TEST_F(WindowDesktopTest, TimeBoxesAreEditableTextsNamedByTheirLabels) {
    W& w = loaded_window();
    w.clip().set_clip_ms(30000, 90000);
    run_events_for(20);
    struct Case {
        TimeEdit* box;
        W::Control label;
        int shown_ms;
        const char* typed;  // written by the tool
        int taken_ms;       // what the clip then holds at that point
        std::function<int()> point;
    };
    const Case cases[] = {
        {w.start_time_control(), W::kStartLabel, 30000, "00:01:05.250", 65250,
         [&] { return w.clip_start_ms(); }},
        {w.end_time_control(), W::kEndLabel, 90000, "150.5", 150500,
         [&] { return w.clip_end_ms(); }},
    };
    for (const Case& c : cases) {
        auto* label = qobject_cast<QLabel*>(w.control(c.label));
        ASSERT_NE(label, nullptr);
        SCOPED_TRACE(label->text().toStdString());
        EXPECT_EQ(label->buddy(), c.box);
        QAccessibleInterface* a = accessible(c.box);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->role(), QAccessible::EditableText);
        EXPECT_TRUE(a->state().editable);
        // Named by its label (without the colon), valued by the time shown.
        EXPECT_EQ(a->text(QAccessible::Name), label->text().remove(QLatin1Char(':')).trimmed());
        EXPECT_EQ(a->text(QAccessible::Value), tc(c.shown_ms));
        const auto labelled_by = a->relations(QAccessible::Label);
        ASSERT_EQ(labelled_by.size(), 1);
        EXPECT_EQ(labelled_by.front().first->object(), label);

        QAccessibleTextInterface* text = a->textInterface();
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text(0, text->characterCount()), tc(c.shown_ms));
        EXPECT_EQ(text->text(3, 5), tc(c.shown_ms).mid(3, 2));  // the minutes
        QAccessibleEditableTextInterface* edit = a->editableTextInterface();
        ASSERT_NE(edit, nullptr);
        // Junk leaves the box and the clip alone.
        edit->replaceText(0, text->characterCount(), QStringLiteral("half past one"));
        run_events_for(20);
        EXPECT_EQ(c.point(), c.shown_ms);
        EXPECT_EQ(a->text(QAccessible::Value), tc(c.shown_ms));
        edit->replaceText(0, text->characterCount(), QString::fromLatin1(c.typed));
        run_events_for(20);
        EXPECT_EQ(c.point(), c.taken_ms);
        EXPECT_EQ(a->text(QAccessible::Value), tc(c.taken_ms));
    }
    // Every other label names its field too.
    for (const auto& [field, label] :
         {std::pair{W::kClipLength, W::kLengthLabel}, std::pair{W::kOutputBox, W::kOutputLabel},
          std::pair{W::kLanguageCombo, W::kLanguageLabel}})
        EXPECT_EQ(qobject_cast<QLabel*>(w.control(label))->buddy(), w.control(field)) << field;
}

TEST_F(WindowDesktopTest, TheOutputBoxIsNamedByItsLabelNotItsFolder) {
    W& w = loaded_window();
    const QString folder = QString::fromStdString(folder_.path());
    w.set_output_folder(folder);
    QAccessibleInterface* a = accessible(w.control(W::kOutputBox));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::ComboBox);
    const QString label = w.control_text(W::kOutputLabel).remove(QLatin1Char(':')).trimmed();
    ASSERT_FALSE(label.isEmpty());
    EXPECT_EQ(a->text(QAccessible::Name), label);
    EXPECT_EQ(a->text(QAccessible::Value), w.output_folder_text());
    EXPECT_NE(a->text(QAccessible::Name), a->text(QAccessible::Value));
    // The text box inside it answers to the label too.
    auto* box = qobject_cast<QComboBox*>(w.control(W::kOutputBox));
    EXPECT_EQ(accessible(box->lineEdit())->text(QAccessible::Name), label);
    // A language switch renames it.
    w.switch_language(int(app::language_file_names().indexOf(QStringLiteral("german.ini"))));
    EXPECT_EQ(a->text(QAccessible::Name),
              shipped_text("german.ini", "JIEMIAN", "output").remove(QLatin1Char(':')).trimmed());
}

// Every control a tool reaches from the window (its visible children) has a
// name, in the cut mode with a file and in the merge mode; the time boxes
// show no nameless parts (their spin buttons) below them.
TEST_F(WindowDesktopTest, EveryControlAToolReachesHasAName) {
    W& w = loaded_window();
    QAccessibleInterface* window = accessible(&w);
    ASSERT_NE(window, nullptr);
    for (const int tab : {0, 1}) {
        w.mode_tab()->setCurrentIndex(tab);
        run_events_for(20);
        SCOPED_TRACE(tab == 0 ? "cut mode" : "merge mode");
        int named = 0;
        for (int i = 0; i < window->childCount(); ++i) {
            QAccessibleInterface* child = window->child(i);
            if (!child || child->state().invisible) continue;
            const QAccessible::Role role = child->role();
            if (role == QAccessible::StaticText || role == QAccessible::Grouping ||
                role == QAccessible::Link)
                continue;  // read by their own text
            EXPECT_FALSE(child->text(QAccessible::Name).trimmed().isEmpty())
                << "role " << role << " " << child->object()->metaObject()->className();
            ++named;
        }
        EXPECT_GT(named, 8);
    }
    for (TimeEdit* box : {w.start_time_control(), w.end_time_control()})
        EXPECT_EQ(accessible(box)->childCount(), 0);
}

// Times pasted into a time box: as shown, or plain seconds; junk changes
// nothing. Copy gives the time as shown.
TEST_F(WindowDesktopTest, ATimeBoxTakesAPastedTimeAndRefusesJunk) {
    W& w = loaded_window();
    w.clip().set_clip_ms(30000, 170000);
    run_events_for(20);
    TimeEdit* box = w.start_time_control();
    box->setFocus();
    press(w, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("00:00:30.000"));

    const int file_ms = probed_ms(tone_file(180.0));
    struct Case {
        const char* pasted;
        int start_ms;  // -1: refused, the box and the clip as they were
    };
    const Case cases[] = {
        {"00:01:23.500", 83500},
        {"83.5", 83500},
        {" 42,25 ", 42250},
        {"2:05", 125000},
        {"0:00:07.1234", 7123},
        {"99999", file_ms},  // clamped to the file
        {"abc", -1},
        {"", -1},
        {"1:75", -1},
        {"1:2:3:4", -1},
        {"-5", -1},
        {"5.5.5", -1},
        {"12 s", -1},
        {"1:60:00", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pasted);
        w.clip().set_clip_ms(30000, 170000);
        run_events_for(10);
        QGuiApplication::clipboard()->setText(QString::fromLatin1(c.pasted));
        press(w, Qt::Key_V, Qt::ControlModifier);
        run_events_for(20);
        const int expected = c.start_ms < 0 ? 30000 : c.start_ms;
        EXPECT_EQ(box->text(), tc(expected));
        EXPECT_EQ(w.clip_start_ms(), expected);
        EXPECT_EQ(w.control_text(W::kClipLength), tc(std::max(0, 170000 - expected)));
    }
}

TEST_F(WindowDesktopTest, UndoAndRedoASelectionButNotWhileTypingInATimeBox) {
    W& w = loaded_window();
    BitmapSlider* s = w.position_slider();
    w.clip().set_clip_ms(30000, 90000);
    run_events_for(20);
    // A Shift-drag on the waveform: one step, however many moves.
    const int y = (s->height() - s->ruler_strip()) / 2;
    const int x1 = s->x_at_ms(100000), x2 = s->x_at_ms(140000);
    mouse(s, QEvent::MouseButtonPress, x1, y, Qt::ShiftModifier);
    for (int x = x1; x <= x2; x += 5) {
        mouse(s, QEvent::MouseMove, x, y, Qt::ShiftModifier);
        run_events_for(1);
    }
    mouse(s, QEvent::MouseButtonRelease, x2, y, Qt::ShiftModifier);
    run_events_for(20);
    const std::pair dragged{w.clip_start_ms(), w.clip_end_ms()};
    ASSERT_GT(dragged.first, 95000);

    // Digits typed into the end box: one step once the focus leaves it;
    // Ctrl+Z in the box is the box's own undo of its last digit.
    TimeEdit* end = w.end_time_control();
    end->setFocus();
    for (int key : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_5, Qt::Key_0})
        press(w, key);
    run_events_for(20);
    // The seconds typed, the minutes and milliseconds as they were.
    const int kept = dragged.second / 60000 * 60000 + dragged.second % 1000;
    ASSERT_EQ(w.clip_end_ms(), kept + 50000);
    press(w, Qt::Key_Z, Qt::ControlModifier);
    run_events_for(20);
    EXPECT_EQ(w.clip_end_ms(), kept + 5000);  // "5" before the "0"
    EXPECT_EQ(w.clip_start_ms(), dragged.first);
    press(w, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    run_events_for(20);
    EXPECT_EQ(w.clip_end_ms(), kept + 50000);
    s->setFocus();
    run_events_for(20);
    const std::pair typed{w.clip_start_ms(), w.clip_end_ms()};

    struct Step {
        int key;
        Qt::KeyboardModifiers modifiers;
        std::pair<int, int> clip;
    };
    const Step steps[] = {
        {Qt::Key_Z, Qt::ControlModifier, dragged},
        {Qt::Key_Z, Qt::ControlModifier, {30000, 90000}},
        {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, dragged},
        {Qt::Key_Y, Qt::ControlModifier, typed},
        {Qt::Key_Y, Qt::ControlModifier, typed},  // nothing more to redo
        {Qt::Key_Z, Qt::ControlModifier, dragged},
    };
    for (const Step& step : steps) {
        press(w, step.key, step.modifiers);
        run_events_for(10);
        EXPECT_EQ(std::pair(w.clip_start_ms(), w.clip_end_ms()), step.clip);
        // The marks and texts follow, as after any change of the clip.
        EXPECT_EQ(s->selection_start_ms(), w.clip_start_ms());
        EXPECT_EQ(s->selection_end_ms(), w.clip_end_ms());
        EXPECT_EQ(w.control_text(W::kClipStartText), tc(w.clip_start_ms()));
        EXPECT_EQ(w.control_text(W::kClipLength), tc(w.clip_end_ms() - w.clip_start_ms()));
    }
}

TEST_F(WindowDesktopTest, UndoAndRedoOfMergeListEdits) {
    W& w = open_window();
    w.show();
    QApplication::setActiveWindow(&w);
    w.mode_tab()->setCurrentIndex(1);
    const QString a = QString::fromStdString(tone_file(1.0));
    const QString b = QString::fromStdString(tone_file(2.0));
    const QString c = QString::fromStdString(tone_file(3.0));
    add({a, b, c});
    run_events_for(50);
    ASSERT_EQ(w.merge_row_count(), 3);
    MergeList& list = w.merge_list();
    const auto paths = [&] {
        QStringList p;
        for (int r = 0; r < list.row_count(); ++r) p << list.text(r, MergeList::kPath);
        return p;
    };
    struct Case {
        const char* edit;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"move a row down",
         [&] { list.select_row(0), press(w, Qt::Key_Down, Qt::ControlModifier); }},
        {"move a row up", [&] { list.select_row(2), w.move_row_up(); }},
        {"tick a row", [&] { list.select_row(1), press(w, Qt::Key_Space); }},
        {"remove a row", [&] { list.select_row(1), press(w, Qt::Key_Delete); }},
        {"add two files",
         [&] {
             add({c, a}), run_events_for(50);
         }},
        {"remove every row", [&] { w.remove_all_rows(); }},
        {"a stretch's times",
         [&] {
             list.append_stretch(a, 100, 700, QString(), QString());
             list.set_text(3, MergeList::kEnd, tc(800));
         }},
    };
    for (const Case& e : cases) {
        SCOPED_TRACE(e.edit);
        const std::vector<MergeList::Row> before = list.rows();
        e.run();
        const std::vector<MergeList::Row> after = list.rows();
        ASSERT_NE(after, before);
        w.file_list()->setFocus();
        press(w, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(list.rows(), before) << paths().join(", ").toStdString();
        press(w, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(list.rows(), after);
        press(w, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(list.rows(), before);
        // Row numbers read 1..n after every step.
        for (int r = 0; r < list.row_count(); ++r)
            EXPECT_EQ(list.text(r, MergeList::kNumber), QString::number(r + 1));
    }
    // Back to the three rows as added, after every step was undone.
    EXPECT_EQ(paths(), (QStringList{a, b, c}));
    // A status written (as a job writes it) is no step of its own.
    w.set_merge_row_text(0, MergeList::kStatus, QStringLiteral("Done"));
    run_events_for(10);
    list.select_row(0);
    press(w, Qt::Key_Down, Qt::ControlModifier);
    press(w, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(paths(), (QStringList{a, b, c}));
    EXPECT_EQ(list.text(0, MergeList::kStatus), QStringLiteral("Done"));
}

}  // namespace
}  // namespace tonvale::test

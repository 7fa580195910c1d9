/*
 * Drives a time field of hours, minutes, seconds and milliseconds by mouse, keyboard and spin
 * buttons, and checks its values and its notifications. The fixture's parent widget records each
 * time_changed signal, and take() returns and clears that record, so a test can split its steps by
 * calling it. Changes by arrow keys, digits and spin buttons notify once each, while the setters,
 * Home and End do not. Fields are numbered 0 to 3 from hours to milliseconds, and -1 means that
 * none is current.
 */
#include "controls/time_edit.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "tests/controls/control_test_support.h"

using tonvale::TimeEdit;
using namespace tonvale::test;

namespace {

class TimeWndTest : public ::testing::Test, protected WithQtApp {
  protected:
    void SetUp() override {
        qt_app();
        parent.resize(300, 80);
        time = new TimeEdit(&parent);
        parent.watch(time);
        time->set_placement(QRect(5, 5, 125, 25));
        other = new QLineEdit(&parent);
        other->setGeometry(5, 40, 100, 25);
        parent.show();
        render(*time);  // lays the fields out
        // Starts each test with an empty record and no events left over from showing the window.
        parent.take();
    }

    // Needs the field rectangles to be laid out already, which the render in SetUp() sees to.
    void click_field(int index) {
        QTest::mouseClick(time, Qt::LeftButton, {}, time->field_rect(index).center());
    }
    void key(int k) { QTest::keyClick(time, static_cast<Qt::Key>(k)); }

    std::vector<int> fields() const {
        return {time->field_value(0), time->field_value(1), time->field_value(2),
                time->field_value(3)};
    }

    NotifyRecorder parent;
    TimeEdit* time = nullptr;
    QLineEdit* other = nullptr;
};

}  // namespace

TEST_F(TimeWndTest, UpOnMinutesIsClampedToTheMaximumAndNotified) {
    time->set_maximum(0, 1, 30, 0);
    time->set_field_value(1, 1);
    EXPECT_TRUE(parent.take().empty()) << "setters never notify";
    click_field(1);
    EXPECT_EQ(time->current_field(), 1);
    // Up would make 0:01:00 into 0:02:00, which is over the maximum of 0:01:30, so the whole value
    // is clamped and the seconds change too.
    key(Qt::Key_Up);
    EXPECT_EQ(fields(), (std::vector<int>{0, 1, 30, 0}));
    EXPECT_DOUBLE_EQ(time->value(), 90.0);
    const auto notes = parent.take();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].kind, Notice::TimeChanged);
    EXPECT_EQ(notes[0].ms, 90000) << "the new value in milliseconds";
}

TEST_F(TimeWndTest, NewMinimumRaisesTheValueAtOnceWithoutNotifying) {
    time->set_field_value(2, 10);
    // The value 0:00:10 is below the new minimum and is lifted to it in all four fields: 2 * 60 +
    // 3.456 = 123.456 seconds.
    time->set_minimum(0, 2, 3, 456);
    EXPECT_EQ(fields(), (std::vector<int>{0, 2, 3, 456}));
    EXPECT_NEAR(time->value(), 123.456, 1e-9);
    time->set_maximum(0, 0, 1, 999);  // below the minimum: the maximum wins the clamp
    EXPECT_EQ(fields(), (std::vector<int>{0, 0, 1, 999})) << "no 1.999 -> 1.998 rounding slip";
    EXPECT_TRUE(parent.take().empty());
}

TEST_F(TimeWndTest, StepsWrapWithinTheFieldWithoutCarry) {
    time->set_field_value(1, 3);
    time->set_field_value(2, 59);
    click_field(2);
    // Seconds go from 59 to 0 while the minutes stay at 3; Down then goes back to 59, again
    // without touching the minutes.
    key(Qt::Key_Up);
    EXPECT_EQ(fields(), (std::vector<int>{0, 3, 0, 0}));
    key(Qt::Key_Down);
    EXPECT_EQ(fields(), (std::vector<int>{0, 3, 59, 0}));
    click_field(0);
    key(Qt::Key_Down);  // 0 h - 1 wraps to 23 h: 23 h is within the 25 h maximum
    EXPECT_EQ(time->field_value(0), 23);
    EXPECT_EQ(parent.take().size(), 3u) << "one notification per user change";
}

TEST_F(TimeWndTest, TypedDigitsBuildFieldValues) {
    struct Case {
        int field;
        std::vector<int> digits;
        std::vector<int> after_each;
    };
    // Each digit is appended as value * 10 + digit, then reduced by the field's modulus. A field
    // takes two digits, milliseconds three, and the next one starts over: 1, 2, 5 gives 125 and a
    // following 7 gives 7.
    const Case cases[] = {
        {3, {1, 2, 5}, {1, 12, 125}},
        {3, {1, 2, 5, 7}, {1, 12, 125, 7}},  // the fourth digit starts anew
        {1, {7, 5}, {7, 15}},                // 75 modulo 60
        {1, {4, 2, 3}, {4, 42, 3}},          // the third starts anew
        {0, {2, 9}, {2, 5}},                 // 29 modulo 24
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 4; ++i) time->set_field_value(i, 0);
        // The neighbouring field is clicked first so that the click on the wanted one is a real
        // change of field, even if the previous case ended there. For field 3 the neighbour is 0.
        click_field((c.field + 1) % 4);  // choosing a field resets the digit count
        click_field(c.field);
        // Empties the record, so that the count after the loop covers the typed digits alone.
        parent.take();
        for (size_t i = 0; i < c.digits.size(); ++i) {
            key(Qt::Key_0 + c.digits[i]);
            EXPECT_EQ(time->field_value(c.field), c.after_each[i])
                << "field " << c.field << " after digit #" << i;
        }
        const auto notes = parent.take();
        EXPECT_EQ(notes.size(), c.digits.size());
    }
    // Keypad digits count too.
    time->set_field_value(2, 0);
    // Going by way of another field resets the digit count here as well.
    click_field(0);
    click_field(2);
    QTest::keyClick(time, Qt::Key_4, Qt::KeypadModifier);
    EXPECT_EQ(time->field_value(2), 4);
}

TEST_F(TimeWndTest, LeftRightHomeEndMoveAndSetWithoutNotifying) {
    time->setFocus();
    EXPECT_EQ(time->current_field(), -1);
    key(Qt::Key_Left);
    EXPECT_EQ(time->current_field(), 2) << "Left from no field lands on seconds";
    // Two steps right from seconds pass through milliseconds and wrap round to hours.
    key(Qt::Key_Right);
    key(Qt::Key_Right);
    EXPECT_EQ(time->current_field(), 0);
    key(Qt::Key_Left);
    EXPECT_EQ(time->current_field(), 3) << "wraps from hours to milliseconds";
    key(Qt::Key_End);
    EXPECT_EQ(time->field_value(3), 999);
    key(Qt::Key_Home);
    EXPECT_EQ(time->field_value(3), 0);
    EXPECT_TRUE(parent.take().empty());
}

TEST_F(TimeWndTest, FocusReturnsToTheLastField) {
    click_field(2);
    other->setFocus();
    ASSERT_FALSE(time->hasFocus());
    EXPECT_EQ(time->current_field(), -1);
    EXPECT_EQ(time->last_field(), 2);
    // Getting the focus back does not need a click: the first key acts on the remembered field and
    // makes it current again.
    time->setFocus();
    key(Qt::Key_7);
    EXPECT_EQ(time->field_value(2), 7);
    EXPECT_EQ(time->current_field(), 2);
    // A focus that comes and goes without a chosen field keeps that memory.
    other->setFocus();
    time->setFocus();
    other->setFocus();
    time->setFocus();
    key(Qt::Key_Up);
    EXPECT_EQ(time->field_value(2), 8);
}

TEST_F(TimeWndTest, SpinButtonStepsTheCurrentFieldAndTakesTheFocus) {
    // The two buttons are told apart by their arrows, so the test does not depend on the order in
    // which they are found.
    auto buttons = time->spin()->findChildren<QToolButton*>();
    ASSERT_EQ(buttons.size(), 2);
    QToolButton* up = buttons[0]->arrowType() == Qt::UpArrow ? buttons[0] : buttons[1];
    QToolButton* down = up == buttons[0] ? buttons[1] : buttons[0];
    // In the control of 125 by 25 pixels the spin button starts at x = 106 and ends one pixel
    // short of the right edge, with one pixel free above and below.
    EXPECT_EQ(time->spin()->geometry(), QRect(125 - 19, 1, 18, 23));
    click_field(1);
    other->setFocus();
    up->click();
    EXPECT_TRUE(time->hasFocus());
    EXPECT_EQ(time->field_value(1), 1) << "the field current before the focus left";
    // The first click down takes the minutes from 1 to 0, the second wraps them to 59. With the
    // click up that makes three notifications.
    down->click();
    down->click();
    EXPECT_EQ(time->field_value(1), 59);
    EXPECT_EQ(parent.take().size(), 3u);
}

TEST_F(TimeWndTest, DisabledControlIsGreyedNeverHighlightedAndIgnoresKeys) {
    const QColor highlight(49, 106, 197);
    click_field(1);
    // Kept for the comparison at the end, which shows that the normal text colour can be found in
    // this area while the control is enabled.
    const QImage enabled = render(*time);
    EXPECT_GT(count_colour(enabled, highlight, time->field_rect(1)), 0)
        << "the current field is highlighted while enabled";
    const QColor enabled_text = time->palette().color(QPalette::Active, QPalette::WindowText);
    const QColor disabled_text = time->palette().color(QPalette::Disabled, QPalette::WindowText);
    ASSERT_NE(enabled_text, disabled_text);

    time->setEnabled(false);
    EXPECT_FALSE(time->spin()->isEnabled()) << "the spin button follows";
    // Sent straight to the control, because a disabled widget gives up the focus and the key must
    // reach it all the same.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_5, Qt::NoModifier, QStringLiteral("5"));
    QApplication::sendEvent(time, &press);
    EXPECT_EQ(time->field_value(1), 0);
    const QImage disabled = render(*time);
    EXPECT_EQ(count_colour(disabled, highlight), 0);
    // The union of the four fields limits the search to the digits, leaving out the spin button.
    QRect digits = time->field_rect(0);
    for (int i = 1; i < 4; ++i) digits |= time->field_rect(i);
    EXPECT_EQ(count_colour(disabled, enabled_text, digits), 0) << "no digit in the normal colour";
    EXPECT_GT(count_colour(enabled, enabled_text, digits), 0);
    EXPECT_TRUE(parent.take().empty());
}

TEST_F(TimeWndTest, SettersIgnoreBadInputAndTakeTheModulus) {
    time->set_field_value(2, 75);
    EXPECT_EQ(time->field_value(2), 15);
    // A negative value is ignored, not wrapped, so the 15 from 75 modulo 60 stays. Field numbers
    // outside 0 to 3 change nothing when set and read as 0.
    time->set_field_value(2, -4);
    time->set_field_value(7, 3);
    time->set_field_value(-1, 3);
    EXPECT_EQ(fields(), (std::vector<int>{0, 0, 15, 0}));
    EXPECT_EQ(time->field_value(4), 0);
    EXPECT_EQ(time->field_value(-1), 0);
    EXPECT_TRUE(parent.take().empty());
}

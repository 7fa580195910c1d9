// The clip editor on its own, over bare controls: the whole-file clip, typed
// points, the set-at-playhead commands, set_clip_ms and the length text.

#include "app/clip_editor.h"

#include <vector>

#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <gtest/gtest.h>

#include "controls/bitmap_slider.h"
#include "controls/time_edit.h"
#include "engine/time/time_code.h"
#include "tests/support/qt_app.h"

namespace tonvale::test {
namespace {

using Point = ClipEditor::Point;

// Expected texts come from format_time_code, so these tests check which time is shown and leave
// its digit layout to that function.
QString tc(int ms) { return QString::fromStdString(format_time_code(ms)); }

// Splits the time over the box's four fields, hours first: 90000 ms gives 0 h, 1 min, 30 s and 0
// ms. The hours are not wrapped. It fills the box and no more, so a test that wants the editor to
// act on the value calls take_typed_point afterwards.
void type_time(TimeEdit* t, int ms) {
    t->set_field_value(0, ms / 3600000);
    t->set_field_value(1, ms / 60000 % 60);
    t->set_field_value(2, ms / 1000 % 60);
    t->set_field_value(3, ms % 1000);
}

// Three minutes. On the 0 to 1000 slider one step is 180 ms, which is where the thumb numbers
// below come from: 60000 ms falls at 333.3 and is expected as 333.
constexpr int kFileMs = 180000;

class ClipEditorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        qt_app();
        // The limits come before show_whole_file, which is expected to put the selection marks on
        // 0 and 1000.
        slider_->set_limits(0, 1000, false);
        // Connected before the whole file is shown, so a position request sent during set-up would
        // be recorded too and fail the first test.
        QObject::connect(&editor_, &ClipEditor::position_follows,
                         [this](int ms) { followed_.push_back(ms); });
        // The span is in microseconds, while start_ms and end_ms are in milliseconds. The factor
        // is widened first so that the product is computed in 64 bits.
        editor_.set_file_span(0, std::int64_t{kFileMs} * 1000);
        editor_.show_whole_file();
    }

    // Members are built in the order they are declared, and Qt needs its application object before
    // the first QWidget.
    QApplication& app_ = qt_app();  // before the widgets
    QWidget parent_;
    // parent_ owns this and the other controls and deletes them with itself, so the raw pointers
    // need no cleanup.
    TimeEdit* start_ = new TimeEdit(&parent_);
    TimeEdit* end_ = new TimeEdit(&parent_);
    QLineEdit* start_text_ = new QLineEdit(&parent_);
    QLineEdit* end_text_ = new QLineEdit(&parent_);
    QLabel* length_ = new QLabel(QStringLiteral("00:00:00.000"), &parent_);
    BitmapSlider* slider_ = new BitmapSlider(&parent_);
    // Declared after the controls because it is given their pointers. Being destroyed in reverse
    // order, it also goes before parent_ deletes them.
    ClipEditor editor_{{start_, end_, start_text_, end_text_, length_, slider_}};
    std::vector<int> followed_;
};

TEST_F(ClipEditorTest, WholeFileFillsBoxesTextsMarksAndLimitsTheBoxes) {
    EXPECT_EQ(editor_.start_ms(), 0);
    EXPECT_EQ(editor_.end_ms(), kFileMs);
    EXPECT_EQ(start_text_->text(), tc(0));
    EXPECT_EQ(end_text_->text(), tc(kFileMs));
    EXPECT_EQ(editor_.length_text(), tc(kFileMs));
    EXPECT_EQ(slider_->selection_start(), 0);
    EXPECT_EQ(slider_->selection_end(), 1000);
    EXPECT_TRUE(start_->isEnabled());
    // The box counts in seconds, so the limit for this file is 180.0.
    EXPECT_DOUBLE_EQ(end_->maximum(), kFileMs / 1000.0);
    EXPECT_TRUE(followed_.empty());  // the whole file moves no playback

    editor_.clear_texts();
    EXPECT_EQ(start_text_->text(), tc(0));
    EXPECT_EQ(end_text_->text(), tc(0));
    EXPECT_EQ(editor_.length_text(), tc(0));
}

// A typed point: the length (never negative), the thumb and its mark, and
// the playback position follow it; the points are not reordered.
TEST_F(ClipEditorTest, TypedPointsMoveThumbMarkAndPosition) {
    // The thumb is the typed point scaled to 1000 steps and cut down: 30000 of 180000 ms is 166.7
    // and gives 166, and 45000 gives 250. Mode 1 goes with the start point, mode 2 with the end.
    const struct {
        int start, end;
        Point typed;
        int length, thumb, mode;
    } cases[] = {
        {60000, 90000, Point::Start, 30000, 333, 1},
        {60000, 90000, Point::End, 30000, 500, 2},
        {60000, 30000, Point::End, 0, 166, 2},  // end before start: length 0
        {45000, 45000, Point::Start, 0, 250, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        SCOPED_TRACE(c.end);
        // The cases share one editor, so the positions recorded by the case before must go first.
        followed_.clear();
        type_time(start_, c.start);
        type_time(end_, c.end);
        editor_.take_typed_point(c.typed);
        EXPECT_EQ(editor_.start_ms(), c.start);
        EXPECT_EQ(editor_.end_ms(), c.end);
        EXPECT_EQ(editor_.length_text(), tc(c.length));
        EXPECT_EQ(slider_->position(), c.thumb);
        EXPECT_EQ(slider_->selection_mode(), c.mode);
        EXPECT_EQ(c.typed == Point::Start ? slider_->selection_start() : slider_->selection_end(),
                  c.thumb);
        // Comparing the whole list also proves that the position is sent once per typed point.
        EXPECT_EQ(followed_, std::vector<int>{c.typed == Point::Start ? c.start : c.end});
    }
}

TEST_F(ClipEditorTest, SetAtPlayheadRunsToTheFileEndAndSwapsAnEndBeforeTheStart) {
    // Puts the thumb where 60 s of this file falls, as playback would have done, before the start
    // is taken there.
    slider_->set_position(333);
    // The time may carry a fraction of a millisecond; it is dropped, not rounded, so 60000.7
    // becomes 60000.
    editor_.set_start_at(60000.7);
    EXPECT_EQ(editor_.start_ms(), 60000);
    EXPECT_EQ(editor_.end_ms(), kFileMs);  // Set Start reopens the end to the file's end
    EXPECT_EQ(start_text_->text(), tc(60000));
    EXPECT_EQ(end_text_->text(), tc(kFileMs));
    EXPECT_EQ(editor_.length_text(), tc(kFileMs - 60000));
    EXPECT_EQ(slider_->selection_start(), 333);
    EXPECT_EQ(slider_->selection_mode(), 1);

    slider_->set_position(500);
    editor_.set_end_at(90000);
    EXPECT_EQ(editor_.start_ms(), 60000);
    EXPECT_EQ(editor_.end_ms(), 90000);
    EXPECT_EQ(editor_.length_text(), tc(30000));
    EXPECT_EQ(slider_->selection_end(), 500);
    EXPECT_EQ(slider_->selection_mode(), 2);

    // At or before the start, the points swap roles.
    for (const double at : {30000.0, 60000.0}) {
        SCOPED_TRACE(at);
        // The pass before left the start at 30000, so it is typed again. Setting the end at 30000
        // then gives a clip from 30000 to 60000, and setting it at 60000 gives an empty one.
        type_time(start_, 60000);
        editor_.set_end_at(at);
        EXPECT_EQ(editor_.start_ms(), static_cast<int>(at));
        EXPECT_EQ(editor_.end_ms(), 60000);
        EXPECT_EQ(start_text_->text(), tc(static_cast<int>(at)));
        EXPECT_EQ(end_text_->text(), tc(60000));
        EXPECT_EQ(editor_.length_text(), tc(60000 - static_cast<int>(at)));
    }
    EXPECT_TRUE(followed_.empty());  // the playhead stays where it is
}

// set_clip_ms: clamped to the file, start ≤ end, and taken as typed with the
// moved point last.
TEST_F(ClipEditorTest, SetClipClampsOrdersAndFollowsTheMovedPoint) {
    // The moved point keeps its role when the two are swapped: 90000 and 30000 with Start moved
    // leave the thumb at 166, the new start, not at 500 where the 90000 passed in would be. Two
    // points past the end both become 180000, a clip of length 0.
    const struct {
        int start, end;
        Point moved;
        int want_start, want_end, thumb, mode;
    } cases[] = {
        {30000, 90000, Point::End, 30000, 90000, 500, 2},
        {90000, 30000, Point::Start, 30000, 90000, 166, 1},  // swapped
        {-500, 999999, Point::End, 0, kFileMs, 1000, 2},     // clamped to the file
        {kFileMs + 1, kFileMs + 2, Point::Start, kFileMs, kFileMs, 1000, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        followed_.clear();
        editor_.set_clip_ms(c.start, c.end, c.moved);
        EXPECT_EQ(editor_.start_ms(), c.want_start);
        EXPECT_EQ(editor_.end_ms(), c.want_end);
        EXPECT_LE(editor_.start_ms(), editor_.end_ms());
        EXPECT_EQ(start_text_->text(), tc(c.want_start));
        EXPECT_EQ(end_text_->text(), tc(c.want_end));
        EXPECT_EQ(editor_.length_text(), tc(c.want_end - c.want_start));
        EXPECT_EQ(slider_->position(), c.thumb);
        EXPECT_EQ(slider_->selection_mode(), c.mode);
        // Earlier positions are allowed, so the last one alone is compared; back() needs a list
        // that is not empty.
        ASSERT_FALSE(followed_.empty());
        EXPECT_EQ(followed_.back(), c.moved == Point::Start ? c.want_start : c.want_end);
    }
}

// The texts are edited directly, without the time boxes, and the length must follow from them:
// 150500 less 60000 is 90500. A start of 180000 then lies past the end, which gives 0 instead of a
// negative length.
TEST_F(ClipEditorTest, EditedTextsGiveTheLengthNeverNegative) {
    start_text_->setText(QStringLiteral("00:01:00.000"));
    end_text_->setText(QStringLiteral("00:02:30.500"));
    EXPECT_EQ(editor_.length_text(), tc(90500));
    start_text_->setText(QStringLiteral("00:03:00.000"));
    EXPECT_EQ(editor_.length_text(), tc(0));
    end_text_->setText(QStringLiteral("junk"));
    EXPECT_EQ(editor_.length_text(), tc(0));
}

}  // namespace
}  // namespace tonvale::test

// Selecting, moving the marks and zooming on the position slider, with the
// range spanning one hour as the window's does for a long file.
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include "controls/bitmap_slider.h"
#include "tests/controls/control_test_support.h"
#include "tests/controls/position_slider.h"

using tonvale::BitmapSlider;
using namespace tonvale::test;

namespace {

constexpr int kW = 660, kH = 120, kRuler = 20;
constexpr qint64 kHour_ms = 3'600'000;
constexpr int kTravel = kW - 0 - 2 - 3;  // width − margins − thumb
constexpr int kLeft = 1;                 // thumb centre at the start
const QColor kChannel(200, 30, 30), kActive(30, 180, 60);

class WaveformEdit : public ::testing::Test, protected WithQtApp {
  protected:
    void SetUp() override {
        parent.resize(700, 200);
        slider = new BitmapSlider(&parent);
        parent.watch(slider);
        QImage channel(kW, kH, QImage::Format_RGB32), active(kW, kH, QImage::Format_RGB32);
        channel.fill(kChannel);
        active.fill(kActive);
        ASSERT_TRUE(slider->set_channel_images(channel, active));
        ASSERT_NO_FATAL_FAILURE(set_up_like_position_slider(*slider));
        slider->set_limits(0, 10000, false);
        slider->set_duration_ms(kHour_ms);
        slider->set_ruler_strip(kRuler);
        parent.show();
        parent.take();
    }

    void mouse(QEvent::Type type, int x, int y = 50, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
        const QPointF local(x, y);
        QMouseEvent e(type, local, slider->mapToGlobal(local), button, held, mods);
        QApplication::sendEvent(slider, &e);
    }
    void drag(int x1, int x2, int y, Qt::KeyboardModifiers mods) {
        mouse(QEvent::MouseButtonPress, x1, y, mods);
        mouse(QEvent::MouseMove, (x1 + x2) / 2, y, mods);
        mouse(QEvent::MouseMove, x2, y, mods);
        mouse(QEvent::MouseButtonRelease, x2, y, mods);
    }
    void wheel(int x, int delta, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        const QPointF local(x, 50);
        QWheelEvent e(local, slider->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton,
                      mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(slider, &e);
    }
    // The time under client x in a view of [start, end).
    static double time_at(int x, double start, double end) {
        return start + static_cast<double>(x - kLeft) / kTravel * (end - start);
    }

    NotifyRecorder parent;
    BitmapSlider* slider = nullptr;
};

// A Shift-drag anywhere, or a plain drag on the ruler strip, selects the
// stretch between the two points, whichever way it goes.
TEST_F(WaveformEdit, DragSelectsTheTimesUnderTheTwoPoints) {
    struct Case {
        int x1, x2, y;
        Qt::KeyboardModifiers mods;
    };
    const Case cases[] = {{100, 400, 50, Qt::ShiftModifier},
                          {500, 37, 50, Qt::ShiftModifier},
                          {kLeft, kLeft + kTravel, 50, Qt::ShiftModifier},
                          {220, 610, kH - 5, Qt::NoModifier}};
    const double pixel_ms = static_cast<double>(kHour_ms) / kTravel;
    for (const Case& c : cases) {
        QSignalSpy spy(slider, &BitmapSlider::selection_edited);
        const int before = slider->position();
        drag(c.x1, c.x2, c.y, c.mods);
        ASSERT_GE(spy.count(), 2) << c.x1 << "→" << c.x2;
        const QList<QVariant> last = spy.last();
        EXPECT_TRUE(last[2].toBool());
        const qint64 start = last[0].toLongLong(), end = last[1].toLongLong();
        EXPECT_NEAR(start, time_at(std::min(c.x1, c.x2), 0, kHour_ms), pixel_ms) << c.x1;
        EXPECT_NEAR(end, time_at(std::max(c.x1, c.x2), 0, kHour_ms), pixel_ms) << c.x2;
        EXPECT_EQ(slider->selection_start_ms(), start);
        EXPECT_EQ(slider->selection_end_ms(), end);
        EXPECT_EQ(slider->selection_mode(), 2);
        EXPECT_EQ(slider->position(), before) << "selecting does not seek";
        EXPECT_TRUE(parent.take().empty()) << "no position notifications while selecting";
    }
}

// A grabbed mark follows the pointer and stops at the other mark.
TEST_F(WaveformEdit, GrabbedMarksStopAtTheOtherMark) {
    struct Case {
        qint64 grab_ms;
        int to_x;
        qint64 start, end;  // expected
    };
    const Case cases[] = {
        {2'000'000, 5, 1'000'000, 1'000'000},       // end dragged far left stops at the start
        {1'000'000, kW - 1, 2'000'000, 2'000'000},  // start dragged far right stops at the end
    };
    for (const Case& c : cases) {
        slider->set_selection_ms(1'000'000, 2'000'000);
        QSignalSpy spy(slider, &BitmapSlider::selection_edited);
        drag(slider->x_at_ms(c.grab_ms), c.to_x, kH - 5, Qt::NoModifier);
        ASSERT_FALSE(spy.isEmpty());
        for (const QList<QVariant>& s : spy) ASSERT_LE(s[0].toLongLong(), s[1].toLongLong());
        EXPECT_EQ(slider->selection_start_ms(), c.start);
        EXPECT_EQ(slider->selection_end_ms(), c.end);
    }
    // A grabbed mark that moves a little moves by the time of its pixels.
    slider->set_selection_ms(1'000'000, 2'000'000);
    const int end_x = slider->x_at_ms(2'000'000);
    drag(end_x, end_x + 50, 50, Qt::ShiftModifier);
    EXPECT_EQ(slider->selection_start_ms(), 1'000'000);
    EXPECT_NEAR(slider->selection_end_ms(), time_at(end_x + 50, 0, kHour_ms),
                static_cast<double>(kHour_ms) / kTravel);
}

TEST_F(WaveformEdit, PlainPressAndRulerClickStillSeek) {
    slider->set_selection_ms(1'000'000, 2'000'000);
    QSignalSpy edits(slider, &BitmapSlider::selection_edited);
    for (const int y :
         {50, kH - 5}) {  // the wave area, and a click on the ruler that does not move
        const int x = y == 50 ? 300 : 450;
        mouse(QEvent::MouseButtonPress, x, y);
        mouse(QEvent::MouseButtonRelease, x, y);
        EXPECT_EQ(slider->position(), slider->position_from_x(x));
        const auto notes = parent.take();
        ASSERT_FALSE(notes.empty());
        EXPECT_EQ(notes.back().kind, Notice::PositionReleased);
    }
    EXPECT_EQ(edits.count(), 0);
    EXPECT_EQ(slider->selection_start_ms(), 1'000'000);
    EXPECT_EQ(slider->selection_end_ms(), 2'000'000);
}

// The wheel zooms around the pointer down to one millisecond per pixel; the
// time under the pointer stays under it, and a Shift-drag in that view
// selects with millisecond precision. 0 shows the whole file again.
TEST_F(WaveformEdit, WheelZoomsToOneMillisecondPerPixelAroundThePointer) {
    const int x = 200;
    const double anchor = time_at(x, 0, kHour_ms);
    QSignalSpy views(slider, &BitmapSlider::view_changed);
    for (int i = 0; i < 80; ++i) wheel(x, 120, i % 2 ? Qt::ControlModifier : Qt::NoModifier);
    ASSERT_TRUE(slider->zoomed());
    EXPECT_EQ(slider->view_end_ms() - slider->view_start_ms(), kTravel);  // 1 ms per pixel
    EXPECT_NEAR(slider->ms_at_x(x), anchor, 50.0);
    ASSERT_FALSE(views.isEmpty());
    EXPECT_EQ(views.last()[0].toLongLong(), slider->view_start_ms());

    const qint64 v0 = slider->view_start_ms();
    drag(100, 130, 50, Qt::ShiftModifier);
    EXPECT_NEAR(slider->selection_start_ms(), v0 + (100 - kLeft), 1);
    EXPECT_NEAR(slider->selection_end_ms(), v0 + (130 - kLeft), 1);

    // A plain click in the zoomed view asks for the exact time under it.
    QSignalSpy seeks(slider, &BitmapSlider::seek_requested);
    mouse(QEvent::MouseButtonPress, 400);
    mouse(QEvent::MouseButtonRelease, 400);
    ASSERT_FALSE(seeks.isEmpty());
    EXPECT_NEAR(seeks.last()[0].toLongLong(), v0 + (400 - kLeft), 1);

    // Shift+wheel scrolls by an eighth of the view, keeping the length.
    wheel(x, -120, Qt::ShiftModifier);
    EXPECT_NEAR(slider->view_start_ms() - v0, kTravel / 8, 2);
    EXPECT_EQ(slider->view_end_ms() - slider->view_start_ms(), kTravel);

    QTest::keyClick(slider, Qt::Key_0);
    EXPECT_FALSE(slider->zoomed());
    EXPECT_EQ(slider->view_start_ms(), 0);
    EXPECT_EQ(slider->view_end_ms(), kHour_ms);
}

// The view's own picture is drawn once it covers the view; before that the
// whole file's picture is stretched. The view stays inside the file.
TEST_F(WaveformEdit, ZoomedViewDrawsItsOwnPictureAndBoundaryLines) {
    slider->set_selection_ms(0, 0);  // nothing selected: the normal look everywhere
    slider->set_view(kHour_ms - 1000, kHour_ms + 5000);
    EXPECT_EQ(slider->view_start_ms(), kHour_ms - 6000);
    EXPECT_EQ(slider->view_end_ms(), kHour_ms);
    slider->set_view(100, 200);
    EXPECT_EQ(slider->view_start_ms(), 100);
    EXPECT_EQ(slider->view_end_ms(), 100 + kTravel);  // widened to 1 ms per pixel
    slider->set_view(600'000, 660'000);
    EXPECT_EQ(pixel(render(*slider), 300, 40), kChannel);
    const QColor view_colour(10, 20, 200);
    QImage view(kW, kH, QImage::Format_RGB32);
    view.fill(view_colour);
    slider->set_view_images(view, view, 600'000, 660'000);
    EXPECT_EQ(pixel(render(*slider), 300, 40), view_colour);
    slider->set_view(700'000, 760'000);  // no longer covered: back to the stretched file
    EXPECT_EQ(pixel(render(*slider), 300, 40), kChannel);

    slider->set_boundary_marks({730'000});
    const QImage shot = render(*slider);
    const int line_x = slider->x_at_ms(730'000);
    EXPECT_NE(pixel(shot, line_x, 40), kChannel);
    EXPECT_EQ(pixel(shot, line_x + 3, 40), kChannel);
}

}  // namespace

/*
 * Tests a picture-drawn slider through its public calls and through synthetic mouse and key input.
 * The fixture gives it two plain-coloured channel pictures and a 0 to 1000 range, and puts it in a
 * parent that records the notices it sends. Tests act on the slider, then check its position and
 * empty the recorder with take(), so notices left by one step don't count in the next. The drawing
 * tests render the slider and read single pixels, with columns worked out from thumb_centre_x().
 */
#include "controls/bitmap_slider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/resources.h"
#include "tests/controls/control_test_support.h"
#include "tests/controls/position_slider.h"

using tonvale::BitmapSlider;
using A = tonvale::platform::Artwork;
using namespace tonvale::test;

namespace {

// Both channels are one flat colour, so a single pixel tells which of the two pictures was drawn
// at that place.
const QColor kChannel(200, 30, 30);
const QColor kActive(30, 180, 60);
constexpr int kW = 660, kH = 120;

// Base classes are constructed before members, so WithQtApp is set up before parent, a widget, is
// built. Qt needs a QApplication before the first widget.
class SliderTest : public ::testing::Test, protected WithQtApp {
  protected:
    void SetUp() override {
        parent.resize(700, 200);
        slider = new BitmapSlider(&parent);
        parent.watch(slider);
        QImage channel(kW, kH, QImage::Format_RGB32), active(kW, kH, QImage::Format_RGB32);
        channel.fill(kChannel);
        active.fill(kActive);
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs on a
        // slider without its pictures.
        ASSERT_TRUE(slider->set_channel_images(channel, active));
        // An ASSERT inside a helper only leaves the helper. This wrapper turns such a failure into
        // one that ends SetUp as well.
        ASSERT_NO_FATAL_FAILURE(set_up_like_position_slider(*slider));
        parent.show();
        // Drops whatever notices the set-up caused, so each test starts with an empty recorder.
        parent.take();
    }

    // Sends a mouse event straight to the slider (x in its client pixels).
    void mouse(QEvent::Type type, int x) {
        // Follows Qt's convention: a move names no button but reports the left one as held, while
        // a release names the left button and reports none held.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
        const QPointF local(x, 50);
        QMouseEvent e(type, local, slider->mapToGlobal(local), button, held, Qt::NoModifier);
        // sendEvent delivers at once and does no hit testing. Results can be checked on the next
        // line, and x may lie outside the widget, as -200 and 5000 do below.
        QApplication::sendEvent(slider, &e);
    }

    // The travel is 660 - 0 - 2 - 3 = 655 pixels and half the thumb is 3 / 2 = 1. Position 500
    // gives 327.5, cut to 327, so the centre is at x = 328; position 1000 gives 656.
    int expected_x(int p) const {
        // centre = left + thumb/2 + (p - min) / (max - min) * (width - left - right - thumb)
        return 0 + 3 / 2 + static_cast<int>(p / 1000.0 * (kW - 0 - 2 - 3));
    }

    NotifyRecorder parent;
    BitmapSlider* slider = nullptr;
};

// Strips the values from the notices so that a whole sequence of kinds can be compared in one
// assertion.
std::vector<Notice::Kind> kinds(const std::vector<Notice>& notes) {
    std::vector<Notice::Kind> out;
    for (const auto& n : notes) out.push_back(n.kind);
    return out;
}

}  // namespace

TEST_F(SliderTest, ResizesToTheChannelAndMapsPositionsBothWays) {
    EXPECT_EQ(slider->size(), QSize(kW, kH));
    for (int p : {0, 1, 333, 500, 999, 1000}) {
        EXPECT_EQ(slider->thumb_centre_x(p), expected_x(p)) << "position " << p;
        // Back from x: truncation may lose one step, never more.
        const int back = slider->position_from_x(slider->thumb_centre_x(p));
        // There are 1000 positions on 655 pixels, about 1.5 per pixel, so neighbouring positions
        // can share a column. Positions 0 and 1 both map to x = 1, which is why the way back is
        // checked as a range and not for equality.
        EXPECT_LE(back, p);
        EXPECT_GE(back, p - 2) << "position " << p;
    }
    // x = 656 is the thumb centre at position 1000, so the last pixel of the travel must reach the
    // maximum exactly.
    EXPECT_EQ(slider->position_from_x(1 + 655), 1000);
    slider->set_position(5000);
    EXPECT_EQ(slider->position(), 1000);
    slider->set_position(-3);
    EXPECT_EQ(slider->position(), 0);
}

TEST_F(SliderTest, PressFarFromTheThumbJumpsAndSignalsOnlyDragsUntilRelease) {
    mouse(QEvent::MouseButtonPress, 300);
    // Asks the slider for the expected value, so the test checks that the press uses the same
    // mapping as position_from_x() and doesn't repeat the formula.
    const int jumped = slider->position_from_x(300);
    EXPECT_EQ(slider->position(), jumped);
    EXPECT_TRUE(slider->dragging());
    EXPECT_TRUE(slider->hasFocus());
    mouse(QEvent::MouseMove, 400);
    mouse(QEvent::MouseMove, 400);  // same position again (x round trip truncates): no signal
    const auto during = parent.take();
    // Three mouse events give two notices: the press that jumps and the first move. This must be
    // an ASSERT because the next lines index into the list.
    ASSERT_EQ(kinds(during),
              (std::vector<Notice::Kind>{Notice::PositionDragged, Notice::PositionDragged}));
    EXPECT_EQ(during[0].ms, jumped);
    EXPECT_EQ(during[1].ms, slider->position_from_x(400));
    mouse(QEvent::MouseButtonRelease, 400);
    const auto after = parent.take();
    ASSERT_EQ(kinds(after), (std::vector<Notice::Kind>{Notice::PositionReleased}));
    EXPECT_EQ(after[0].ms, slider->position());
    EXPECT_FALSE(slider->dragging());
}

TEST_F(SliderTest, GrabNearTheThumbKeepsTheGrip) {
    slider->set_position(500);
    // The centre is x = 328 here, so the press lands at 329, one pixel off, and the drag has to
    // keep that one-pixel offset.
    const int centre = slider->thumb_centre_x(500);
    mouse(QEvent::MouseButtonPress, centre + 1);  // within thumb_width / 2
    EXPECT_EQ(slider->position(), 500) << "no jump";
    mouse(QEvent::MouseMove, centre + 101);
    // The pointer at 429 less the offset of 1 puts the thumb at 428. Comparing centres and not
    // positions leaves out differences too small to move the thumb by a pixel.
    EXPECT_EQ(slider->thumb_centre_x(slider->position()),
              slider->thumb_centre_x(slider->position_from_x(centre + 100)));
    mouse(QEvent::MouseButtonRelease, centre + 101);
}

TEST_F(SliderTest, DragsStopAtTheEndsOfTheTravel) {
    slider->set_position(500);
    // x = 330 is two pixels from the centre at 328, beyond thumb / 2 = 1, so this press jumps
    // instead of gripping the thumb.
    mouse(QEvent::MouseButtonPress, 330);
    mouse(QEvent::MouseMove, -200);
    EXPECT_EQ(slider->position(), 0);
    EXPECT_EQ(slider->thumb_centre_x(slider->position()), 1) << "left margin + thumb / 2";
    mouse(QEvent::MouseMove, 5000);
    EXPECT_EQ(slider->position(), 1000) << "the far end of the travel, clamped to the range";
    mouse(QEvent::MouseButtonRelease, 5000);
    const auto notes = parent.take();
    ASSERT_FALSE(notes.empty());
    // Only the last notice matters here: the release has to carry the clamped value, although the
    // pointer was far outside the widget.
    EXPECT_EQ(notes.back().kind, Notice::PositionReleased);
    EXPECT_EQ(notes.back().ms, 1000);
}

TEST_F(SliderTest, KeyboardMovesSignalOnlyReleases) {
    slider->setFocus();
    struct Case {
        Qt::Key key;
        int from, to;
    };
    // Right and Down add 1, Left and Up take 1 away, and the page keys move by 20. 990 + 20 = 1010
    // is clamped to 1000. The rows 1000 to 1000 and 0 to 0 show that a key that moves nothing
    // still posts its notice.
    const Case cases[] = {
        {Qt::Key_PageDown, 990, 1000},  // stays at the top and still posts
        {Qt::Key_PageDown, 1000, 1000}, {Qt::Key_PageUp, 500, 480}, {Qt::Key_Right, 5, 6},
        {Qt::Key_Down, 5, 6},           {Qt::Key_Left, 5, 4},       {Qt::Key_Up, 0, 0},
        {Qt::Key_End, 3, 1000},         {Qt::Key_Home, 700, 0},
    };
    for (const Case& c : cases) {
        slider->set_position(c.from);
        QTest::keyClick(slider, c.key);
        EXPECT_EQ(slider->position(), c.to) << "key " << c.key << " from " << c.from;
        const auto notes = parent.take();
        // Exactly one notice also proves that the set_position() call above posts none, since the
        // recorder is emptied only once per case.
        ASSERT_EQ(kinds(notes), (std::vector<Notice::Kind>{Notice::PositionReleased}))
            << "key " << c.key;
        EXPECT_EQ(notes[0].ms, c.to);
    }
    QTest::keyClick(slider, Qt::Key_A);
    EXPECT_TRUE(parent.take().empty());
}

TEST_F(SliderTest, MarkModesDrawTheSecondChannelOverTheirStretch) {
    // At position 0 the thumb is clear of the sampled columns 144, 328 and 512.
    slider->set_position(0);  // the thumb sits at x = 0..2
    const int y = kH / 2;
    auto look = [&](int x) { return pixel(render(*slider), x, y); };
    struct Case {
        int mode, start, end;
        // Expected colour left of the start mark, between the marks, right of the end mark.
        QColor before, between, after;
    };
    const Case cases[] = {
        {0, 250, 750, kActive, kActive, kActive},
        {1, 250, 750, kChannel, kActive, kActive},
        {1, 0, 750, kActive, kActive, kActive},  // start mark 0: all second look
        {2, 250, 750, kChannel, kActive, kChannel},
        {2, 250, 1000, kChannel, kActive, kActive},  // end at the maximum: to the right end
        {2, 0, 750, kActive, kActive, kChannel},
        {7, 250, 750, kActive, kActive, kActive},  // out of range: mode 0
    };
    for (const Case& c : cases) {
        slider->set_selection_start(c.start);
        slider->set_selection_end(c.end);
        slider->set_selection_mode(c.mode);
        const QImage img = render(*slider);
        // The samples stay at the columns of 250 (x = 164) and 750 (x = 492) in every case, even
        // when a case puts a mark at 0 or 1000. That is how those rows show the second look
        // reaching an end of the channel.
        const int sx = slider->thumb_centre_x(250), ex = slider->thumb_centre_x(750);
        EXPECT_EQ(pixel(img, sx - 20, y), c.before) << "mode " << c.mode << " start " << c.start;
        EXPECT_EQ(pixel(img, (sx + ex) / 2, y), c.between) << "mode " << c.mode;
        EXPECT_EQ(pixel(img, ex + 20, y), c.after) << "mode " << c.mode << " end " << c.end;
        // Only cases with a visible start mark, at 250, have a colour change at sx. Column 163
        // must still show the channel and column 164 the second look.
        if (c.start != 0 && c.mode != 0 && c.mode != 7) {
            EXPECT_EQ(pixel(img, sx - 1, y), kChannel) << "the start mark's x is the boundary";
            EXPECT_EQ(pixel(img, sx, y), kActive);
        }
    }
    // The last case asked for mode 7, so this checks that the value was stored as 0 and not merely
    // drawn that way.
    EXPECT_EQ(slider->selection_mode(), 0);

    // Without input the channel alone is drawn, and no thumb.
    slider->set_selection_mode(1);
    // The marks are still 250 and 750, so with mode 1 an enabled slider would show kActive between
    // them. Finding none proves that disabling hides the second channel.
    slider->setEnabled(false);
    const QImage off = render(*slider);
    EXPECT_EQ(count_colour(off, kActive), 0);
    EXPECT_EQ(pixel(off, 1, y), kChannel) << "no thumb while disabled";
    slider->setEnabled(true);
    EXPECT_NE(look(1), kChannel) << "the thumb is back";
}

TEST_F(SliderTest, ThumbIsDrawnThroughItsKeyColourAtItsPosition) {
    slider->set_selection_mode(0);
    slider->set_limits(0, 1000, true);
    slider->set_position(500);
    const QImage img = render(*slider);
    const QImage thumb =
        tonvale::platform::bitmap_image(A::SliderThumb).convertToFormat(QImage::Format_RGB32);
    // The thumb is three pixels wide, so its left edge is one pixel before its centre: 328 - 1 =
    // 327.
    const int left = slider->thumb_centre_x(500) - 1;
    // Row 0 of the picture lies at y = -1 (top margin); row 1 at y = 0.
    EXPECT_EQ(pixel(img, left + 1, 10), QColor(thumb.pixel(1, 11)));
    EXPECT_EQ(pixel(img, left, 10), QColor(thumb.pixel(0, 11)));
    // Column 330 is the first one past the thumb (327 to 329). Mode 0 draws the second channel
    // along the whole length, hence kActive.
    EXPECT_EQ(pixel(img, left + 3, 10), kActive);
}

TEST_F(SliderTest, DisablingDuringADragEndsIt) {
    mouse(QEvent::MouseButtonPress, 100);
    slider->setEnabled(false);
    EXPECT_FALSE(slider->dragging());
    slider->setEnabled(true);
    // mouse() reports the left button as held during a move. The slider must therefore remember
    // that the drag ended and not go by the button state alone.
    mouse(QEvent::MouseMove, 300);
    EXPECT_EQ(slider->position(), slider->position_from_x(100));
}

TEST_F(SliderTest, MissingBitmapsAreRefusedAndUnloadWorks) {
    EXPECT_FALSE(
        slider->load_channel_bitmaps(static_cast<A>(99999), A::None, false, QColor(), 0, 0));
    // The first picture exists and only the second is missing, so one missing picture of a pair is
    // enough for a refusal.
    EXPECT_FALSE(
        slider->load_thumb_bitmaps(A::SliderThumb, static_cast<A>(99999), true, QColor(), 0, 0));
    EXPECT_TRUE(slider->load_channel_bitmaps(A::SliderChannel, A::SliderChannelSelected, false,
                                             QColor(), 0, 0));
    EXPECT_EQ(slider->size(), tonvale::platform::bitmap(A::SliderChannel).size());
    // Passing None for both pictures is the way to unload, and unlike an unknown id it counts as
    // success.
    EXPECT_TRUE(slider->load_channel_bitmaps(A::None, A::None, false, QColor(), 0, 0));
}

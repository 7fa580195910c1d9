/*
 * Tests a button drawn from pictures: its hover and pressed looks, its clicks, and the shape that
 * limits where it can be hit. Events go in by two routes. Those sent straight to the button test
 * its states and skip hit testing, while clicks sent to the native window are routed by position
 * and so test the shape. Looks are checked by rendering the button and reading pixels.
 */
#include "controls/control_button.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include "platform/resources.h"
#include "tests/controls/control_test_support.h"

using tonvale::ControlButton;
using A = tonvale::platform::Artwork;
using namespace tonvale::test;

namespace {

// One flat colour per look, so the centre pixel alone tells which look is drawn.
const QColor kNormal(10, 100, 200);
const QColor kHover(250, 150, 20);
const QColor kPressed(20, 160, 60);

QPixmap solid(const QColor& c, QSize size = QSize(40, 40)) {
    QPixmap p(size);
    p.fill(c);
    return p;
}

// A dark disc on a white field: the shape of a round button.
QPixmap disc(QSize size = QSize(40, 40)) {
    // Without antialiasing each pixel is either white or dark, which gives a shape taken from the
    // colours a definite edge.
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 30, 30));
    p.drawEllipse(QRect(QPoint(0, 0), size));
    // The painter has to finish before the image it paints on is converted.
    p.end();
    return QPixmap::fromImage(img);
}

// Counts the presses that reach the window itself, which shows where a click went when the button
// did not take it.
class ClickRecorder : public QWidget {
  public:
    int presses = 0;

  protected:
    void mousePressEvent(QMouseEvent* e) override {
        ++presses;
        QWidget::mousePressEvent(e);
    }
};

class ButtonTest : public ::testing::Test, protected WithQtApp {
  protected:
    void SetUp() override {
        window.resize(200, 120);
        button = new ControlButton(&window);
        button->setGeometry(50, 30, 40, 40);
        button->set_images(solid(kHover), solid(kNormal), solid(kPressed));
        QObject::connect(button, &QAbstractButton::clicked, [this] { ++clicks; });
        window.show();
        // Clicks through the window system need a native window that is already on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Delivers to the button whatever the position, so points outside it, such as (100, 100),
    // arrive as they do while the mouse is held down.
    void send_mouse(QEvent::Type type, QPoint local, Qt::MouseButton b = Qt::NoButton,
                    Qt::MouseButtons held = Qt::NoButton) {
        QMouseEvent e(type, QPointF(local), QPointF(button->mapToGlobal(local)), b, held,
                      Qt::NoModifier);
        QApplication::sendEvent(button, &e);
    }
    QColor centre_colour() { return pixel(render(*button), 20, 20); }

    ClickRecorder window;
    ControlButton* button = nullptr;
    int clicks = 0;
};

}  // namespace

TEST_F(ButtonTest, HoverLookComesWithTheHoverNotificationNotTheFirstMove) {
    EXPECT_EQ(centre_colour(), kNormal);
    send_mouse(QEvent::MouseMove, {20, 20});
    EXPECT_TRUE(button->tracking());
    EXPECT_FALSE(button->hovering()) << "not at the move itself";
    EXPECT_EQ(centre_colour(), kNormal);
    // The hover notice arrives through the event loop. Until the events are drained the button
    // only tracks the pointer and keeps its normal look.
    drain_events();
    EXPECT_TRUE(button->hovering());
    EXPECT_EQ(centre_colour(), kHover);
    // Synthetic moves don't make Qt send a Leave event, so the test sends one itself.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    EXPECT_FALSE(button->hovering());
    EXPECT_FALSE(button->tracking());
    EXPECT_EQ(centre_colour(), kNormal);
}

TEST_F(ButtonTest, PressedLookOverTheHoverLookAndReleaseOutsideRestores) {
    send_mouse(QEvent::MouseMove, {20, 20});
    // Lets the hover look take effect first, so the press has to win over it and not over the
    // normal look.
    drain_events();
    send_mouse(QEvent::MouseButtonPress, {20, 20}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(button->isDown());
    EXPECT_EQ(centre_colour(), kPressed);
    send_mouse(QEvent::MouseMove, {100, 100}, Qt::NoButton, Qt::LeftButton);
    send_mouse(QEvent::MouseButtonRelease, {100, 100}, Qt::LeftButton, Qt::NoButton);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    EXPECT_FALSE(button->isDown());
    EXPECT_EQ(centre_colour(), kNormal);
    EXPECT_EQ(clicks, 0) << "a release outside is no click";
}

TEST_F(ButtonTest, ClicksOutsideTheShapeFallThroughToTheWindow) {
    ASSERT_TRUE(button->set_shape_from_pixmap(disc(), true));
    ASSERT_FALSE(button->mask().isEmpty());
    // The disc has a radius of 20 around the middle. (1, 1) is about 27 pixels away from it and so
    // lies in the white corner.
    EXPECT_FALSE(button->mask().contains(QPoint(1, 1)));
    EXPECT_TRUE(button->mask().contains(QPoint(20, 20)));
    // The handle exists only once the window has been created natively, which show() in SetUp
    // takes care of.
    QWindow* handle = window.windowHandle();
    ASSERT_NE(handle, nullptr);
    // Through the window system, as a user's click arrives.
    QTest::mouseClick(handle, Qt::LeftButton, {}, button->geometry().topLeft() + QPoint(2, 2));
    EXPECT_EQ(clicks, 0) << "white corner of the round button";
    EXPECT_EQ(window.presses, 1) << "the window got the press instead";
    // The button's corner is at (50, 30) in the window, so this click lands at (70, 50), the
    // middle of the disc. The window's count stays at 1 because the button takes this press.
    QTest::mouseClick(handle, Qt::LeftButton, {}, button->geometry().topLeft() + QPoint(20, 20));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(window.presses, 1);
}

TEST_F(ButtonTest, ImagesAndShapesFromResourcesByIdUseTheTopLeftCorner) {
    button->setGeometry(10, 10, 34, 34);
    EXPECT_TRUE(button->set_shape_from_image(A::PlayButtonDisabled, 1));
    button->set_shape_image(A::PlayButtonDisabled, 0);
    button->set_images(A::PlayButtonHover, A::PlayButton, A::PlayButton, A::PlayButtonHover);
    const QImage normal =
        tonvale::platform::bitmap_image(A::PlayButton).convertToFormat(QImage::Format_RGB32);
    // No mouse event was sent, so the normal picture is expected, and pixels at equal coordinates
    // show that it is drawn from the top left corner without an offset.
    const QImage shown = render(*button);
    EXPECT_EQ(pixel(shown, 17, 17), QColor(normal.pixel(17, 17)));
    EXPECT_EQ(pixel(shown, 8, 17), QColor(normal.pixel(8, 17)));
    // The corners of the round player buttons are white in the picture: cut away.
    EXPECT_EQ(QColor(normal.pixel(0, 0)), QColor(Qt::white));
    EXPECT_FALSE(button->mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(button->mask().contains(QPoint(17, 17)));
    // None names no picture, so there is nothing to take a shape from and the call must report
    // failure.
    EXPECT_FALSE(button->set_shape_from_image(A::None, 1));
}

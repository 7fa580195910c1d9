/*
 * Exercises a clickable link label and the plain label with its own background, mostly through
 * what they paint and what they send to a set of test services. The link fixture sends its mouse
 * events straight to the link while the real cursor is placed separately, because a hover begins
 * with a move event but ends when a check finds the real cursor elsewhere. Clicks go through the
 * installed services, which record opened targets, beeps and messages and can be told to fail.
 * Colours are judged by counting exact pixels in a rendered picture.
 */
#include "controls/hyper_link.h"

#include <QCursor>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

#include "controls/solid_label.h"
#include "tests/controls/control_test_support.h"
#include "tests/support/test_services.h"

using tonvale::HyperLink;
using tonvale::SolidLabel;
using namespace tonvale::test;
namespace tp = tonvale::platform;

namespace {

class LinkTest : public ::testing::Test, protected WithQtApp {
  protected:
    void SetUp() override {
        // The window must be exposed before the cursor is placed, since mapToGlobal depends on
        // where the window really is. The cursor is then parked at (390, 90), in the corner away
        // from the link at (10, 10), so each test starts with the pointer off it.
        window.resize(400, 100);
        link = new HyperLink(QStringLiteral("Tonvale home"), &window);
        link->move(10, 10);
        link->set_link_target(QStringLiteral("https://example.org/tonvale"));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QCursor::setPos(window.mapToGlobal(QPoint(390, 90)));
    }

    // Delivers a move event without moving the real cursor. The link therefore starts its hover,
    // yet a following check_hover() still finds the cursor where QCursor::setPos last put it.
    void move_over() {
        const QPointF at(3, 3);
        QMouseEvent e(QEvent::MouseMove, at, link->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(link, &e);
    }
    void click() { QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(3, 3)); }
    // Renders the link on the spot, so the count reflects its present state without waiting for a
    // paint event. Blended edge pixels of the text do not match and are not counted.
    int pixels_of(const QColor& c) { return count_colour(render(*link), c); }

    // The declaration order matters: members are destroyed in reverse, so the window and its child
    // link go first, then the scope, and the services it refers to last.
    tp::TestServices services;
    tp::ScopedServices scope{services};
    QWidget window;
    HyperLink* link = nullptr;
};

}  // namespace

TEST_F(LinkTest, AttachesWithHandCursorTooltipAndFittedSize) {
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(link->toolTip(), QStringLiteral("https://example.org/tonvale"));
    EXPECT_EQ(link->size(), link->sizeHint());
    // A local child of the window is fine here: it is destroyed at the end of the test, before the
    // fixture's window, and takes itself off the parent's list.
    HyperLink empty(&window);
    empty.set_link_target(QStringLiteral("https://example.org/"));
    empty.attach();
    EXPECT_EQ(empty.text(), QStringLiteral("https://example.org/"))
        << "empty text shows the target";
    // The reverse case: with a text but no target, attach() uses the text as the target.
    HyperLink text_only(QStringLiteral("https://example.org/x"), &window);
    text_only.attach();
    EXPECT_EQ(text_only.link_target(), QStringLiteral("https://example.org/x"));
}

TEST_F(LinkTest, ColoursFollowHoverAndVisited) {
    EXPECT_EQ(link->current_text_colour(), QColor(0, 0, 238));
    EXPECT_GT(pixels_of(QColor(0, 0, 238)), 0);
    move_over();
    EXPECT_TRUE(link->pointer_over());
    EXPECT_TRUE(link->hover_timer_active());
    EXPECT_GT(pixels_of(QColor(255, 0, 0)), 0);
    EXPECT_EQ(pixels_of(QColor(0, 0, 238)), 0);
    // The pointer is elsewhere: the next tick ends the hover.
    link->check_hover();
    EXPECT_FALSE(link->pointer_over());
    EXPECT_FALSE(link->hover_timer_active());
    EXPECT_GT(pixels_of(QColor(0, 0, 238)), 0);

    // The hover has ended by now, so the visited colour is free to show after the click.
    click();
    EXPECT_EQ(services.shell_opened, QStringList{QStringLiteral("https://example.org/tonvale")});
    EXPECT_TRUE(link->visited());
    EXPECT_EQ(services.beeps, 0);
    EXPECT_TRUE(services.messages.isEmpty());
    EXPECT_GT(pixels_of(QColor(85, 26, 139)), 0);
    move_over();
    EXPECT_EQ(link->current_text_colour(), QColor(255, 0, 0)) << "hover wins over visited";
}

TEST_F(LinkTest, FailedOpenBeepsReportsAndClearsVisited) {
    // A successful click comes first, so that the failing one has a visited state to clear.
    click();
    ASSERT_TRUE(link->visited());
    services.shell_result = false;
    click();
    EXPECT_FALSE(link->visited());
    EXPECT_EQ(services.beeps, 1);
    ASSERT_EQ(services.messages.size(), 1);
    EXPECT_EQ(services.messages[0].text,
              QStringLiteral("Unable to open hyperlink:\n\nThere is no application associated\n"
                             "with the given filename extension."));
    EXPECT_EQ(link->current_text_colour(), QColor(0, 0, 238));
    EXPECT_GT(pixels_of(QColor(0, 0, 238)), 0);
}

TEST_F(LinkTest, FailureTextsByCode) {
    // The first four codes have texts of their own. The last two fall through to the general text,
    // which includes the number, so 4 gives "Unknown Error (4) occurred." and a negative code
    // keeps its sign.
    const std::pair<int, const char*> cases[] = {
        {0, "The operating system is out\nof memory or resources."},
        {2, "The specified file was not found."},
        {26, "A sharing violation occurred. "},
        {32, "The specified dynamic-link library was not found."},
        {4, "Unknown Error (4) occurred."},
        {-7, "Unknown Error (-7) occurred."},
    };
    for (const auto& [code, text] : cases) {
        EXPECT_EQ(HyperLink::open_failure_message(code),
                  QStringLiteral("Unable to open hyperlink:\n\n") + QString::fromUtf8(text))
            << "code " << code;
    }
    // A subclass's own code reaches the message.
    class Failing : public HyperLink {
      public:
        using HyperLink::HyperLink;
        // Overriding the open step skips the services' shell altogether; only the message still
        // goes through them, which is why it can be read from services.messages.
        int open_link_target(const QString&, int) override { return 4; }
    };
    Failing failing(QStringLiteral("x"), &window);
    // A child created after its parent was shown stays hidden until it is shown itself.
    failing.show();
    QTest::mouseClick(&failing, Qt::LeftButton, {}, QPoint(2, 2));
    ASSERT_EQ(services.messages.size(), 1);
    EXPECT_TRUE(services.messages[0].text.endsWith(QStringLiteral("Unknown Error (4) occurred.")));
}

TEST_F(LinkTest, UnderlineModes) {
    link->set_underline_mode(1);
    EXPECT_TRUE(link->currently_underlined());
    move_over();
    link->check_hover();
    EXPECT_TRUE(link->currently_underlined()) << "mode 1: always";

    link->set_underline_mode(-1);
    EXPECT_FALSE(link->currently_underlined());
    move_over();
    EXPECT_TRUE(link->currently_underlined());
    // This time the real cursor is put on the link, so the check must keep the hover; moving it
    // back to the corner lets the next check end it.
    QCursor::setPos(link->mapToGlobal(QPoint(2, 2)));
    link->check_hover();
    EXPECT_TRUE(link->currently_underlined()) << "still over it";
    QCursor::setPos(window.mapToGlobal(QPoint(390, 90)));
    link->check_hover();
    EXPECT_FALSE(link->currently_underlined());

    link->set_underline_mode(0);
    move_over();
    EXPECT_FALSE(link->currently_underlined()) << "mode 0: never";
}

TEST(Label, PaintsItsBackgroundAndFormatsByAlignment) {
    qt_app();
    SolidLabel label(QStringLiteral("a\tb"));
    label.resize(120, 30);
    EXPECT_TRUE(label.text_flags() & Qt::TextExpandTabs);
    label.setText(QStringLiteral("one line"));
    EXPECT_EQ(label.text_flags() & Qt::AlignHorizontal_Mask, Qt::AlignLeft) << "default: left";
    label.set_centre_image(true);
    EXPECT_EQ(label.text_flags() & (Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine),
              Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine);
    // A line break rules out the single-line flag, and vertical centring goes with it; horizontal
    // centring stays.
    label.setText(QStringLiteral("two\nlines"));
    EXPECT_EQ(label.text_flags() & (Qt::AlignVCenter | Qt::TextSingleLine), 0);
    EXPECT_TRUE(label.text_flags() & Qt::AlignHCenter);
    label.set_centre_image(false);
    label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label.setWordWrap(true);
    EXPECT_TRUE(label.text_flags() & Qt::TextWordWrap);

    const QColor face = label.palette().color(QPalette::Button);
    const QImage img = render(label);
    // The label is 120 by 30, so (119, 29) is its last pixel, clear of text aligned to the top
    // left, and shows the bare background.
    EXPECT_EQ(pixel(img, 119, 29), face);
    QFont big = label.font();
    big.setPixelSize(20);
    big.setBold(true);
    label.setFont(big);  // stems wide enough for fully covered pixels
    label.set_background_colour(QColor(1, 2, 3));
    label.set_text_colour(QColor(250, 0, 0));
    const QImage coloured = render(label);
    EXPECT_EQ(pixel(coloured, 119, 29), QColor(1, 2, 3));
    EXPECT_GT(count_colour(coloured, QColor(250, 0, 0)), 0);
}

TEST_F(LinkTest, HoverTimerEndsTheHoverOnceThePointerHasLeft) {
    // With the cursor truly on the link, a timer tick cannot end the hover early; only the move to
    // the corner below can. No test code calls check_hover() here, so the timer alone must do it.
    QCursor::setPos(link->mapToGlobal(QPoint(2, 2)));
    move_over();
    ASSERT_TRUE(link->hover_timer_active());
    QCursor::setPos(window.mapToGlobal(QPoint(390, 90)));
    // Timer 100 ticks through the event loop; wait for it, however long it takes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !link->pointer_over(); }, 10000));
    EXPECT_FALSE(link->hover_timer_active());
}

/*
 * Checks a tab bar that paints its own tabs: which paint modes it accepts, how it derives shades
 * from a base colour, and how the tabs look and shorten their texts. The fixture sets fixed sizes
 * and the full paint mode, so pixel positions follow from tabRect(). Expected shades come from the
 * same darken and lighten functions that have a test with literal values of their own.
 */
#include "controls/mode_tab_bar.h"

#include <gtest/gtest.h>

#include "tests/controls/control_test_support.h"

using tonvale::ModeTabBar;
using tonvale::PaintedTabBar;
using namespace tonvale::test;

namespace {

class TabTest : public ::testing::Test, protected WithQtApp {
  protected:
    void SetUp() override {
        tabs.addTab(QStringLiteral("Cut"));
        tabs.addTab(QStringLiteral("Merge"));
        tabs.set_item_size(QSize(120, 32));
        tabs.set_background_colour(QColor(187, 222, 251));
        // A new bar starts in Style mode, so the mode must be chosen here for the pixel tests to
        // see the bar's own painting.
        ASSERT_TRUE(tabs.set_paint_mode(ModeTabBar::PaintMode::Everything));
        tabs.resize(300, 40);
        tabs.show();
    }
    ModeTabBar tabs;
};

}  // namespace

TEST_F(TabTest, PaintModeOutsideTheRangeIsRefused) {
    using Mode = ModeTabBar::PaintMode;
    for (int bad : {-1, 3, 100}) {
        EXPECT_FALSE(tabs.set_paint_mode(static_cast<Mode>(bad)));
        EXPECT_EQ(tabs.paint_mode(), Mode::Everything);
    }
    EXPECT_TRUE(tabs.set_paint_mode(Mode::Style));
    EXPECT_EQ(tabs.paint_mode(), Mode::Style);
    EXPECT_EQ(ModeTabBar().paint_mode(), Mode::Style);
}

TEST_F(TabTest, ColourArithmeticTruncatesAndSaturates) {
    // Fractions are cut off, not rounded: 101 * 0.5 = 50.5 gives 50 and 7 * 0.5 = 3.5 gives 3. In
    // lighten, 200 * 1.5 = 300 stops at 255 while 169 * 1.5 = 253.5 gives 253. A factor that would
    // work the wrong way, 1.7 for darken or 0.2 for lighten, leaves the colour unchanged.
    EXPECT_EQ(PaintedTabBar::darken(QColor(200, 101, 7), 0.5), QColor(100, 50, 3));
    EXPECT_EQ(PaintedTabBar::darken(QColor(200, 100, 10), 1.7), QColor(200, 100, 10));
    EXPECT_EQ(PaintedTabBar::lighten(QColor(200, 169, 10), 1.5), QColor(255, 253, 15));
    EXPECT_EQ(PaintedTabBar::lighten(QColor(200, 100, 10), 0.2), QColor(200, 100, 10));
}

TEST_F(TabTest, SelectedTabIsDrawnLastInTheButtonFaceColour) {
    const QColor face = tabs.palette().color(QPalette::Button);
    const QColor other = PaintedTabBar::darken(face, 0.9);
    for (int selected : {0, 1}) {
        tabs.setCurrentIndex(selected);
        const QImage img = render(tabs);
        const QRect sel = tabs.tabRect(selected);
        const QRect oth = tabs.tabRect(1 - selected);
        // The sample points lie near the lower left corner, inside the border and away from the
        // text, so they show the fill alone.
        EXPECT_EQ(pixel(img, sel.left() + 6, sel.bottom() - 3), face) << "selected " << selected;
        EXPECT_EQ(pixel(img, oth.left() + 6, oth.bottom() - 3), other) << "selected " << selected;
        // Where the tabs meet, the selected tab's own border is on top.
        const int seam = selected == 0 ? sel.right() : sel.left();
        // With tab 0 selected the seam is its right edge, in the dark shade; with tab 1 selected
        // it is its left edge, in the light shade.
        EXPECT_EQ(pixel(img, seam, sel.center().y()), selected == 0
                                                          ? PaintedTabBar::darken(face, 0.75)
                                                          : PaintedTabBar::lighten(face, 1.5))
            << "selected " << selected;
        // Texts: window text on the selected tab, grey on the other.
        EXPECT_GT(count_colour(img, tabs.palette().color(QPalette::WindowText), sel), 0);
        EXPECT_EQ(count_colour(img, tabs.palette().color(QPalette::WindowText), oth), 0);
        EXPECT_GT(count_colour(img, PaintedTabBar::darken(face, 0.5), oth), 0);
    }
    // Right of the tabs the band takes the background colour.
    const QImage img = render(tabs);
    // Two tabs of 120 pixels take about 240 of the 300, so x = 290 lies beyond them.
    EXPECT_EQ(pixel(img, 290, 5), QColor(187, 222, 251));
}

TEST_F(TabTest, LongTextEndsInAnEllipsis) {
    tabs.setTabText(1, QStringLiteral("A merge tab text far too long for one hundred pixels"));
    const QRect text = ModeTabBar::text_rect(tabs.tabRect(1), false);
    const QString shown = tabs.fitted_text(1, text.width());
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_LE(QFontMetrics(tabs.font()).horizontalAdvance(shown), text.width());
    EXPECT_EQ(tabs.fitted_text(0, text.width()), QStringLiteral("Cut"));
}

// The skinned button from the keyboard, its focus mark, its caption drawn
// over the icon-only pictures, and its colours under a dark system palette.
#include <QPalette>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "controls/control_button.h"
#include "platform/resources.h"
#include "tests/controls/control_test_support.h"

using tonvale::ControlButton;
using A = tonvale::platform::Artwork;
using namespace tonvale::test;

namespace {

// Pixels whose colours differ (both images of one size).
int differing(const QImage& a, const QImage& b) {
    // -1 fails the "equal to 0" checks as well as the "greater than 0" ones, so a wrong size can't
    // pass as either result.
    if (a.size() != b.size()) return -1;
    // The mask drops the alpha byte, so pictures with and without an alpha channel compare by
    // colour only.
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if ((a.pixel(x, y) & 0xffffff) != (b.pixel(x, y) & 0xffffff)) ++n;
    return n;
}

// The second button exists to take the keyboard focus, which lets a test move focus away from the
// button under test and back again with a chosen reason.
class ButtonCaption : public ::testing::Test, protected WithQtApp {
  protected:
    void SetUp() override {
        window.resize(300, 200);
        button = new ControlButton(&window);
        other = new ControlButton(&window);
        other->move(0, 120);
        // The Add button as the window skins it.
        button->resize(tonvale::platform::bitmap(A::AddButton).size());
        button->set_images(A::AddButtonHover, A::AddButton, A::AddButton, A::AddButtonHover);
        window.show();
        // hasFocus() is true only in the active window. Without this, setFocus() would merely note
        // which widget gets the focus later.
        QApplication::setActiveWindow(&window);
        other->setFocus(Qt::OtherFocusReason);  // no focus mark on the button under test
    }

    QWidget window;
    ControlButton* button = nullptr;
    ControlButton* other = nullptr;
};

TEST_F(ButtonCaption, SpaceEnterAndReturnPressTheFocusedButton) {
    QSignalSpy clicks(button, &ControlButton::clicked);
    button->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(button->hasFocus());
    QTest::keyClick(button, Qt::Key_Space);
    QTest::keyClick(button, Qt::Key_Return);
    QTest::keyClick(button, Qt::Key_Enter);
    EXPECT_EQ(clicks.count(), 3);
    button->setEnabled(false);
    // The spy keeps counting from the start of the test, so an unchanged 3 means that neither key
    // got through to the disabled button.
    QTest::keyClick(button, Qt::Key_Return);
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(clicks.count(), 3) << "a disabled button is not pressed";
}

TEST_F(ButtonCaption, KeyboardFocusShowsAMarkAndAMouseClickDoesNot) {
    const QColor mark = ControlButton::focus_mark_colour();
    other->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(count_colour(render(*button), mark), 0);
    button->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(button->shows_focus_mark());
    EXPECT_GT(count_colour(render(*button), mark), 20);
    // Focus has to leave first: calling setFocus() on a widget that already has it sends no new
    // focus event, and the mouse reason would never reach the button.
    other->setFocus(Qt::TabFocusReason);
    button->setFocus(Qt::MouseFocusReason);
    EXPECT_FALSE(button->shows_focus_mark());
    // The button does hold the focus here. Only the reason for it, mouse instead of Tab, keeps the
    // mark from being drawn.
    EXPECT_EQ(count_colour(render(*button), mark), 0);
}

// Without a caption the picture with its words shows as before; a caption
// is drawn over the icon-only picture in the look's ink, inside its box,
// shrinking to fit; a new caption (a language switch) redraws it.
TEST_F(ButtonCaption, CaptionIsDrawnOverTheIconAndFollowsChanges) {
    // Kept as the reference for both ends of the test: the first caption must change it, and
    // clearing the caption must bring it back exactly.
    const QImage words = render(*button);
    EXPECT_EQ(differing(words, tonvale::platform::bitmap_image(A::AddButton)), 0);
    EXPECT_FALSE(button->draws_caption());

    const auto* face = tonvale::button_caption_face(A::AddButton);
    // The face is dereferenced from here on, so a picture without caption data has to stop the
    // test.
    ASSERT_NE(face, nullptr);
    const QImage icon =
        tonvale::platform::bitmap_image(face->icon_only).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(icon.isNull());
    struct Case {
        QString caption;
        bool shrinks;
    };
    // The two short captions must be drawn at the face's largest size, while the two long ones
    // must come out smaller to fit the box.
    const Case cases[] = {{QStringLiteral("Add"), false},
                          {QStringLiteral("Hinzufügen"), true},
                          {QStringLiteral("追加"), false},
                          {QStringLiteral("Ajouter des fichiers"), true}};
    // Each shot is compared with the one before it. A button that kept an old rendering after a
    // caption change would show no difference and fail.
    QImage previous = words;
    for (const Case& c : cases) {
        button->set_caption(c.caption);
        EXPECT_TRUE(button->draws_caption());
        EXPECT_EQ(button->text(), c.caption);
        const QImage shot = render(*button);
        EXPECT_GT(differing(shot, previous), 0) << c.caption.toStdString();
        previous = shot;
        // The icon stays; only the caption's box changes.
        const QRect icon_area(0, 0, face->caption.left(), shot.height());
        EXPECT_EQ(differing(shot.copy(icon_area), icon.copy(icon_area)), 0)
            << c.caption.toStdString();
        EXPECT_GT(differing(shot.copy(face->caption), icon.copy(face->caption)), 0)
            << c.caption.toStdString();
        // Counts pixels of the exact ink colour, and only inside the caption box. Smoothed glyph
        // edges don't match it, so the limit is kept low.
        EXPECT_GT(count_colour(shot, ControlButton::caption_ink(false), face->caption), 5);
        if (c.shrinks)
            EXPECT_LT(button->caption_pixel_size(), face->max_pixel_size)
                << c.caption.toStdString();
        else
            EXPECT_EQ(button->caption_pixel_size(), face->max_pixel_size)
                << c.caption.toStdString();
        // Measures the caption separately from the button, in bold DejaVu Sans at the pixel size
        // the button reports. The check holds only as long as the button draws with that same
        // font.
        const QFontMetrics m([&] {
            QFont f(QStringLiteral("DejaVu Sans"));
            f.setBold(true);
            f.setPixelSize(button->caption_pixel_size());
            return f;
        }());
        // At 7 pixels or less the width isn't checked, so a caption that has shrunk that far may
        // be wider than its box.
        if (button->caption_pixel_size() > 7) {
            EXPECT_LE(m.horizontalAdvance(c.caption), face->caption.width())
                << c.caption.toStdString();
        }
    }
    button->set_caption(QString());
    EXPECT_EQ(differing(render(*button), words), 0);
}

TEST_F(ButtonCaption, RightToLeftPutsTheIconOnTheRight) {
    button->set_caption(QStringLiteral("إضافة"));
    const QImage ltr = render(*button);
    button->setLayoutDirection(Qt::RightToLeft);
    const QImage rtl = render(*button);
    const int w = rtl.width();
    // With a width of 100 the thirds are columns 0 to 32 and 67 to 99. The right one starts at w -
    // w / 3 so that both copies have the same size even when the width isn't divisible by three.
    const QRect left_third(0, 0, w / 3, rtl.height()),
        right_third(w - w / 3, 0, w / 3, rtl.height());
    const QColor ink = ControlButton::caption_ink(false);
    // The icon's dark strokes are where the caption was, and the other way round.
    EXPECT_EQ(differing(rtl.copy(right_third), ltr.copy(left_third).mirrored(true, false)), 0);
    // The left third held the icon before, so caption ink found there shows that the text has
    // moved to the other side.
    EXPECT_GT(count_colour(rtl, ink, left_third), 0);
}

TEST_F(ButtonCaption, ADarkPaletteChangesNothingDrawn) {
    button->set_caption(QStringLiteral("Add"));
    // Tab focus adds the focus mark to the reference shot, so picture, caption and mark are all
    // covered by the one comparison.
    button->setFocus(Qt::TabFocusReason);
    const QImage light = render(*button);
    QPalette dark;
    for (const auto role : {QPalette::Window, QPalette::Base, QPalette::Button})
        dark.setColor(role, QColor(0x20, 0x20, 0x20));
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(role, QColor(0xF0, 0xF0, 0xF0));
    dark.setColor(QPalette::Highlight, QColor(0x80, 0x80, 0x00));
    // The palette is set on the window, and the button inherits it as a child. A drawing step that
    // used a palette colour would therefore change the render.
    window.setPalette(dark);
    EXPECT_EQ(differing(render(*button), light), 0);
}

}  // namespace

namespace {

// Every button picture has a 2× drawing of the same device-independent size
// that shows the same picture (scaled down, it differs only by smoothing).
TEST(ButtonPictures, EachHasASharpTwinForRatioTwo) {
    // This test has no fixture, and Qt needs a GUI application before the first QPixmap is made.
    qt_app();
    std::vector<A> ids = {A::StartButton,
                          A::StartButtonHover,
                          A::AddButton,
                          A::AddButtonHover,
                          A::RemoveButton,
                          A::RemoveButtonHover,
                          A::BrowseButton,
                          A::BrowseButtonHover,
                          A::OpenFolderButton,
                          A::OpenFolderButtonHover,
                          A::SettingsButton,
                          A::SettingsButtonHover,
                          A::AboutButton,
                          A::AboutButtonHover,
                          A::PlayButtonDisabled,
                          A::PlayButton,
                          A::StopButtonDisabled,
                          A::StopButton,
                          A::PauseButton,
                          A::StartPointButton,
                          A::StartPointButtonHover,
                          A::EndPointButton,
                          A::EndPointButtonHover,
                          A::PlaySelectionButton,
                          A::PlaySelectionButtonHover,
                          A::ClearButton,
                          A::ClearButtonHover,
                          A::UpButton,
                          A::UpButtonHover,
                          A::DownButton,
                          A::DownButtonHover,
                          A::PauseButtonHover,
                          A::PlayButtonHover,
                          A::StopButtonHover};
    // Loops over a copy because push_back may reallocate ids, which would invalidate the iterators
    // of a loop running over ids itself.
    for (const A id : std::vector<A>(ids))
        if (const auto* face = tonvale::button_caption_face(id)) ids.push_back(face->icon_only);
    for (const A id : ids) {
        const QPixmap plain = tonvale::platform::bitmap(id);
        const QPixmap sharp = tonvale::platform::bitmap_for_ratio(id, 2.0);
        // A null picture ends the test here, before its zero width and height are used as a
        // divisor below.
        ASSERT_FALSE(plain.isNull()) << tonvale::platform::artwork_number(id);
        EXPECT_EQ(sharp.devicePixelRatio(), 2.0) << tonvale::platform::artwork_number(id);
        // The device-independent size is the pixel size divided by the ratio: a 68 by 68 drawing
        // at ratio 2 must match a 34 by 34 picture.
        EXPECT_EQ(sharp.deviceIndependentSize().toSize(), plain.size())
            << tonvale::platform::artwork_number(id);
        // Works on the raw pixels of the large drawing and brings them down to the plain size, so
        // both images can be read at the same coordinates.
        const QImage down =
            sharp.toImage()
                .scaled(plain.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .convertToFormat(QImage::Format_RGB32);
        const QImage one = plain.toImage().convertToFormat(QImage::Format_RGB32);
        double total = 0;
        for (int y = 0; y < one.height(); ++y)
            for (int x = 0; x < one.width(); ++x)
                total += std::abs(qGray(down.pixel(x, y)) - qGray(one.pixel(x, y)));
        // This is the mean grey difference per pixel on a scale of 0 to 255. For a 34 by 34
        // picture, 1156 pixels, the total must stay below 13872. An average allows strong
        // differences along edges but not a different picture.
        EXPECT_LT(total / (one.width() * one.height()), 12.0)
            << tonvale::platform::artwork_number(id);
        // Ratio 1 must still give the ordinary drawing, so asking for the sharp one doesn't
        // replace it.
        EXPECT_EQ(tonvale::platform::bitmap_for_ratio(id, 1.0).devicePixelRatio(), 1.0)
            << tonvale::platform::artwork_number(id);
    }
}

}  // namespace

// The skinned controls under a dark system palette: with the skin palette
// applied they draw exactly what they draw under a light one; the window's
// dialogs keep the system's colours.
#include "controls/skin_palette.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <gtest/gtest.h>

#include "controls/bitmap_slider.h"
#include "controls/control_button.h"
#include "controls/solid_label.h"
#include "controls/time_edit.h"
#include "tests/controls/control_test_support.h"

using namespace tonvale;
using namespace tonvale::test;

namespace {

const QColor kWindow(0xBB, 0xDE, 0xFB);

// setColor() without a group sets the role for the active, inactive and disabled states alike, so
// the palette is dark in each of them.
QPalette dark_palette() {
    QPalette dark;
    for (const auto role : {QPalette::Window, QPalette::Base, QPalette::Button})
        dark.setColor(role, QColor(0x25, 0x25, 0x25));
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(role, QColor(0xF2, 0xF2, 0xF2));
    return dark;
}

// A window of skinned controls with the skin palette, as rendered.
QImage skinned_window_shot() {
    // The window is local and owns its children, so each call builds everything anew under the
    // application palette in force at that moment. Two calls with a palette change between them
    // therefore show whether that palette leaks in.
    QWidget window;
    window.resize(320, 140);
    window.setAutoFillBackground(true);
    auto* label = new SolidLabel(QStringLiteral("Length 01:02:03"), &window);
    label->setGeometry(4, 4, 200, 20);
    auto* plain = new QLabel(QStringLiteral("Output folder"), &window);
    plain->setGeometry(4, 28, 200, 20);
    auto* time = new TimeEdit(&window);
    time->setGeometry(4, 52, 140, 24);
    auto* button = new ControlButton(&window);
    button->setGeometry(180, 52, 115, 52);
    button->set_images(tonvale::platform::Artwork::AddButtonHover,
                       tonvale::platform::Artwork::AddButton, tonvale::platform::Artwork::AddButton,
                       tonvale::platform::Artwork::AddButtonHover);
    button->set_caption(QStringLiteral("Add"));
    auto* slider = new BitmapSlider(&window);
    slider->setGeometry(4, 110, 300, 22);
    // Applied once all the children exist and before the window is first shown.
    apply_skin_palette(&window, skin_palette(kWindow));
    window.show();
    return render(window);
}

TEST(SkinPalette, ADarkSystemPaletteChangesNoSkinnedColour) {
    qt_app();
    // Kept so that the end of the test can put it back; the application palette is shared by every
    // test in the process.
    const QPalette system = QApplication::palette();
    const QImage light = skinned_window_shot();
    QApplication::setPalette(dark_palette());
    const QImage dark = skinned_window_shot();
    // The loop below reads both pictures at the same coordinates, so their sizes have to agree
    // first.
    ASSERT_EQ(light.size(), dark.size());
    int differing = 0;
    for (int y = 0; y < light.height(); ++y)
        for (int x = 0; x < light.width(); ++x)
            if (light.pixel(x, y) != dark.pixel(x, y)) ++differing;
    EXPECT_EQ(differing, 0);
    int dark_ink = 0;  // the label's text: dark on the light window, not near-white
    // The bounds are the label's geometry, 200 by 20 pixels from (4, 4). The dark palette's text
    // has a grey value of 242, far above the limit of 80, so text in that colour would add nothing
    // to the count.
    for (int y = 4; y < 24; ++y)
        for (int x = 4; x < 204; ++x)
            if (qGray(dark.pixel(x, y)) < 80) ++dark_ink;
    EXPECT_GT(dark_ink, 20);

    // A dialog of the window keeps the system's theme whole.
    QWidget window;
    // The dark application palette is still set here, so the dialog and its label must show the
    // light text colour 0xF2 although their parent window has just been given black.
    auto* dialog = new QDialog(&window);
    auto* inside = new QLabel(QStringLiteral("x"), dialog);
    apply_skin_palette(&window, skin_palette(kWindow));
    EXPECT_EQ(window.palette().color(QPalette::WindowText), QColor(Qt::black));
    EXPECT_EQ(dialog->palette().color(QPalette::WindowText), QColor(0xF2, 0xF2, 0xF2));
    EXPECT_EQ(inside->palette().color(QPalette::WindowText), QColor(0xF2, 0xF2, 0xF2));
    QApplication::setPalette(system);
}

TEST(SkinPalette, EveryRoleIsSetInEveryGroup) {
    qt_app();
    const QPalette p = skin_palette(kWindow);
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        // NoRole lies within the range of the loop but stands for no colour.
        if (role == QPalette::NoRole) continue;
        // A role left unset would be filled in from the application's palette, and a dark system
        // theme would show through there. isBrushSet() tells a role set on purpose from one that
        // merely has a value.
        for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            EXPECT_TRUE(p.isBrushSet(group, static_cast<QPalette::ColorRole>(role)))
                << "role " << role << " group " << group;
    }
    EXPECT_EQ(p.color(QPalette::Window), kWindow);
}

}  // namespace

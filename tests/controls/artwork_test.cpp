// The compiled-in artwork: every bitmap of the window at its size, and the
// properties the controls rely on (white outside a button's outline and only
// there, one outline per button, the thumb's key pixel, the header strip).

#include <QImage>
#include <gtest/gtest.h>

#include "platform/resources.h"
#include "tests/controls/control_test_support.h"

namespace tp = tonvale::platform;
using A = tp::Artwork;
using namespace tonvale::test;

// Each row pairs one expected size with all the pictures that must have it, so a new picture of a
// known size only joins a list. A picture missing from the table is not checked here.
TEST(Artwork, EveryBitmapExistsAtItsSize) {
    qt_app();
    const struct {
        std::vector<A> ids;
        QSize size;
    } table[] = {
        {{A::AddButton, A::RemoveButton, A::AboutButton, A::SettingsButton, A::ClearButton,
          A::AboutButtonHover, A::AddButtonHover, A::RemoveButtonHover, A::ClearButtonHover,
          A::SettingsButtonHover, A::UpButton, A::UpButtonHover, A::DownButton, A::DownButtonHover},
         {115, 52}},
        {{A::StartButton, A::StartButtonHover}, {90, 93}},
        {{A::BrowseButton, A::BrowseButtonHover}, {65, 35}},
        {{A::OpenFolderButton, A::OpenFolderButtonHover}, {96, 35}},
        {{A::PlayButtonDisabled, A::PlayButton, A::StopButtonDisabled, A::StopButton,
          A::PauseButton, A::StartPointButton, A::EndPointButton, A::PlaySelectionButton,
          A::EndPointButtonHover, A::PlaySelectionButtonHover, A::StartPointButtonHover,
          A::PauseButtonHover, A::PlayButtonHover, A::StopButtonHover},
         {34, 34}},
        {{A::SliderChannel, A::SliderChannelSelected}, {660, 236}},
        {{A::SliderThumb}, {3, 236}},
        {{A::HeaderCheckBoxes}, {48, 16}},
    };
    for (const auto& row : table)
        for (A id : row.ids) {
            // A picture that fails to load ends the whole test, so later rows go unchecked, while
            // a wrong size is reported and the loop goes on.
            const QImage image = tp::bitmap_image(id);
            ASSERT_FALSE(image.isNull()) << "picture " << tp::artwork_number(id);
            EXPECT_EQ(image.size(), row.size) << "picture " << tp::artwork_number(id);
        }
    EXPECT_FALSE(tp::icon(A::WindowIcon).isNull());
    // The format is read from the picture as loaded; a conversion to RGB32, as the strip test
    // below does, would hide the 8-bit depth.
    EXPECT_EQ(tp::bitmap_image(A::HeaderCheckBoxes).format(), QImage::Format_Indexed8)
        << "8-bit strip";
}

// The first picture of a group sets the reference region and every picture in the group must give
// exactly the same one. A single white pixel added inside a hover picture is enough to fail.
TEST(Artwork, EachButtonKeepsOneOutlineCutAtItsWhitePixels) {
    qt_app();
    // The shape the window gives each button, and every picture drawn in it
    // (including the looks the player buttons take later).
    const std::vector<std::vector<A>> groups = {
        {A::StartButton, A::StartButtonHover},
        {A::AddButton, A::AddButtonHover},
        {A::RemoveButton, A::RemoveButtonHover},
        {A::BrowseButton, A::BrowseButtonHover},
        {A::OpenFolderButton, A::OpenFolderButtonHover},
        {A::SettingsButton, A::SettingsButtonHover},
        {A::AboutButton, A::AboutButtonHover},
        {A::PlayButtonDisabled, A::PlayButton, A::PlayButtonHover, A::PauseButton,
         A::PauseButtonHover},
        {A::StopButtonDisabled, A::StopButton, A::StopButtonHover},
        {A::StartPointButton, A::StartPointButtonHover},
        {A::EndPointButton, A::EndPointButtonHover},
        {A::PlaySelectionButton, A::PlaySelectionButtonHover},
        {A::ClearButton, A::ClearButtonHover},
        {A::UpButton, A::UpButtonHover},
        {A::DownButton, A::DownButtonHover},
    };
    for (const auto& group : groups) {
        // Order within a group matters: the first entry is the reference, and a group must not be
        // empty because front() needs an element.
        const QImage shape = tp::bitmap_image(group.front());
        const QRegion region = tp::region_from_image(shape, Qt::white);
        // Without this check, a group of entirely white pictures would pass the comparison below,
        // as empty regions are equal.
        ASSERT_FALSE(region.isEmpty()) << "picture " << tp::artwork_number(group.front());
        // The corners are outside: white, so the region cuts them away.
        EXPECT_FALSE(region.contains(QPoint(0, 0)))
            << "picture " << tp::artwork_number(group.front());
        EXPECT_FALSE(region.contains(QPoint(shape.width() - 1, shape.height() - 1)));
        // The centre must be inside, (57, 26) for a 115 by 52 picture, which catches a region that
        // holds the white pixels instead of the others.
        EXPECT_TRUE(region.contains(QPoint(shape.width() / 2, shape.height() / 2)));
        for (A id : group) {
            EXPECT_EQ(tp::region_from_image(tp::bitmap_image(id), Qt::white), region)
                << "picture " << tp::artwork_number(id) << " has another outline than "
                << tp::artwork_number(group.front());
        }
    }
    // Hover looks differ visibly from the normal looks.
    for (const auto& [normal, hover] :
         std::vector<std::pair<A, A>>{{A::AddButton, A::AddButtonHover},
                                      {A::PlayButton, A::PlayButtonHover},
                                      {A::StartButton, A::StartButtonHover}}) {
        // RGB32 makes every pixel opaque, so the comparison below counts differences in colour and
        // never in alpha.
        const QImage a = tp::bitmap_image(normal).convertToFormat(QImage::Format_RGB32);
        const QImage b = tp::bitmap_image(hover).convertToFormat(QImage::Format_RGB32);
        int differing = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) differing += a.pixel(x, y) != b.pixel(x, y);
        // More than a third of all pixels must change, white surroundings included: a 34 by 34
        // button has 1156 pixels, the integer division gives 385, so at least 386 must differ.
        EXPECT_GT(differing, a.width() * a.height() / 3)
            << tp::artwork_number(normal) << " vs " << tp::artwork_number(hover);
    }
}

TEST(Artwork, ThumbKeyPixelAndHeaderStrip) {
    qt_app();
    const QImage thumb = tp::bitmap_image(A::SliderThumb).convertToFormat(QImage::Format_RGB32);
    // The top left pixel defines the key colour. It matches itself in the count below, so a total
    // of 1 means that no other pixel has that colour.
    const QRgb key = thumb.pixel(0, 0);
    int keyed = 0;
    for (int y = 0; y < thumb.height(); ++y)
        for (int x = 0; x < thumb.width(); ++x) keyed += thumb.pixel(x, y) == key;
    EXPECT_EQ(keyed, 1) << "only the key pixel itself is see-through";

    // The strip holds 16-pixel-wide images side by side, numbered from 0, so image 1 starts at x =
    // 16 and image 2 at x = 32. The last check compares the same spot in both, (20, 12) and (36,
    // 12).
    const QImage strip =
        tp::bitmap_image(A::HeaderCheckBoxes).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(QColor(strip.pixel(0, 0)), QColor(255, 0, 255)) << "magenta background";
    // Unchecked (image 1) is empty inside, checked (image 2) filled.
    EXPECT_NE(strip.pixel(16 + 4, 12), strip.pixel(32 + 4, 12)) << "empty box vs filled box";
}

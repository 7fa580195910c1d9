// The compiled-in artwork: every bitmap of the window at its size, and the
// properties the controls rely on (white outside a button's outline and only
// there, one outline per button, the thumb's key pixel, the header strip).

#include <QImage>
#include <gtest/gtest.h>

#include "platform/resources.h"
#include "tests/controls/control_test_support.h"

namespace tp = tonvale::platform;
using namespace tonvale::test;

TEST(Artwork, EveryBitmapExistsAtItsSize) {
    qt_app();
    const struct {
        std::vector<int> ids;
        QSize size;
    } table[] = {
        {{178, 188, 254, 326, 328, 330, 331, 334, 338, 339, 344, 345, 346, 347}, {115, 52}},
        {{186, 333}, {90, 93}},
        {{199, 332}, {65, 35}},
        {{204, 336}, {96, 35}},
        {{301, 302, 303, 304, 310, 320, 321, 325, 335, 337, 340, 341, 342, 343}, {34, 34}},
        {{306, 307}, {660, 236}},
        {{308}, {3, 236}},
        {{292}, {48, 16}},
    };
    for (const auto& row : table)
        for (int id : row.ids) {
            const QImage image = tp::bitmap_image(id);
            ASSERT_FALSE(image.isNull()) << "bitmap " << id;
            EXPECT_EQ(image.size(), row.size) << "bitmap " << id;
        }
    EXPECT_FALSE(tp::icon(266).isNull());
    EXPECT_EQ(tp::bitmap_image(292).format(), QImage::Format_Indexed8) << "8-bit strip";
}

TEST(Artwork, EachButtonKeepsOneOutlineCutAtItsWhitePixels) {
    qt_app();
    // The shape the window gives each button, and every picture drawn in it
    // (including the looks the player buttons take later).
    const std::vector<std::vector<int>> groups = {
        {186, 333},      {178, 331}, {188, 334}, {199, 332},
        {204, 336},      {326, 339}, {254, 330}, {301, 302, 342, 310, 341},
        {303, 304, 343}, {320, 340}, {321, 335}, {325, 337},
        {328, 338},      {344, 345}, {346, 347},
    };
    for (const auto& group : groups) {
        const QImage shape = tp::bitmap_image(group.front());
        const QRegion region = tp::region_from_image(shape, Qt::white);
        ASSERT_FALSE(region.isEmpty()) << "bitmap " << group.front();
        // The corners are outside: white, so the region cuts them away.
        EXPECT_FALSE(region.contains(QPoint(0, 0))) << "bitmap " << group.front();
        EXPECT_FALSE(region.contains(QPoint(shape.width() - 1, shape.height() - 1)));
        EXPECT_TRUE(region.contains(QPoint(shape.width() / 2, shape.height() / 2)));
        for (int id : group) {
            EXPECT_EQ(tp::region_from_image(tp::bitmap_image(id), Qt::white), region)
                << "bitmap " << id << " has another outline than " << group.front();
        }
    }
    // Hover looks differ visibly from the normal looks.
    for (const auto& [normal, hover] :
         std::vector<std::pair<int, int>>{{178, 331}, {302, 342}, {186, 333}}) {
        const QImage a = tp::bitmap_image(normal).convertToFormat(QImage::Format_RGB32);
        const QImage b = tp::bitmap_image(hover).convertToFormat(QImage::Format_RGB32);
        int differing = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) differing += a.pixel(x, y) != b.pixel(x, y);
        EXPECT_GT(differing, a.width() * a.height() / 3) << normal << " vs " << hover;
    }
}

TEST(Artwork, ThumbKeyPixelAndHeaderStrip) {
    qt_app();
    const QImage thumb = tp::bitmap_image(308).convertToFormat(QImage::Format_RGB32);
    const QRgb key = thumb.pixel(0, 0);
    int keyed = 0;
    for (int y = 0; y < thumb.height(); ++y)
        for (int x = 0; x < thumb.width(); ++x) keyed += thumb.pixel(x, y) == key;
    EXPECT_EQ(keyed, 1) << "only the key pixel itself is see-through";

    const QImage strip = tp::bitmap_image(292).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(QColor(strip.pixel(0, 0)), QColor(255, 0, 255)) << "magenta background";
    // Unchecked (image 1) is empty inside, checked (image 2) filled.
    EXPECT_NE(strip.pixel(16 + 4, 12), strip.pixel(32 + 4, 12)) << "empty box vs filled box";
}

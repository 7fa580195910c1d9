/*
 * Checks that a list with a tick box per row and one in its header keeps the two in step. The
 * fixture builds four ticked rows, so the header starts ticked. Tests then change rows directly or
 * click a header section, and read back the row states and the header's image number. The header
 * is ticked while all rows are, and clicking it sets every row.
 */
#include "controls/check_list.h"

#include <QTest>
#include <gtest/gtest.h>

#include "tests/controls/control_test_support.h"

using tonvale::CheckList;
using namespace tonvale::test;

namespace {

class CheckListTest : public ::testing::Test, protected WithQtApp {
  protected:
    void SetUp() override {
        list.resize(400, 200);
        list.setColumnCount(3);
        list.setHeaderLabels(
            {QStringLiteral("File"), QStringLiteral("Length"), QStringLiteral("Folder")});
        for (int i = 0; i < 4; ++i)
            list.add_row(
                {QStringLiteral("f%1.mp3").arg(i), QStringLiteral("00:01"), QStringLiteral("/m")},
                true);
        // The header box needs a successful set-up, so a failure here skips the test body.
        ASSERT_TRUE(list.set_up_header_check_box());
        list.settle_header_image();
        list.show();
    }

    Qt::CheckState row(int i) const { return list.topLevelItem(i)->checkState(0); }
    int header_image() const { return list.header_ctrl()->header_image(); }
    void click_header(int section) {
        auto* h = list.header_ctrl();
        // Aims 6 pixels into the section, in viewport coordinates, because the header's viewport
        // is the widget that receives the mouse.
        const QPoint at(h->sectionViewportPosition(section) + 6, h->height() / 2);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, at);
    }

    CheckList list;
};

}  // namespace

TEST_F(CheckListTest, UntickingOneRowUnticksTheHeaderBox) {
    EXPECT_EQ(header_image(), CheckList::kChecked);
    list.topLevelItem(2)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(header_image(), CheckList::kUnchecked);
    list.topLevelItem(2)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(header_image(), CheckList::kChecked);
    // A new unticked row also unticks it; removing it ticks it again.
    list.add_row({QStringLiteral("new.mp3")}, false);
    EXPECT_EQ(header_image(), CheckList::kUnchecked);
    // takeTopLevelItem() hands ownership to the caller, so the row has to be deleted here. Index 4
    // is the row just added after rows 0 to 3.
    delete list.takeTopLevelItem(4);
    EXPECT_EQ(header_image(), CheckList::kChecked);
}

TEST_F(CheckListTest, HeaderBoxTicksAndUnticksEveryRow) {
    // Starts with rows in mixed states, so the first click has to tick the unticked ones and leave
    // the others ticked, not flip each row.
    list.topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    list.topLevelItem(3)->setCheckState(0, Qt::Unchecked);
    ASSERT_EQ(header_image(), CheckList::kUnchecked);
    click_header(0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(row(i), Qt::Checked) << "row " << i;
    EXPECT_EQ(header_image(), CheckList::kChecked);
    click_header(0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(row(i), Qt::Unchecked) << "row " << i;
    EXPECT_EQ(header_image(), CheckList::kUnchecked);
}

TEST_F(CheckListTest, OtherHeadersChangeNothing) {
    // One unticked row among ticked ones makes either mistake visible: ticking every row would
    // change row 1, and unticking every row would change row 0.
    list.topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    click_header(1);
    click_header(2);
    EXPECT_EQ(row(0), Qt::Checked);
    EXPECT_EQ(row(1), Qt::Unchecked);
    EXPECT_EQ(header_image(), CheckList::kUnchecked);
}

TEST_F(CheckListTest, HeaderShowsTheBoxPicture) {
    auto* h = list.header_ctrl();
    const QImage shown = h->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage strip =
        QImage(QStringLiteral(":/artwork/292.png")).convertToFormat(QImage::Format_RGB32);
    // The strip holds three 16-pixel images side by side, so image 2 starts at x = 32. The size is
    // checked before a pixel is read from it.
    ASSERT_EQ(strip.size(), QSize(48, 16));
    // The checked box (image 2) has its filled blue at its centre.
    const QColor box_fill(strip.pixel(32 + 4, 12));
    EXPECT_GT(count_colour(shown, box_fill, QRect(0, 0, 24, h->height())), 10);
    EXPECT_TRUE(list.set_up_header_check_box()) << "a second set-up is a no-op";
}

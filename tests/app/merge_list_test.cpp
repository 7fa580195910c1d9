// The merge list on its own, over a bare check list: appended rows, moves
// and removals that keep the numbers 1..n, the ticks with their rows and the
// selection where the user expects it.

#include "app/merge_list.h"

#include <gtest/gtest.h>

#include "controls/check_list.h"
#include "engine/time/time_code.h"
#include "tests/support/qt_app.h"

namespace tonvale::test {
namespace {

using L = MergeList;

class MergeListTest : public ::testing::Test {
  protected:
    void SetUp() override { qt_app(); }

    // Rows told apart by their status column ("row0", "row1", ...).
    void append_rows(int n) {
        for (int r = 0; r < n; ++r)
            list_.append(QStringLiteral("/music/%1.wav").arg(r), 0, 1000000 * (r + 1),
                         QStringLiteral("MP3"), QStringLiteral("row%1").arg(r));
    }
    QStringList order() const {
        QStringList out;
        for (int r = 0; r < list_.row_count(); ++r) out << list_.text(r, L::kStatus);
        return out;
    }
    bool numbered() const {
        for (int r = 0; r < list_.row_count(); ++r)
            if (list_.text(r, L::kNumber) != QString::number(r + 1)) return false;
        return true;
    }
    void select(int row) {
        control_.clearSelection();
        control_.topLevelItem(row)->setSelected(true);
    }
    int selected() const { return list_.first_selected_row(); }

    QApplication& app_ = qt_app();  // before the widgets
    CheckList control_;
    MergeList list_{&control_};
};

TEST_F(MergeListTest, AppendedRowsAreNumberedTickedAndShowTheirTimes) {
    list_.append(QStringLiteral("/a.mp3"), 1500000, 61250000, QStringLiteral("MP3"),
                 QStringLiteral("Ready"));
    list_.append(QStringLiteral("/b.mp3"), 0, 2000000, QStringLiteral("MP3"),
                 QStringLiteral("Ready"));
    ASSERT_EQ(list_.row_count(), 2);
    EXPECT_EQ(list_.text(1, L::kNumber), QStringLiteral("2"));
    EXPECT_EQ(list_.text(0, L::kPath), QStringLiteral("/a.mp3"));
    EXPECT_EQ(list_.text(0, L::kStart), QStringLiteral("00:00:01.500"));
    EXPECT_EQ(list_.text(0, L::kEnd), QStringLiteral("00:01:01.250"));
    EXPECT_EQ(list_.text(0, L::kDurationMs), QStringLiteral("61250"));
    EXPECT_TRUE(list_.checked(0) && list_.checked(1));
    EXPECT_TRUE(control_.isColumnHidden(L::kDurationMs));

    list_.set_headers({QString(), QStringLiteral("Source")});
    EXPECT_EQ(control_.headerItem()->text(L::kPath), QStringLiteral("Source"));
    EXPECT_EQ(control_.headerItem()->text(L::kDurationMs), QStringLiteral("Duration"));

    // Rows that do not exist read as empty and unticked; writes to them do nothing.
    EXPECT_FALSE(list_.checked(7));
    EXPECT_EQ(list_.text(-1, L::kPath), QString());
    list_.set_text(7, L::kStatus, QStringLiteral("x"));
    list_.set_checked(7, true);
    EXPECT_EQ(list_.row_count(), 2);
}

TEST_F(MergeListTest, MovesCarryTextsAndTicksAndStopAtTheEnds) {
    append_rows(5);
    list_.set_checked(1, false);

    select(2);
    list_.move_up();
    EXPECT_EQ(order(), (QStringList{"row0", "row2", "row1", "row3", "row4"}));
    EXPECT_TRUE(list_.checked(1));
    EXPECT_FALSE(list_.checked(2));
    EXPECT_EQ(selected(), 1);
    EXPECT_TRUE(numbered());

    select(0);
    list_.move_up();  // the first row: nothing
    select(4);
    list_.move_down();  // the last row: nothing
    EXPECT_EQ(order(), (QStringList{"row0", "row2", "row1", "row3", "row4"}));

    select(2);
    list_.move_down();
    EXPECT_EQ(order(), (QStringList{"row0", "row2", "row3", "row1", "row4"}));
    EXPECT_FALSE(list_.checked(3));
    EXPECT_EQ(selected(), 3);
    EXPECT_TRUE(numbered());

    control_.clearSelection();
    list_.move_up();  // nothing selected: nothing
    list_.move_down();
    EXPECT_EQ(order(), (QStringList{"row0", "row2", "row3", "row1", "row4"}));
}

TEST_F(MergeListTest, RemovalRenumbersAndSelectsTheNextRow) {
    append_rows(4);
    list_.remove_selected();  // nothing selected: nothing
    EXPECT_EQ(list_.row_count(), 4);

    select(1);
    list_.remove_selected();
    EXPECT_EQ(order(), (QStringList{"row0", "row2", "row3"}));
    EXPECT_EQ(selected(), 1);  // the row now in its place
    EXPECT_TRUE(numbered());

    select(2);
    list_.remove_selected();
    EXPECT_EQ(order(), (QStringList{"row0", "row2"}));
    EXPECT_EQ(selected(), 1);  // the new last row
    EXPECT_TRUE(numbered());

    list_.remove_all();
    EXPECT_EQ(list_.row_count(), 0);
    EXPECT_EQ(selected(), -1);
    list_.remove_selected();
    EXPECT_EQ(list_.row_count(), 0);
}

}  // namespace
}  // namespace tonvale::test

// The output folder on its own, over a bare editable box: the typed text and
// the text last read back, the sorted list of folders, Browse and Find Target
// through the test services.

#include "app/output_folder.h"

#include <filesystem>

#include <QComboBox>
#include <QLineEdit>
#include <QWidget>
#include <gtest/gtest.h>

#include "app/app_settings.h"
#include "dialogs/program_files.h"
#include "tests/support/fixtures.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_services.h"

namespace tonvale::test {
namespace {

class OutputFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        qt_app();
        box_->setEditable(true);
        set_program_files_folder(program_.path().string());
        folder_.start_with(QStringLiteral("/start"));
    }
    void TearDown() override { set_program_files_folder({}); }

    QStringList entries() const {
        QStringList out;
        for (int i = 0; i < box_->count(); ++i) out << box_->itemText(i);
        return out;
    }

    QApplication& app_ = qt_app();  // before the widgets
    TempDir program_;
    platform::TestServices services_;
    platform::ScopedServices scoped_{services_};
    QWidget parent_;
    QComboBox* box_ = new QComboBox(&parent_);
    OutputFolder folder_{box_, &parent_};
};

// What the box shows, what was last read back (saved on close) and the
// folder the launches were told of are three things that move separately.
TEST_F(OutputFolderTest, TypedTextIsTakenOnlyWhenReadOrConfirmed) {
    EXPECT_EQ(box_->currentText(), QStringLiteral("/start"));
    EXPECT_EQ(folder_.folder(), QStringLiteral("/start"));
    EXPECT_EQ(folder_.last_read_text(), QStringLiteral("/start"));

    box_->setEditText(QStringLiteral("/typed"));
    EXPECT_EQ(folder_.last_read_text(), QStringLiteral("/start"));
    EXPECT_EQ(folder_.text(), QStringLiteral("/typed"));
    EXPECT_EQ(folder_.last_read_text(), QStringLiteral("/typed"));
    EXPECT_EQ(folder_.folder(), QStringLiteral("/start"));

    box_->setEditText(QStringLiteral("/confirmed"));
    folder_.take_typed();  // Enter in the box
    EXPECT_EQ(folder_.folder(), QStringLiteral("/confirmed"));
    EXPECT_EQ(folder_.last_read_text(), QStringLiteral("/confirmed"));

    EXPECT_TRUE(folder_.holds(box_));
    EXPECT_TRUE(folder_.holds(box_->lineEdit()));
    EXPECT_FALSE(folder_.holds(&parent_));
    EXPECT_FALSE(folder_.holds(nullptr));
}

TEST_F(OutputFolderTest, EntriesStaySortedIgnoringCaseWithoutDuplicates) {
    for (const char* f : {"/music/b", "/Music/a", "/music/c", "/music/b", "/MUSIC/bb"})
        folder_.add_entry(QString::fromLatin1(f));
    EXPECT_EQ(entries(), (QStringList{"/Music/a", "/music/b", "/MUSIC/bb", "/music/c"}));
}

TEST_F(OutputFolderTest, BrowseAsksAgainForAMissingFolderAndTakesAWritableOne) {
    const std::filesystem::path chosen = program_.path() / "chosen";
    std::filesystem::create_directory(chosen);
    services_.folder_answers.enqueue(QString::fromStdString(program_.file("missing")));
    services_.folder_answers.enqueue(QString::fromStdString(chosen.string()) + "/");
    folder_.browse();
    ASSERT_EQ(services_.messages.size(), 1);
    EXPECT_TRUE(services_.messages[0].text.startsWith(QStringLiteral("Invalid directory")));
    const QString want = QString::fromStdString(chosen.string());  // the trailing slash goes
    EXPECT_EQ(folder_.folder(), want);
    EXPECT_EQ(folder_.last_read_text(), want);
    EXPECT_EQ(box_->currentText(), want);
    EXPECT_EQ(entries(), QStringList{want});
    EXPECT_EQ(app::read_output_folder(), want);

    // Giving up changes nothing.
    services_.folder_answers.enqueue(QString());
    folder_.browse();
    EXPECT_EQ(services_.last_start_dir, want);  // the picker opens at the folder
    EXPECT_EQ(folder_.folder(), want);
    EXPECT_EQ(services_.messages.size(), 1);
}

TEST_F(OutputFolderTest, FindTargetOpensTheBoxTextUnlessEmpty) {
    box_->setEditText(QStringLiteral("/typed/here"));
    folder_.open();
    box_->setEditText(QString());
    folder_.open();
    EXPECT_EQ(services_.shell_opened, QStringList{QStringLiteral("/typed/here")});
}

}  // namespace
}  // namespace tonvale::test

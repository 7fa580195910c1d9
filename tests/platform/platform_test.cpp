/*
 * Checks the platform layer: dialog units turned into pixels, artwork lookup, regions cut from
 * images, replaceable user-interface services and addresses for the shell. Tests that touch fonts,
 * pixmaps or dialogs call qt_app() first, since Qt needs an application object for them. The
 * services test queues answers on a TestServices object, makes its calls through tp::services(),
 * then reads what the same object recorded.
 */
#include <vector>

#include <QDialog>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QTimer>
#include <gtest/gtest.h>

#include "platform/dialog_units.h"
#include "platform/resources.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_services.h"

namespace tp = tonvale::platform;
using tonvale::test::qt_app;

TEST(DialogUnits, FollowsTheAverageCharacterWidthAndHeight) {
    qt_app();
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(9);
    const QFontMetrics fm(font);
    const int avg = fm.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Integer form of the mean width of the 52 letters, rounded half up: an advance of 390 gives
    // 390 / 26 = 15, then 16 / 2 = 8, where the true mean is 7.5.
    const int bx = (avg / 26 + 1) / 2;
    const int by = fm.height();
    const tp::DialogUnits du(font);
    EXPECT_EQ(du.base_x(), bx);
    EXPECT_EQ(du.base_y(), by);
    // A horizontal unit is a quarter of base_x, a vertical one an eighth of base_y. With bx = 7,
    // 455 units are 796.25, so 796 pixels.
    EXPECT_EQ(du.x(455), qRound(455.0 * bx / 4));
    EXPECT_EQ(du.y(270), qRound(270.0 * by / 8));
    const QRect r = du.rect(384, 29, 63, 31);
    EXPECT_EQ(r.left(), du.x(384));
    // QRect::right() is the last column inside, hence the + 1. The far edge is converted as one
    // sum, so neighbouring controls meet exactly. With by = 15, y(29) + y(31) is 54 + 58 = 112,
    // but y(60) is 113.
    EXPECT_EQ(r.right() + 1, du.x(384 + 63));
    EXPECT_EQ(r.bottom() + 1, du.y(29 + 31));
}

TEST(Resources, BitmapsByIdAndMissingIds) {
    qt_app();
    const QPixmap thumb = tp::bitmap(tp::Artwork::SliderThumb);
    ASSERT_FALSE(thumb.isNull());
    EXPECT_EQ(thumb.size(), QSize(3, 236));
    EXPECT_TRUE(tp::bitmap(tp::Artwork::None).isNull());
    EXPECT_TRUE(tp::bitmap(static_cast<tp::Artwork>(99999)).isNull()) << "no such file";
    EXPECT_TRUE(tp::bitmap(static_cast<tp::Artwork>(-1)).isNull());
    EXPECT_TRUE(tp::icon(tp::Artwork::None).isNull());
    EXPECT_EQ(tp::hand_cursor().shape(), Qt::PointingHandCursor);
}

TEST(Resources, RegionKeepsOnlyNonTransparentPixels) {
    qt_app();
    // RGB32 carries no alpha, so only the key colour can make a pixel transparent here.
    QImage img(10, 6, QImage::Format_RGB32);
    img.fill(Qt::white);
    img.setPixel(2, 1, qRgb(0, 0, 0));
    img.setPixel(3, 1, qRgb(254, 255, 255));  // not pure white: kept
    img.setPixel(9, 5, qRgb(10, 200, 30));
    const QRegion region = tp::region_from_image(img, Qt::white);
    // Compares all 60 pixels, so a run ending at the right edge or in the last row, as (9, 5)
    // does, is covered too.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            EXPECT_EQ(region.contains(QPoint(x, y)), img.pixel(x, y) != qRgb(255, 255, 255))
                << "pixel " << x << "," << y;
    EXPECT_TRUE(tp::region_from_bitmap(QPixmap()).isEmpty());
    // Another key colour.
    const QRegion no_black = tp::region_from_image(img, Qt::black);
    EXPECT_FALSE(no_black.contains(QPoint(2, 1)));
    EXPECT_TRUE(no_black.contains(QPoint(0, 0)));
}

TEST(TestServices, RecordsAndAnswersWithoutBlocking) {
    qt_app();
    tp::TestServices ts;
    {
        tp::ScopedServices scope(ts);
        auto& s = tp::services();
        s.message_box(nullptr, QStringLiteral("one"), QStringLiteral("Cap"));
        s.message_box(nullptr, QStringLiteral("two"), QString());
        // One queue entry answers one whole dialog, however many files it lists, so the second
        // call below finds the queue empty.
        ts.file_answers.enqueue({QStringLiteral("/a.mp3"), QStringLiteral("/b.wav")});
        EXPECT_EQ(s.open_file_names(nullptr, {}, {QStringLiteral("Audio (*.mp3)")},
                                    QStringLiteral("/start")),
                  (QStringList{QStringLiteral("/a.mp3"), QStringLiteral("/b.wav")}));
        EXPECT_EQ(ts.file_dialog_filters, QStringList{QStringLiteral("Audio (*.mp3)")});
        EXPECT_EQ(ts.last_start_dir, QStringLiteral("/start"));
        EXPECT_TRUE(s.open_file_names(nullptr, {}, {}, {}).isEmpty()) << "empty queue = cancel";
        ts.folder_answers.enqueue(QStringLiteral("/out"));
        EXPECT_EQ(s.browse_folder(nullptr, {}, {}), QStringLiteral("/out"));
        EXPECT_TRUE(s.browse_folder(nullptr, {}, {}).isEmpty());
        ts.shell_result = false;
        EXPECT_FALSE(s.shell_open(QStringLiteral("https://example.org/")));
        s.beep();
        s.beep();

        QDialog dialog;
        // The handler is found by class name and runs in place of exec(); what it returns becomes
        // the result of run_modal().
        ts.on_modal(QStringLiteral("QDialog"), [](QDialog& d) {
            d.setWindowTitle(QStringLiteral("seen"));
            return 42;
        });
        EXPECT_EQ(s.run_modal(dialog), 42);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("seen"));

        // No handler: exec(), here of a dialog that closes itself.
        tp::TestServices plain;
        QDialog closing;
        // The timer can fire only once exec() runs an event loop, so done(5) always reaches a
        // dialog that is already open.
        QTimer::singleShot(0, &closing, [&] { closing.done(5); });
        EXPECT_EQ(plain.run_modal(closing), 5);
    }
    EXPECT_EQ(tp::installed_services(), nullptr) << "scope restores the Qt services";
    ASSERT_EQ(ts.messages.size(), 2);
    EXPECT_EQ(ts.messages[0].text, QStringLiteral("one"));
    EXPECT_EQ(ts.messages[0].caption, QStringLiteral("Cap"));
    EXPECT_EQ(ts.messages[1].text, QStringLiteral("two"));
    EXPECT_EQ(ts.shell_opened, QStringList{QStringLiteral("https://example.org/")});
    EXPECT_EQ(ts.beeps, 2);
    // The closing dialog went to `plain`, so it is not in this record.
    EXPECT_EQ(ts.modal_dialogs, QStringList{QStringLiteral("QDialog")});
}

TEST(ShellUrl, AddressesStayFoldersBecomeLocalFiles) {
    EXPECT_EQ(tp::shell_url(QStringLiteral("https://example.org/a?b=1")).toString(),
              QStringLiteral("https://example.org/a?b=1"));
    EXPECT_TRUE(tp::shell_url(QStringLiteral("/tmp/out dir")).isLocalFile());
    EXPECT_EQ(tp::shell_url(QStringLiteral("/tmp/out dir")).toLocalFile(),
              QStringLiteral("/tmp/out dir"));
    // A drive letter could be read as a URL scheme, yet the path has to come out as a local file.
    EXPECT_TRUE(tp::shell_url(QStringLiteral("C:\\music")).isLocalFile());
}

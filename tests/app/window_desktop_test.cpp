// The window as a desktop program: it grows with its controls at their
// edges, remembers its size, place and state, names the loaded file in its
// title, opens the Add dialog where the user added last and keeps the files
// added last in a menu.
#include <cmath>
#include <filesystem>
#include <map>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QToolButton>

#include "app/app_settings.h"
#include "app/waveform_presenter.h"
#include "controls/bitmap_slider.h"
#include "controls/mode_tab_bar.h"
#include "tests/app/window_fixture.h"

namespace tonvale::test {
namespace {

namespace fs = std::filesystem;
using W = MainWindow;

constexpr int kWider = 300;
constexpr int kTaller = 200;

// How a control's rectangle changes when the window grows by kWider × kTaller.
struct Follow {
    W::Control control;
    int dx, dy, dw, dh;
};

// Left-to-right: the right column moves right, the rows under the waveform
// move down, the waveform and the list grow, the player's row keeps its
// buttons at the left and its times at the right of its grown frame.
const Follow kFollows[] = {
    {W::kAdd, kWider, 0, 0, 0},
    {W::kSplit, kWider, 0, 0, 0},
    {W::kLanguageCombo, kWider, 0, 0, 0},
    {W::kModeTab, 0, 0, 0, 0},
    {W::kTitleLink, 0, 0, 0, 0},
    {W::kConvert, kWider, kTaller, 0, 0},
    {W::kSlider, 0, 0, kWider, kTaller},
    {W::kFileList, 0, 0, kWider, kTaller},
    {W::kCutOut, 0, kTaller, 0, 0},
    {W::kStartTime, 0, kTaller, 0, 0},
    {W::kClipLength, kWider, kTaller, 0, 0},
    {W::kGroup, 0, kTaller, kWider, 0},
    {W::kPlay, 0, kTaller, 0, 0},
    {W::kFileEnd, kWider, kTaller, 0, 0},
    {W::kUp, kWider / 2, kTaller, 0, 0},
    {W::kOutputBox, 0, kTaller, kWider, 0},
    {W::kFindTarget, kWider, kTaller, 0, 0},
    {W::kFileText, 0, kTaller, kWider, 0},
};

class WindowDesktop : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        install_shipped_settings();
    }

    static std::map<W::Control, QRect> places(const W& w) {
        std::map<W::Control, QRect> out;
        for (const Follow& f : kFollows) out[f.control] = w.control(f.control)->geometry();
        return out;
    }

    static void check_grown(const std::map<W::Control, QRect>& before, const W& w) {
        for (const Follow& f : kFollows) {
            SCOPED_TRACE(f.control);
            const QRect was = before.at(f.control);
            const QRect now = w.control(f.control)->geometry();
            EXPECT_EQ(now.x() - was.x(), f.dx);
            EXPECT_EQ(now.y() - was.y(), f.dy);
            EXPECT_EQ(now.width() - was.width(), f.dw);
            EXPECT_EQ(now.height() - was.height(), f.dh);
        }
    }

    // Closes the window as its close box does (the settings are written).
    void close_window() {
        window_->close();
        drain_events();
        window_.reset();
    }
};

TEST_F(WindowDesktop, ControlsKeepTheirEdgesAsTheWindowGrowsAndShrinksBack) {
    W& w = open_window();
    const QSize start = w.size();
    EXPECT_EQ(start, w.default_size());
    EXPECT_EQ(w.minimumSize(), w.default_size());
    // The waveform's picture too: a file's waveform is drawn at the new size.
    add({QString::fromStdString(tone_file(3))});
    ASSERT_TRUE(wait_until([&] { return !w.position_slider()->size().isEmpty(); }));
    const auto before = places(w);

    // In steps of odd sizes, as a user drags the corner: nothing drifts.
    for (int step = 1; step <= 3; ++step) {
        w.resize(start + QSize(kWider * step / 3, kTaller * step / 3));
        drain_events();
    }
    check_grown(before, w);
    // The slider's own idea of its channel follows too (it seeks by it).
    EXPECT_EQ(w.position_slider()->channel_width(), before.at(W::kSlider).width() + kWider);

    // The merge mode's controls as well, shown after the resize.
    w.mode_tab()->setCurrentIndex(1);
    drain_events();
    EXPECT_EQ(w.control(W::kFileList)->geometry().width(),
              before.at(W::kFileList).width() + kWider);

    // Back at the default size, every control is where it started.
    for (int step = 2; step >= 0; --step) {
        w.resize(start + QSize(kWider * step / 3, kTaller * step / 3));
        drain_events();
    }
    for (const Follow& f : kFollows) {
        SCOPED_TRACE(f.control);
        EXPECT_EQ(w.control(f.control)->geometry(), before.at(f.control));
    }
}

TEST_F(WindowDesktop, AGrownWaveformIsBuiltAgainAtItsNewWidth) {
    W& w = open_window();
    auto* presenter = w.position_slider()->findChild<WaveformPresenter*>();
    ASSERT_NE(presenter, nullptr);
    add({QString::fromStdString(tone_file(3))});
    const auto finished = [&] {
        const auto peaks = presenter->current();
        return peaks && peaks->finished() && peaks->status() == WaveformStatus::Done;
    };
    ASSERT_TRUE(wait_until(finished));
    const int columns = presenter->current()->columns();
    const double ratio = std::max(1.0, w.position_slider()->devicePixelRatioF());
    w.resize(w.size() + QSize(kWider, 0));
    // At once the same peaks, stretched; once the size has settled, peaks for
    // every new pixel column.
    EXPECT_EQ(presenter->current()->columns(), columns);
    ASSERT_TRUE(
        wait_until([&] { return finished() && presenter->current()->columns() > columns; }, 20000));
    EXPECT_EQ(presenter->current()->columns(),
              static_cast<int>(std::lround((columns / ratio + kWider) * ratio)));
    // Back to the default size: the wider peaks serve (no build for fewer columns).
    const auto wide = presenter->current();
    w.resize(w.default_size());
    test::run_events_for(WaveformPresenter::kSharpenSettle_ms + 200);
    EXPECT_EQ(presenter->current(), wide);
}

// A file's waveform follows the desktop switching between light and dark
// while it is shown, not only at the next file or resize.
TEST_F(WindowDesktop, TheShownWaveformFollowsTheDesktopsScheme) {
    const QPalette before = QApplication::palette();
    W& w = open_window();
    w.show();
    auto* presenter = w.position_slider()->findChild<WaveformPresenter*>();
    ASSERT_NE(presenter, nullptr);
    add({QString::fromStdString(tone_file(3))});
    ASSERT_TRUE(wait_until([&] {
        const auto peaks = presenter->current();
        return peaks && peaks->finished() && peaks->status() == WaveformStatus::Done;
    }));
    drain_events();
    // The channel's ground, above the wave of a quiet-ish tone.
    const auto ground_is_dark = [&] {
        const QImage shot = w.position_slider()->grab().toImage();
        return QColor(shot.pixel(shot.width() / 3, 3)).lightness() < 128;
    };
    ASSERT_FALSE(ground_is_dark());
    QPalette dark(QColor(0x30, 0x30, 0x30));
    dark.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
    QApplication::setPalette(dark);
    EXPECT_TRUE(wait_until([&] { return ground_is_dark(); }, 3000));
    QApplication::setPalette(before);
    EXPECT_TRUE(wait_until([&] { return !ground_is_dark(); }, 3000));
}

TEST_F(WindowDesktop, RightToLeftMirrorsWithinTheGrownWindow) {
    W& w = open_window();
    w.resize(w.default_size() + QSize(kWider, kTaller));
    drain_events();
    const QRect add = w.control(W::kAdd)->geometry();
    const QRect slider = w.control(W::kSlider)->geometry();
    const int width = w.width();
    w.switch_language(app::language_file_names().indexOf(QStringLiteral("arabic.ini")));
    drain_events();
    ASSERT_EQ(w.layoutDirection(), Qt::RightToLeft);
    // Mirrored: Add as far from the left edge as it was from the right.
    EXPECT_EQ(w.control(W::kAdd)->geometry().x(), width - add.x() - add.width());
    EXPECT_EQ(w.control(W::kSlider)->geometry().width(), slider.width());
    // Growing further, Add keeps to the left edge now, the waveform grows.
    w.resize(w.size() + QSize(100, 0));
    drain_events();
    EXPECT_EQ(w.control(W::kAdd)->geometry().x(), width - add.x() - add.width());
    EXPECT_EQ(w.control(W::kSlider)->geometry().width(), slider.width() + 100);
    // The recent files' arrow stays beside Add, on the window's edge side.
    EXPECT_EQ(w.recent_button()->geometry().right() + 1, w.control(W::kAdd)->geometry().left());
}

TEST_F(WindowDesktop, SizePlaceAndMaximisedStateAreKeptForTheNextStart) {
    int convert_margin = 0;  // from Convert's right edge to the window's
    {
        W& w = open_window();
        convert_margin = w.width() - w.control(W::kConvert)->geometry().right();
        w.setGeometry(QRect(QPoint(40, 30), w.default_size() + QSize(kWider, kTaller)));
        drain_events();
        close_window();
    }
    EXPECT_EQ(settings_value("WINDOW", "maximized"), "0");
    {
        W& w = open_window();
        EXPECT_EQ(w.geometry(), QRect(QPoint(40, 30), w.default_size() + QSize(kWider, kTaller)));
        // The controls were laid out for that size at once.
        EXPECT_EQ(w.control(W::kSlider)->width(), w.position_slider()->channel_width());
        EXPECT_EQ(w.width() - w.control(W::kConvert)->geometry().right(), convert_margin);
        w.showMaximized();
        drain_events();
        ASSERT_TRUE(w.isMaximized());
        close_window();
    }
    EXPECT_EQ(settings_value("WINDOW", "maximized"), "1");
    {
        W& w = open_window();
        drain_events();
        EXPECT_TRUE(w.isMaximized());
        // Back from maximised, the size it had before.
        w.showNormal();
        drain_events();
        EXPECT_EQ(w.size(), w.default_size() + QSize(kWider, kTaller));
        close_window();
    }
}

TEST_F(WindowDesktop, OlderJunkOrTooSmallPlacementsGiveAUsableWindow) {
    struct Case {
        const char* name;
        const char* lines;
        QSize expected;  // relative to the default: added
    };
    const Case cases[] = {
        {"older file without the keys", "", QSize(0, 0)},
        {"junk", "[WINDOW]\ngeometry=left,top,wide,high\nmaximized=yes\n", QSize(0, 0)},
        {"three numbers", "[WINDOW]\ngeometry=10,10,900\n", QSize(0, 0)},
        {"no size", "[WINDOW]\ngeometry=10,10,0,-5\n", QSize(0, 0)},
        {"smaller than the default", "[WINDOW]\ngeometry=10,10,200,100\n", QSize(0, 0)},
        {"wider only", "[WINDOW]\ngeometry=10,10,2000,10\n", QSize(-1, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_settings(std::string("[LANGUAGE]\nfile=english.ini\n") + c.lines);
        W& w = open_window();
        drain_events();
        EXPECT_FALSE(w.isMaximized());
        const QSize d = w.default_size();
        const QSize expected = c.expected.width() < 0 ? QSize(2000, d.height()) : d + c.expected;
        EXPECT_EQ(w.size(), expected);
        window_.reset();
    }
}

TEST_F(WindowDesktop, TitleNamesTheLoadedFileInEveryLanguage) {
    W& w = open_window();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Tonvale 1.0.0"));
    EXPECT_EQ(w.recent_button()->toolTip(), QStringLiteral("Recent files"));
    const QString file = QString::fromStdString(tone_file(2));
    add({file});
    EXPECT_EQ(w.windowTitle(),
              QFileInfo(file).fileName() + QStringLiteral(" \u2014 Tonvale 1.0.0"));
    // A language switch keeps the name.
    w.switch_language(app::language_file_names().indexOf(QStringLiteral("german.ini")));
    drain_events();
    EXPECT_TRUE(w.windowTitle().startsWith(QFileInfo(file).fileName()))
        << w.windowTitle().toStdString();
    // So does the recent files arrow's text.
    EXPECT_EQ(w.recent_button()->toolTip(), shipped_text("german.ini", "DESKTOP", "recent"));
    EXPECT_EQ(w.recent_button()->accessibleName(), w.recent_button()->toolTip());
}

// The texts of the recent files menu's file entries (not the clear entry).
QStringList recent_entries(W& w) {
    QMenu* menu = w.recent_menu();
    emit menu->aboutToShow();
    QStringList paths;
    for (QAction* a : menu->actions())
        if (!a->data().toString().isEmpty()) paths << a->data().toString();
    return paths;
}

TEST_F(WindowDesktop, AddStartsInTheFolderLastUsedAndRecentFilesAreKept) {
    fs::create_directories(folder_.path() / "a");
    fs::create_directories(folder_.path() / "b");
    const auto copy = [&](const char* sub, int i) {
        const fs::path to = folder_.path() / sub / ("tone" + std::to_string(i) + ".wav");
        fs::copy_file(tone_file(1), to);
        return QString::fromStdString(to.string());
    };
    QStringList added;
    {
        W& w = open_window();
        // The first Add opens in the music folder (or home), never the
        // folder the program was started from.
        add({copy("a", 0)});
        EXPECT_NE(services_.last_start_dir, QDir::currentPath());
        EXPECT_TRUE(QFileInfo(services_.last_start_dir).isDir())
            << services_.last_start_dir.toStdString();
        added << QString::fromStdString((folder_.path() / "a" / "tone0.wav").string());
        // Twelve more in the merge mode: the menu keeps the last ten, newest first.
        w.mode_tab()->setCurrentIndex(1);
        for (int i = 1; i <= 12; ++i) {
            const QString f = copy("b", i);
            add({f});
            added << f;
            EXPECT_EQ(services_.last_start_dir,
                      QString::fromStdString((folder_.path() / (i == 1 ? "a" : "b")).string()));
        }
        // Adding a file again moves it to the top without a repeat.
        add({added[5]});
        w.remove_all_rows();  // nothing left unmerged to ask about
        close_window();
    }
    QStringList expected = {added[5]};
    for (int i = 12; expected.size() < 10; --i)
        if (i != 5) expected << added[i];
    W& w = open_window();
    EXPECT_EQ(recent_entries(w), expected);
    add({});  // cancelled: the picker still opened where the last Add was
    EXPECT_EQ(services_.last_start_dir, QString::fromStdString((folder_.path() / "b").string()));

    // A recent file that has gone: refused as Add refuses it, and dropped.
    fs::remove(expected[1].toStdString());
    services_.messages.clear();
    w.mode_tab()->setCurrentIndex(0);
    w.open_recent_file(expected[1]);
    ASSERT_EQ(services_.messages.size(), 1);
    EXPECT_TRUE(services_.messages[0].text.contains(QFileInfo(expected[1]).fileName()));
    EXPECT_TRUE(services_.messages[0].text.startsWith(shipped_text("english.ini", "TISHI", "wj")));
    QStringList left = expected;
    left.removeAt(1);
    EXPECT_EQ(recent_entries(w), left);
    // One that is there loads in the cut mode as Add loads it, and goes first.
    w.open_recent_file(expected[3]);
    EXPECT_EQ(w.current_file(), expected[3]);
    EXPECT_EQ(recent_entries(w).value(0), expected[3]);
}

}  // namespace
}  // namespace tonvale::test

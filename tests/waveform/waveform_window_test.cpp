// The waveform through the real main window: a file added in the cut mode
// reaches the position slider, and a conversion or closing stops the build.

#include <gtest/gtest.h>

#include "app/main_window.h"
#include "app/waveform_presenter.h"
#include "controls/bitmap_slider.h"
#include "controls/mode_tab_bar.h"
#include "tests/app/window_fixture.h"
#include "tests/waveform/waveform_fixtures.h"

namespace tonvale::test {
namespace {

// Adds nothing to WindowTest. Each test finds the presenter as a child of the window's own slider,
// so a window that never attached one fails at the null check.
class WaveformWindow : public WindowTest {};

TEST_F(WaveformWindow, AddedFileShowsItsWaveformAndAConversionStopsTheBuild) {
    MainWindow& w = open_window();
    auto* presenter = w.position_slider()->findChild<WaveformPresenter*>();
    ASSERT_NE(presenter, nullptr) << "the window did not attach the waveform to its slider";
    EXPECT_FALSE(presenter->showing_waveform());

    add({QString::fromStdString(
        step_file("wf_step_s16.wav", 2.0, 5.0, 0.95, 11025, 2, {"-c:a", "pcm_s16le"}))});
    // Takes the signal's own result, so a build that ends in failure leaves this false and the
    // wait below runs out.
    bool finished = false;
    QObject::connect(presenter, &WaveformPresenter::build_finished,
                     [&](bool ok) { finished = ok; });
    ASSERT_TRUE(wait_until([&] { return finished; }));
    EXPECT_EQ(presenter->current()->status(), WaveformStatus::Done);
    EXPECT_TRUE(presenter->showing_waveform());
    EXPECT_EQ(w.position_slider()->channel_width(), 660);
    EXPECT_EQ(w.position_slider()->channel_height(), 236);

    // Half an hour of sound, against 5 s above, so that the build is still under way when the
    // conversion starts.
    add({QString::fromStdString(long_mp3("wf_long_30min.mp3", 1800.0, 8000))});
    const auto long_build = presenter->current();
    // Also ends on a finished build, so that one too quick to catch fails at the next assert and
    // not by a timeout.
    ASSERT_TRUE(
        wait_until([&] { return long_build->columns_done() > 0 || long_build->finished(); }));
    ASSERT_FALSE(long_build->finished());
    emit w.conversion_starting();  // as a launch that passed its checks does
    // Read with no wait in between: the build must already be cancelled when the emit returns.
    EXPECT_EQ(long_build->status(), WaveformStatus::Cancelled);
}

// A file dropped in the merge mode becomes the cut mode's file: the waveform,
// its time scale and the clip follow it, and the cut mode shows its name.
TEST_F(WaveformWindow, AFileDroppedInTheMergeModeBringsItsOwnWaveform) {
    MainWindow& w = open_window();
    auto* presenter = w.position_slider()->findChild<WaveformPresenter*>();
    ASSERT_NE(presenter, nullptr);
    // The two files last 3 s and 7 s, so a duration or clip end left over from the first cannot
    // pass for the second's.
    const QString a = QString::fromStdString(
        step_file("wf_step_a.wav", 1.0, 3.0, 0.9, 11025, 1, {"-c:a", "pcm_s16le"}));
    const QString b = QString::fromStdString(
        step_file("wf_step_b.wav", 2.0, 7.0, 0.9, 11025, 1, {"-c:a", "pcm_s16le"}));
    add({a});
    // current() is tested first because it can be null while no build has been started.
    ASSERT_TRUE(
        wait_until([&] { return presenter->current() && presenter->current()->finished(); }));
    ASSERT_EQ(w.position_slider()->duration_ms(), probed_ms(a.toStdString()));

    w.mode_tab()->setCurrentIndex(1);
    w.add_dropped_files({b});
    ASSERT_EQ(w.merge_row_count(), 1);
    ASSERT_TRUE(
        wait_until([&] { return presenter->current() && presenter->current()->finished(); }));
    EXPECT_EQ(presenter->current()->status(), WaveformStatus::Done);
    // Microseconds to whole milliseconds, about 7000 here; a build still belonging to the first
    // file would give about 3000.
    EXPECT_EQ(presenter->current()->duration_us() / 1000, probed_ms(b.toStdString()));

    w.mode_tab()->setCurrentIndex(0);
    EXPECT_EQ(w.current_file(), b);
    EXPECT_EQ(w.control_text(MainWindow::kFileText), b);
    EXPECT_EQ(w.position_slider()->duration_ms(), probed_ms(b.toStdString()));
    // The clip must span the whole of the new file, from 0 to about 7000 ms.
    EXPECT_EQ(w.clip_start_ms(), 0);
    EXPECT_EQ(w.clip_end_ms(), probed_ms(b.toStdString()));
    // Waited for separately, since a finished build does not by itself mean that the slider has
    // its picture.
    EXPECT_TRUE(wait_until([&] { return presenter->showing_waveform(); }));
}

TEST_F(WaveformWindow, ClosingTheWindowStopsARunningBuild) {
    MainWindow& w = open_window();
    auto* presenter = w.position_slider()->findChild<WaveformPresenter*>();
    ASSERT_NE(presenter, nullptr);
    add({QString::fromStdString(long_mp3("wf_long_30min.mp3", 1800.0, 8000))});
    const auto build = presenter->current();
    ASSERT_TRUE(build);
    ASSERT_TRUE(wait_until([&] { return build->columns_done() > 0 || build->finished(); }));
    // Closing after the build had ended would show nothing about stopping it.
    ASSERT_FALSE(build->finished());
    w.close();
    EXPECT_EQ(build->status(), WaveformStatus::Cancelled);
}

}  // namespace
}  // namespace tonvale::test

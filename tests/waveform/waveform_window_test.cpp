// The waveform through the real main window: a file added in the cut mode
// reaches the position slider, and a conversion or closing stops the build.

#include <gtest/gtest.h>

#include "app/main_window.h"
#include "app/waveform_presenter.h"
#include "controls/bitmap_slider.h"
#include "tests/app/window_fixture.h"
#include "tests/waveform/waveform_fixtures.h"

namespace tonvale::test {
namespace {

class WaveformWindow : public WindowTest {};

TEST_F(WaveformWindow, AddedFileShowsItsWaveformAndAConversionStopsTheBuild) {
    MainWindow& w = open_window();
    auto* presenter = w.position_slider()->findChild<WaveformPresenter*>();
    ASSERT_NE(presenter, nullptr) << "the window did not attach the waveform to its slider";
    EXPECT_FALSE(presenter->showing_waveform());

    add({QString::fromStdString(
        step_file("wf_step_s16.wav", 2.0, 5.0, 0.95, 11025, 2, {"-c:a", "pcm_s16le"}))});
    bool finished = false;
    QObject::connect(presenter, &WaveformPresenter::build_finished,
                     [&](bool ok) { finished = ok; });
    ASSERT_TRUE(wait_until([&] { return finished; }));
    EXPECT_EQ(presenter->current()->status(), WaveformStatus::Done);
    EXPECT_TRUE(presenter->showing_waveform());
    EXPECT_EQ(w.position_slider()->channel_width(), 660);
    EXPECT_EQ(w.position_slider()->channel_height(), 236);

    add({QString::fromStdString(long_mp3("wf_long_30min.mp3", 1800.0, 8000))});
    const auto long_build = presenter->current();
    ASSERT_TRUE(
        wait_until([&] { return long_build->columns_done() > 0 || long_build->finished(); }));
    ASSERT_FALSE(long_build->finished());
    emit w.conversion_starting();
    EXPECT_EQ(long_build->status(), WaveformStatus::Cancelled);
}

TEST_F(WaveformWindow, ClosingTheWindowStopsARunningBuild) {
    MainWindow& w = open_window();
    auto* presenter = w.position_slider()->findChild<WaveformPresenter*>();
    ASSERT_NE(presenter, nullptr);
    add({QString::fromStdString(long_mp3("wf_long_30min.mp3", 1800.0, 8000))});
    const auto build = presenter->current();
    ASSERT_TRUE(build);
    ASSERT_TRUE(wait_until([&] { return build->columns_done() > 0 || build->finished(); }));
    ASSERT_FALSE(build->finished());
    w.close();
    EXPECT_EQ(build->status(), WaveformStatus::Cancelled);
}

}  // namespace
}  // namespace tonvale::test

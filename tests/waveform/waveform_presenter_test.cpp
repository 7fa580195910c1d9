/*
 * Drives a WaveformPresenter through real files and a real event loop, and checks what it hands to
 * its target. The fixture connects the presenter to a Recorder, which keeps the pictures, artwork
 * restores and build results in order. A test calls load() or cancel(), spins the event loop until
 * the recorder or the peaks show the expected progress, and then compares the recorded pictures
 * with an empty one. Input files come from cached fixtures or a temporary folder.
 */
#include "app/waveform_presenter.h"

#include <chrono>
#include <filesystem>
#include <vector>

#include <QCoreApplication>
#include <QImage>
#include <gtest/gtest.h>

#include "tests/waveform/waveform_fixtures.h"
#include "tests/waveform/waveform_qt_app.h"

namespace tonvale {
namespace {

const WaveformGeometry kSlider = WaveformGeometry::for_slider(660, 236, 0, 2, 3);

// What the slider was given, in order.
struct Recorder {
    struct Shown {
        QImage channel, active;
        bool build_running;  // the build was still decoding when this was shown
    };
    std::vector<Shown> shown;
    int artwork_restores = 0;
    std::vector<bool> finished;
    WaveformPresenter* presenter = nullptr;

    // The callbacks capture this, so the recorder must stay at its address and outlive the
    // presenter that holds them.
    WaveformPresenter::Target target() {
        return {[this](const QImage& c, const QImage& a) {
                    // The state is sampled at the moment of the call, because by the time a test
                    // looks at the picture the build may have ended.
                    const auto cur = presenter ? presenter->current() : nullptr;
                    shown.push_back({c, a, cur && !cur->finished()});
                },
                [this] { ++artwork_restores; },
                {},
                {},
                {},
                {},
                {}};
    }
};

class WaveformPresenterTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { test::qt_app(); }

    void SetUp() override {
        presenter = std::make_unique<WaveformPresenter>(kSlider, rec.target());
        // The target has to exist before the presenter can be constructed, so the back pointer is
        // filled in afterwards; target() copes with null until then.
        rec.presenter = presenter.get();
        QObject::connect(presenter.get(), &WaveformPresenter::build_finished,
                         [this](bool ok) { rec.finished.push_back(ok); });
    }

    // Runs the event loop until `pred` holds (30 s guard against a hang).
    template <typename Pred>
    bool spin_until(Pred pred) {
        return test::eventually([&] {
            // Events are processed before each check, so pictures and results delivered through
            // the event loop can reach the recorder.
            QCoreApplication::processEvents();
            return pred();
        });
    }

    // Returns whether a build_finished signal came, not whether the build succeeded; callers read
    // rec.finished.back() for that. The count is taken before load(), since a cached file reports
    // its end inside that call.
    bool load_and_finish(const std::string& path) {
        const std::size_t before = rec.finished.size();
        presenter->load(QString::fromStdString(path));
        return spin_until([&] { return rec.finished.size() > before; });
    }

    // Declared before the presenter so that it is destroyed after it; the presenter's callbacks
    // point into this object.
    Recorder rec;
    std::unique_ptr<WaveformPresenter> presenter;
    // The comma expression makes sure the application exists before anything is rendered. The 5 s
    // length affects only the ruler as far as these tests look, so the picture also serves as the
    // background for longer files.
    const WaveformImages empty =
        (test::qt_app(), render_waveform({}, kSlider.columns, 5'000'000, kSlider));
};

std::string step_wav() {
    return test::step_file("wf_step_s16.wav", 2.0, 5.0, 0.95, 11025, 2, {"-c:a", "pcm_s16le"});
}

TEST_F(WaveformPresenterTest, SilenceThenToneReachesTheChannelAtTheRightColumns) {
    ASSERT_TRUE(load_and_finish(step_wav()));
    ASSERT_EQ(rec.finished.back(), true);
    ASSERT_FALSE(rec.shown.empty());
    EXPECT_TRUE(presenter->showing_waveform());
    const QImage& img = rec.shown.back().channel;
    ASSERT_EQ(img.size(), QSize(660, 236));
    const int wave_h = kSlider.height - kSlider.ruler_height;
    // 2.0 / 5.0 * 655 columns gives column 262 for the start of the tone.
    const int step = static_cast<int>(2.0 / 5.0 * kSlider.columns);
    int first_loud = -1;
    for (int i = 0; i < kSlider.columns && first_loud < 0; ++i)
        if (test::wave_pixels(img, empty.channel, kSlider.first_x + i, kSlider) > wave_h / 2)
            first_loud = i;
    EXPECT_NEAR(first_loud, step, 1);
    // Silence still draws a thin line, hence up to 2 pixels rather than none. Columns 261 and 262
    // are left out, because the step may land one column early.
    for (int i = 0; i < step - 1; ++i)
        ASSERT_LE(test::wave_pixels(img, empty.channel, kSlider.first_x + i, kSlider), 2)
            << "column " << i;
    for (int i = step + 1; i < kSlider.columns; ++i)
        ASSERT_GE(test::wave_pixels(img, empty.channel, kSlider.first_x + i, kSlider),
                  wave_h * 9 / 10)
            << "column " << i;
}

TEST_F(WaveformPresenterTest, TheChannelFillsFromTheLeftWhileTheFileDecodes) {
    const std::string long_file = test::long_mp3("wf_long_30min.mp3", 1800.0, 8000);
    ASSERT_TRUE(load_and_finish(long_file));
    ASSERT_EQ(rec.finished.back(), true);
    ASSERT_GE(rec.shown.size(), 2u) << "expected partial pictures before the whole one";
    EXPECT_TRUE(rec.shown.front().build_running) << "the first picture should come while decoding";
    // Each picture's drawn columns form one stretch from the left, and the
    // stretch never shrinks.
    int previous = 0;
    for (std::size_t k = 0; k < rec.shown.size(); ++k) {
        const QImage& img = rec.shown[k].channel;
        int filled = 0;
        // Even a silent decoded column draws something, so the first column without wave pixels
        // marks the end of the decoded part.
        while (filled < kSlider.columns &&
               test::wave_pixels(img, empty.channel, kSlider.first_x + filled, kSlider) > 0)
            ++filled;
        for (int i = filled; i < kSlider.columns; ++i)
            ASSERT_EQ(test::wave_pixels(img, empty.channel, kSlider.first_x + i, kSlider), 0)
                << "picture " << k << ": column " << i << " drawn past the filled stretch "
                << filled;
        EXPECT_GE(filled, previous) << "picture " << k;
        previous = filled;
    }
    // After the loop this is the width of the last picture, which must cover all columns.
    EXPECT_EQ(previous, kSlider.columns);
}

TEST_F(WaveformPresenterTest, ASecondLoadCancelsTheFirstBuild) {
    const std::string long_file = test::long_mp3("wf_long_30min.mp3", 1800.0, 8000);
    presenter->load(QString::fromStdString(long_file));
    const auto first = presenter->current();
    ASSERT_TRUE(first);
    // Also stops when the build ends, so a build that is too quick fails at the next assertion
    // instead of using up the whole wait.
    ASSERT_TRUE(spin_until([&] { return !rec.shown.empty() || first->finished(); }));
    ASSERT_FALSE(first->finished()) << "the long build ended before the second load";

    presenter->load(QString::fromStdString(step_wav()));
    // No events are processed between load() and this check: the first build must have stopped by
    // the time load() returns.
    EXPECT_EQ(first->status(), WaveformStatus::Cancelled);
    ASSERT_TRUE(spin_until([&] { return rec.finished.size() >= 2; }));
    EXPECT_EQ(rec.finished.front(), false);  // the long build's end
    EXPECT_EQ(rec.finished.back(), true);
    EXPECT_NE(presenter->current(), first);
    // The second file's picture is the last one shown, and it replaced the
    // first file's partial picture only after the artwork came back.
    EXPECT_EQ(rec.artwork_restores, 1);
}

TEST_F(WaveformPresenterTest, AFileThatCannotBeDecodedLeavesTheArtwork) {
    test::TempDir dir;
    test::write_file(dir.file("broken.mp3"), std::string(5000, '\x33'));

    // Nothing shown before: nothing is drawn and nothing needs restoring.
    ASSERT_TRUE(load_and_finish(dir.file("broken.mp3")));
    EXPECT_EQ(rec.finished.back(), false);
    EXPECT_TRUE(rec.shown.empty());
    EXPECT_EQ(rec.artwork_restores, 0);
    EXPECT_FALSE(presenter->showing_waveform());

    // After a good file, a broken one brings the artwork back.
    ASSERT_TRUE(load_and_finish(step_wav()));
    const std::size_t shown = rec.shown.size();
    ASSERT_TRUE(load_and_finish(dir.file("broken.mp3")));
    EXPECT_EQ(rec.finished.back(), false);
    // The failed load adds no picture, not even an empty one.
    EXPECT_EQ(rec.shown.size(), shown);
    EXPECT_EQ(rec.artwork_restores, 1);
    EXPECT_FALSE(presenter->showing_waveform());
}

TEST_F(WaveformPresenterTest, ReloadingAnUnchangedFileComesFromTheCache) {
    test::TempDir dir;
    // A private copy, because its modification time is changed below and the cached fixture is
    // shared with other tests.
    const std::string a = dir.file("a.wav");
    std::filesystem::copy_file(step_wav(), a);
    ASSERT_TRUE(load_and_finish(a));
    const auto built = presenter->current();
    const QImage first_picture = rec.shown.back().channel;
    // Another file is loaded in between, so that finding the first peaks again below cannot just
    // mean that they were never replaced.
    ASSERT_TRUE(load_and_finish(
        test::step_file("wf_step_u8.wav", 2.0, 5.0, 0.95, 8000, 1, {"-c:a", "pcm_u8"})));

    // Same path, size and time: drawn at once inside load(), no new build.
    const std::size_t finished_before = rec.finished.size();
    presenter->load(QString::fromStdString(a));
    ASSERT_EQ(rec.finished.size(), finished_before + 1)
        << "a cached waveform is shown without waiting";
    EXPECT_EQ(rec.finished.back(), true);
    // Pointer equality: the very same peaks object is back, not an equal one built anew.
    EXPECT_EQ(presenter->current(), built);
    EXPECT_EQ(rec.shown.back().channel, first_picture);

    // A changed file is decoded again.
    std::filesystem::last_write_time(a,
                                     std::filesystem::last_write_time(a) + std::chrono::seconds(5));
    ASSERT_TRUE(load_and_finish(a));
    // The bytes are unchanged and only the time moved by 5 s, so a new peaks object shows that the
    // time alone makes the cached entry stale.
    EXPECT_NE(presenter->current(), built);
}

TEST_F(WaveformPresenterTest, CancelStopsTheBuildAndKeepsWhatIsDrawn) {
    const std::string long_file = test::long_mp3("wf_long_30min.mp3", 1800.0, 8000);
    presenter->load(QString::fromStdString(long_file));
    const auto peaks = presenter->current();
    ASSERT_TRUE(spin_until([&] { return !rec.shown.empty() || peaks->finished(); }));
    ASSERT_FALSE(peaks->finished());
    presenter->cancel();  // a conversion starts
    EXPECT_EQ(peaks->status(), WaveformStatus::Cancelled);
    // The signal arrives during cancel() itself, as the event loop has not run since.
    EXPECT_EQ(rec.finished.back(), false);
    EXPECT_TRUE(presenter->showing_waveform());
    const std::size_t shown = rec.shown.size();
    // Gives updates that were queued before the cancel a chance to arrive; they must not draw.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(rec.shown.size(), shown) << "nothing is drawn after the cancel";
}

}  // namespace
}  // namespace tonvale

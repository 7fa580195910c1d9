// The waveform on the real position slider: the marks show the selected
// look on the same waveform, and the artwork comes back for a broken file.

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

#include "app/waveform_presenter.h"
#include "controls/bitmap_slider.h"
#include "platform/resources.h"
#include "tests/controls/position_slider.h"
#include "tests/waveform/waveform_fixtures.h"
#include "tests/waveform/waveform_qt_app.h"

namespace tonvale {
namespace {

class WaveformSlider : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { test::qt_app(); }

    void SetUp() override {
        parent.resize(700, 300);
        slider = new BitmapSlider(&parent);
        // Set up as the main window does.
        ASSERT_TRUE(slider->load_channel_bitmaps(platform::Artwork::SliderChannel,
                                                 platform::Artwork::SliderChannelSelected, false,
                                                 QColor(), 0, 0));
        ASSERT_NO_FATAL_FAILURE(test::set_up_like_position_slider(*slider));
        parent.show();
    }

    QImage shot() {
        QCoreApplication::processEvents();
        return slider->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    }

    // Loads `path` through a presenter made for the slider and waits for the end.
    bool load(WaveformPresenter* p, const std::string& path) {
        bool done = false;
        auto c =
            QObject::connect(p, &WaveformPresenter::build_finished, [&](bool) { done = true; });
        p->load(QString::fromStdString(path));
        const bool ok = test::eventually([&] {
            QCoreApplication::processEvents();
            return done;
        });
        QObject::disconnect(c);
        return ok;
    }

    // Columns of `a` and `b` that differ anywhere above the ruler.
    static std::vector<bool> differing_columns(const QImage& a, const QImage& b, int rows) {
        std::vector<bool> out(static_cast<std::size_t>(a.width()));
        for (int x = 0; x < a.width(); ++x)
            for (int y = 0; y < rows && !out[static_cast<std::size_t>(x)]; ++y)
                out[static_cast<std::size_t>(x)] = a.pixel(x, y) != b.pixel(x, y);
        return out;
    }

    QWidget parent;
    BitmapSlider* slider = nullptr;
};

std::string step_wav() {
    return test::step_file("wf_step_s16.wav", 2.0, 5.0, 0.95, 11025, 2, {"-c:a", "pcm_s16le"});
}

TEST_F(WaveformSlider, TheSelectedLookShowsOnlyBetweenTheMarks) {
    auto* presenter = WaveformPresenter::for_slider(slider);
    ASSERT_TRUE(load(presenter, step_wav()));
    ASSERT_TRUE(presenter->showing_waveform());

    // The thumb stays at the far left, outside every stretch looked at.
    slider->set_selection_mode(0);
    slider->set_selection_start(0);
    slider->set_selection_end(0);
    const QImage all_selected = shot();  // mode 0: the second look everywhere
    const int rows = slider->channel_height();

    struct Case {
        int mode, start, end;
        int from_x, to_x;  // the stretch expected in the selected look
    };
    const int right = slider->channel_width();
    const Case cases[] = {
        {2, 250, 600, slider->thumb_centre_x(250), slider->thumb_centre_x(600)},
        {2, 300, 1000, slider->thumb_centre_x(300),
         right},  // end mark at the maximum: to the right end
        {1, 400, 0, slider->thumb_centre_x(400), right},
    };
    for (const Case& c : cases) {
        slider->set_selection_start(c.start);
        slider->set_selection_end(c.end);
        slider->set_selection_mode(c.mode);
        const QImage img = shot();
        // Compared with the normal look: the same outside the stretch.
        slider->set_selection_mode(2);
        slider->set_selection_start(0);
        slider->set_selection_end(0);
        const QImage normal = shot();
        const auto vs_normal = differing_columns(img, normal, rows);
        const auto vs_selected = differing_columns(img, all_selected, rows);
        for (int x = 4; x < right; ++x) {  // past the thumb (x 0..2)
            const bool inside = x >= c.from_x && x < c.to_x;
            ASSERT_EQ(vs_normal[static_cast<std::size_t>(x)], inside)
                << "mode " << c.mode << " marks " << c.start << ".." << c.end << ": x " << x;
            ASSERT_EQ(vs_selected[static_cast<std::size_t>(x)], !inside)
                << "mode " << c.mode << " marks " << c.start << ".." << c.end << ": x " << x;
        }
    }
}

// The stretches sent to the merge list show as bands over their own columns
// of the wave area, whether the view shows the whole file or is zoomed; the
// time ruler under them is left as it is.
TEST_F(WaveformSlider, MarkedBandsCoverTheirStretchesColumnsOnly) {
    auto* presenter = WaveformPresenter::for_slider(slider);
    ASSERT_TRUE(load(presenter, step_wav()));
    slider->set_duration_ms(5000);
    slider->set_selection_mode(2);
    const QImage plain = shot();
    const int rows = slider->channel_height();
    const int wave_rows = rows - slider->ruler_strip();
    ASSERT_GT(slider->ruler_strip(), 0);

    slider->set_marked_bands({{1000, 2000}, {3500, 3750}});
    EXPECT_EQ(slider->marked_bands().size(), 2u);
    const QImage marked = shot();
    const auto wave_diff = differing_columns(marked, plain, wave_rows);
    // Positions on the 0..1000 scale: 200 = 1 s, 400 = 2 s, 700 = 3.5 s, 750 = 3.75 s.
    const std::pair<int, int> bands[] = {
        {slider->thumb_centre_x(200), slider->thumb_centre_x(400)},
        {slider->thumb_centre_x(700), slider->thumb_centre_x(750)}};
    for (int x = 4; x < slider->channel_width(); ++x) {
        bool inside = false, edge = false;
        for (const auto& [from, to] : bands) {
            inside = inside || (x > from && x < to - 1);
            edge = edge || std::abs(x - from) <= 1 || std::abs(x - to) <= 1;
        }
        if (edge) continue;
        ASSERT_EQ(wave_diff[static_cast<std::size_t>(x)], inside) << "x " << x;
    }
    for (int x = 0; x < slider->channel_width(); ++x)
        for (int y = wave_rows; y < rows; ++y)
            ASSERT_EQ(marked.pixel(x, y), plain.pixel(x, y)) << "ruler at " << x << "," << y;

    // Zoomed onto 1.5 s .. 2.5 s (once the view's own peaks are drawn): the
    // first band fills the view's left half.
    int ready = 0;
    QObject::connect(presenter, &WaveformPresenter::view_ready, [&] { ++ready; });
    slider->set_view(1500, 2500);
    ASSERT_TRUE(test::eventually([&] {
        QCoreApplication::processEvents();
        return ready > 0;
    }));
    const QImage zoomed_marked = shot();
    slider->set_marked_bands({});
    const QImage zoomed_plain = shot();
    const auto zoomed_diff = differing_columns(zoomed_marked, zoomed_plain, wave_rows);
    const int mid = slider->channel_width() / 2;
    EXPECT_TRUE(zoomed_diff[static_cast<std::size_t>(mid / 2)]);
    EXPECT_FALSE(zoomed_diff[static_cast<std::size_t>(mid + mid / 2)]);
}

TEST_F(WaveformSlider, TheThumbStandsOverTheSoundItPlays) {
    auto* presenter = WaveformPresenter::for_slider(slider);
    ASSERT_TRUE(load(presenter, step_wav()));
    // Mode 0 draws the selected look everywhere; an empty stretch at 0 shows the normal one.
    slider->set_selection_mode(2);
    const QImage img = shot();
    // With nothing decoded, for the reference of "no wave here".
    const auto g = WaveformGeometry::for_slider(660, 236, 0, 2, 3);
    const auto empty = render_waveform_background(5'000'000, g);
    const int wave_h = g.height - g.ruler_height;
    // Positions on the 0..1000 scale: 300 = 1.5 s (silence), 500 = 2.5 s (tone).
    const int silent_x = slider->thumb_centre_x(300), loud_x = slider->thumb_centre_x(500);
    EXPECT_LE(test::wave_pixels(img, empty.channel, silent_x, g), 2);
    EXPECT_GE(test::wave_pixels(img, empty.channel, loud_x, g), wave_h * 9 / 10);
    // The step at 2 s is within one column of position 400's x.
    const int step_x = slider->thumb_centre_x(400);
    int first_loud = -1;
    for (int x = 4; x < 660 && first_loud < 0; ++x)
        if (test::wave_pixels(img, empty.channel, x, g) > wave_h / 2) first_loud = x;
    EXPECT_NEAR(first_loud, step_x, 1);
}

TEST_F(WaveformSlider, ABrokenFileBringsBackTheArtwork) {
    slider->setEnabled(false);  // no thumb: the channel alone
    const QImage artwork = shot();
    auto* presenter = WaveformPresenter::for_slider(slider);
    ASSERT_TRUE(load(presenter, step_wav()));
    EXPECT_NE(shot(), artwork);

    test::TempDir dir;
    test::write_file(dir.file("broken.flac"), std::string(3000, '\x7f'));
    ASSERT_TRUE(load(presenter, dir.file("broken.flac")));
    EXPECT_FALSE(presenter->showing_waveform());
    EXPECT_EQ(shot(), artwork);
}

}  // namespace
}  // namespace tonvale

namespace tonvale {
namespace {

// Zoomed in on the step between silence and tone, the slider gets the finer
// peaks of just that stretch: flat left of the middle, full right of it, and
// a new view drops the old picture until its own arrives.
TEST_F(WaveformSlider, AZoomedViewGetsThePeaksOfItsStretch) {
    auto* presenter = WaveformPresenter::for_slider(slider);
    ASSERT_TRUE(load(presenter, step_wav()));
    ASSERT_NEAR(slider->duration_ms(), 5000, 50);
    int ready = 0;
    QObject::connect(presenter, &WaveformPresenter::view_ready, [&] { ++ready; });
    slider->set_view(1500, 2500);
    ASSERT_TRUE(test::eventually([&] {
        QCoreApplication::processEvents();
        return ready > 0;
    }));
    EXPECT_EQ(slider->view_images_start_ms(), 1500);
    EXPECT_EQ(slider->view_images_end_ms(), 2500);
    const auto peaks = presenter->view_peaks();
    ASSERT_TRUE(peaks);
    const auto cols = peaks->done_columns();
    const int n = static_cast<int>(cols.size()), mid = n / 2;
    ASSERT_GT(n, 100);
    for (int i = 0; i < mid - 2; ++i) ASSERT_LT(cols[i].max, 0.02f) << i;
    // A column is shorter than the tone's period here, but longer than half
    // of it: it holds a crest of one sign or the other.
    for (int i = mid + 2; i < n; ++i) ASSERT_GT(std::max(cols[i].max, -cols[i].min), 0.85f) << i;
    // Showing the whole file drops the view's picture.
    slider->show_whole();
    QCoreApplication::processEvents();
    EXPECT_FALSE(slider->zoomed());
    EXPECT_EQ(slider->view_images_end_ms(), 0);
}

TEST_F(WaveformSlider, AtRatioTwoTheWaveformHasADevicePixelPerColumn) {
    // Peaks that alternate loud and quiet from one build column to the next:
    // a picture drawn at 1× and scaled up shows them in pairs of equal columns.
    WaveformGeometry g =
        WaveformGeometry::for_slider(slider->channel_width(), slider->channel_height(), 0, 0, 0);
    g.first_x = slider->thumb_centre_x(slider->range_min());
    g.columns = std::max(1, slider->thumb_centre_x(slider->range_max()) - g.first_x);
    g.ratio = 2.0;
    const int total = device_columns(g);
    ASSERT_EQ(total, 2 * g.columns);
    std::vector<PeakColumn> peaks(static_cast<std::size_t>(total));
    for (int i = 0; i < total; ++i) {
        const float a = i % 2 ? 0.9f : 0.2f;
        peaks[static_cast<std::size_t>(i)] = {-a, a, a / 2};
    }
    const WaveformImages images = render_waveform(peaks, total, 5'000'000, g);
    ASSERT_EQ(images.channel.width(), 2 * g.width);
    ASSERT_EQ(images.channel.height(), 2 * g.height);
    ASSERT_EQ(images.channel.devicePixelRatio(), 2.0);

    const int width = g.width, height = g.height;
    slider->set_selection_mode(0);
    ASSERT_TRUE(slider->set_channel_images(images.channel, images.active));
    EXPECT_EQ(slider->channel_width(), width);  // the control keeps its size
    EXPECT_EQ(slider->channel_height(), height);

    QImage out(2 * width, 2 * height, QImage::Format_ARGB32);
    out.setDevicePixelRatio(2.0);
    out.fill(Qt::black);
    {
        QPainter painter(&out);
        slider->render(&painter);
    }
    // Across the travel, away from the thumb, each device column of the
    // wave area differs from its neighbour, and it is the picture's own.
    // A row in the loud columns' bodies but outside the quiet ones'.
    const int y = (height - g.ruler_height) - 2 * 15;
    int pairs = 0, unequal = 0, same_as_picture = 0;
    for (int x = 2 * (g.first_x + 40); x + 1 < 2 * (g.first_x + g.columns - 10); x += 2) {
        ++pairs;
        if (out.pixel(x, y) != out.pixel(x + 1, y)) ++unequal;
        if (out.pixel(x, y) == images.active.pixel(x, y) &&
            out.pixel(x + 1, y) == images.active.pixel(x + 1, y))
            ++same_as_picture;
    }
    ASSERT_GT(pairs, 100);
    EXPECT_EQ(unequal, pairs);
    EXPECT_EQ(same_as_picture, pairs);
}

}  // namespace
}  // namespace tonvale

/*
 * Checks the waveform drawing at pixel level, without decoding a file. Tests make columns by hand,
 * render them, and compare the result with a picture rendered from no columns, so that whatever
 * differs above the ruler is the wave itself. The same method covers the light, dark and selected
 * looks and pictures grown in steps. The remaining tests check the ruler's spacing and labels, and
 * how marked stretches turn into pixel bands and are painted.
 */
#include "controls/waveform_renderer.h"

#include <vector>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "tests/waveform/waveform_qt_app.h"

namespace tonvale {
namespace {

const WaveformGeometry kSlider = WaveformGeometry::for_slider(660, 236, 0, 2, 3);

int wave_pixels(const QImage& img, const QImage& empty, int x) {
    return test::wave_pixels(img, empty, x, kSlider);
}

// Fonts need the application object.
class WaveformRenderer : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { test::qt_app(); }
};

// Makes n columns, silent before index step and at full scale from there on. The silent ones keep
// their value-initialised state; a step of 0 makes every column loud.
std::vector<PeakColumn> step_columns(int n, int step) {
    std::vector<PeakColumn> cols(static_cast<std::size_t>(n));
    for (int i = step; i < n; ++i) cols[static_cast<std::size_t>(i)] = {-1.0f, 1.0f, 0.7f};
    return cols;
}

TEST_F(WaveformRenderer, SliderGeometryFollowsTheThumbTravel) {
    // Columns therefore occupy x = 1 to 655, and x = 0 and x = 656 onwards lie outside the wave.
    // Other tests rely on these edges.
    EXPECT_EQ(kSlider.first_x, 1);
    EXPECT_EQ(kSlider.columns, 655);
    EXPECT_EQ(kSlider.width, 660);
    EXPECT_EQ(kSlider.height, 236);
}

TEST_F(WaveformRenderer, SilentColumnsAreFlatAndLoudColumnsFillTheWaveArea) {
    const int step = 300;
    const auto cols = step_columns(kSlider.columns, step);
    const auto empty = render_waveform({}, kSlider.columns, 10'000'000, kSlider);
    const auto full = render_waveform(cols, kSlider.columns, 10'000'000, kSlider);
    ASSERT_EQ(full.channel.size(), QSize(660, 236));
    ASSERT_EQ(full.active.size(), QSize(660, 236));
    const int wave_h = kSlider.height - kSlider.ruler_height;
    for (int i = 0; i < kSlider.columns; ++i) {
        const int x = kSlider.first_x + i;
        const int n = wave_pixels(full.channel, empty.channel, x);
        // Decoded silence must leave a line of 1 or 2 pixels, which sets it apart from a column
        // that is not decoded yet and has none.
        if (i < step)
            ASSERT_TRUE(n >= 1 && n <= 2)
                << "silent column " << i << " has " << n << " wave pixels";
        else
            ASSERT_GE(n, wave_h - 4) << "loud column " << i << " has " << n << " of " << wave_h;
    }
    // Nothing is drawn left of the first column or right of the last.
    EXPECT_EQ(wave_pixels(full.channel, empty.channel, 0), 0);
    // first_x + columns is 656, the first x past the last column.
    EXPECT_EQ(wave_pixels(full.channel, empty.channel, kSlider.first_x + kSlider.columns), 0);
}

// The dark scheme's look: the same wave in the same places, on a dark ground
// with bars lighter than it (the light look's bars are darker than its
// ground), in the channel and in the selected stretch's look alike.
TEST_F(WaveformRenderer, TheDarkLookDrawsTheSameWaveLightOnDark) {
    const auto cols = step_columns(kSlider.columns, 300);
    WaveformGeometry dark_geometry = kSlider;
    dark_geometry.dark = true;
    struct Look {
        const char* name;
        WaveformGeometry geometry;
        bool dark;
    };
    for (const Look& look : {Look{"light", kSlider, false}, Look{"dark", dark_geometry, true}}) {
        SCOPED_TRACE(look.name);
        const auto empty = render_waveform({}, kSlider.columns, 10'000'000, look.geometry);
        const auto full = render_waveform(cols, kSlider.columns, 10'000'000, look.geometry);
        // This is the full height of the wave area; its centre row is mid / 2.
        const int mid = kSlider.height - kSlider.ruler_height;
        for (const auto& [ground, wave] :
             {std::pair{&empty.channel, &full.channel}, std::pair{&empty.active, &full.active}}) {
            const QColor ground_colour = ground->pixelColor(100, mid / 2);
            // Lightness runs from 0 to 255, so 128 splits dark grounds from light ones.
            EXPECT_EQ(ground_colour.lightness() < 128, look.dark);
            // A loud column's middle is bar; it stands out the scheme's way.
            const QColor bar = wave->pixelColor(kSlider.first_x + 400, mid / 2);
            // One comparison serves both schemes: the dark one expects true, a bar lighter than
            // the ground, and the light one false. The next check rules out a bar that is merely
            // equal or close.
            EXPECT_EQ(bar.lightness() > ground_colour.lightness(), look.dark);
            EXPECT_GT(std::abs(bar.lightness() - ground_colour.lightness()), 60);
        }
        // Samples both ends and both sides of the step, 299 being the last silent column and 300
        // the first loud one.
        for (int i : {0, 150, 299, 300, 500, kSlider.columns - 1}) {
            const int n = wave_pixels(full.channel, empty.channel, kSlider.first_x + i);
            if (i < 300)
                EXPECT_LE(n, 2) << "silent column " << i;
            else
                EXPECT_GE(n, mid - 4) << "loud column " << i;
        }
    }
}

TEST_F(WaveformRenderer, APartialBuildFillsFromTheLeftOnly) {
    const auto cols = step_columns(kSlider.columns, 0);
    const auto empty = render_waveform({}, kSlider.columns, 10'000'000, kSlider);
    // The span holds only the first 200 columns, while the total passed below stays 655, so the
    // part must keep its scale instead of stretching over the picture.
    const std::span<const PeakColumn> part(cols.data(), 200);
    const auto img = render_waveform(part, kSlider.columns, 10'000'000, kSlider);
    for (int i = 0; i < kSlider.columns; ++i) {
        const int n = wave_pixels(img.channel, empty.channel, kSlider.first_x + i);
        if (i < 200)
            ASSERT_GT(n, 0) << "column " << i;
        else
            ASSERT_EQ(n, 0) << "column " << i << " is not decoded yet";
    }
    // Growing the picture step by step gives the picture drawn at once, also
    // when the build has another column count than the picture.
    for (int total : {kSlider.columns, 1000, 300}) {
        // With 1000 build columns several share one picture column, and with 300 one build column
        // can cover several. A step may then end inside a picture column, which is where growing
        // could differ from drawing at once.
        std::vector<PeakColumn> varied(static_cast<std::size_t>(total));
        for (int i = 0; i < total; ++i) {
            // Multiplying by 37 makes neighbours differ strongly: columns 1, 2 and 3 get 0.37,
            // 0.74 and 0.11. A column drawn in the wrong place would therefore show.
            const float a = static_cast<float>((i * 37) % 100) / 100.0f;
            varied[static_cast<std::size_t>(i)] = {-a, a * 0.9f, a * 0.3f};
        }
        auto grown = render_waveform_background(10'000'000, kSlider);
        for (int from = 0, to = 0; from < total; from = to) {
            // Steps vary from 1 to 97 columns: from goes 0, 1, 3, 7, 15, 31, 63, 127, 158 and so
            // on. The added 1 guarantees progress, and the minimum stops the last step at total.
            to = std::min(total, from + 1 + from % 97);
            // The span always begins at column 0 and ends at to; from tells which columns are new.
            draw_waveform_columns(grown, std::span<const PeakColumn>(varied.data(), to), from,
                                  total, kSlider);
        }
        const auto whole = render_waveform(varied, total, 10'000'000, kSlider);
        EXPECT_EQ(grown.channel, whole.channel) << total << " columns";
        EXPECT_EQ(grown.active, whole.active) << total << " columns";
    }
}

TEST_F(WaveformRenderer, TheSelectedLookHasTheSameWaveformInOtherColours) {
    std::vector<PeakColumn> cols(static_cast<std::size_t>(kSlider.columns));
    for (int i = 0; i < kSlider.columns; ++i) {
        // A ramp from 0 to 0.98 that repeats every 50 columns, so the comparison covers many bar
        // heights.
        const float a = static_cast<float>(i % 50) / 50.0f;
        cols[static_cast<std::size_t>(i)] = {-a, a * 0.8f, a * 0.4f};
    }
    const auto empty = render_waveform({}, kSlider.columns, 60'000'000, kSlider);
    const auto img = render_waveform(cols, kSlider.columns, 60'000'000, kSlider);
    int differing = 0;
    for (int x = 0; x < kSlider.width; ++x) {
        for (int y = 0; y < kSlider.height - kSlider.ruler_height; ++y) {
            const bool wave_n = img.channel.pixel(x, y) != empty.channel.pixel(x, y);
            const bool wave_a = img.active.pixel(x, y) != empty.active.pixel(x, y);
            // Each look is compared with its own empty picture, so only the wave's shape counts
            // here and not its colours.
            ASSERT_EQ(wave_n, wave_a)
                << "the two looks draw different waveforms at " << x << "," << y;
            differing += img.channel.pixel(x, y) != img.active.pixel(x, y);
        }
    }
    // More than nine tenths of the pixels above the ruler must differ between the looks, so the
    // ground has to change as well as the bars.
    EXPECT_GT(differing, kSlider.width * (kSlider.height - kSlider.ruler_height) * 9 / 10)
        << "the selected look must stand out everywhere";
}

struct RulerCase {
    double duration_s;
    const char* first_label;  // label of the tick after 0
};

TEST_F(WaveformRenderer, RulerSpacingSuitsTheFileLength) {
    // For 75 s the first label 0:10 means a major step of 10 s: 7.5 labels, 10 / 75 * 655 = 87
    // pixels apart. From 3599 s to 4000 s the step stays at ten minutes, but the label gains an
    // hour part.
    const RulerCase cases[] = {{3.0, "0:00.5"},     {10.0, "0:02"},      {75.0, "0:10"},
                               {180.0, "0:30"},     {1200.0, "5:00"},    {3599.0, "10:00"},
                               {4000.0, "0:10:00"}, {36000.0, "2:00:00"}};
    for (const auto& c : cases) {
        const RulerScale s = ruler_scale(c.duration_s, kSlider.columns);
        const double labels = c.duration_s / s.major_s;
        EXPECT_GE(labels, 3.0) << c.duration_s << " s: major " << s.major_s;
        EXPECT_LE(labels, 10.0) << c.duration_s << " s: major " << s.major_s;
        // Minimum distances in pixels: 70 between labelled ticks and, in the next check, 8 between
        // minor ones.
        EXPECT_GE(s.major_s / c.duration_s * kSlider.columns, 70.0) << c.duration_s;
        EXPECT_GE(s.minor_s / c.duration_s * kSlider.columns, 8.0) << c.duration_s;
        EXPECT_EQ(ruler_label(s.major_s, c.duration_s, s.major_s).toStdString(), c.first_label)
            << c.duration_s;
    }
    // The ruler strip carries ticks and labels in the picture.
    const auto img = render_waveform({}, kSlider.columns, 180'000'000, kSlider);
    // The ruler's background colour is taken near the bottom right corner, which must itself be
    // free of ticks and labels.
    const QRgb bg = img.channel.pixel(kSlider.width - 2, kSlider.height - 2);
    int marks = 0;
    for (int x = 0; x < kSlider.width; ++x)
        for (int y = kSlider.height - kSlider.ruler_height + 1; y < kSlider.height; ++y)
            marks += img.channel.pixel(x, y) != bg;
    EXPECT_GT(marks, 100);
}

// The stretches sent to the merge list become pixel bands of the view they
// show in: cut to the view, one column at least, left out when outside it.
TEST_F(WaveformRenderer, MarkedStretchesMapOntoTheViewsColumns) {
    using Stretches = std::vector<std::pair<std::int64_t, std::int64_t>>;
    // An edge at t maps to 10 + (t - start) / (end - start) * 1000, with right_x exclusive: 2500
    // ms in a view of 10000 ms gives 260. A stretch of 1 ms would be a tenth of a pixel and is
    // widened to 510..511. One that starts exactly at the view's end counts as outside.
    const struct Case {
        const char* name;
        Stretches stretches;
        std::int64_t view_start_ms, view_end_ms;
        std::vector<BandSpan> bands;  // left 10, travel 1000
    } cases[] = {
        {"whole view", {{1000, 2500}, {8000, 10000}}, 0, 10000, {{110, 260}, {810, 1010}}},
        {"zoomed: cut at both edges", {{1000, 6000}}, 2000, 4000, {{10, 1010}}},
        {"zoomed: outside the view", {{0, 1999}, {4000, 5000}}, 2000, 4000, {}},
        {"narrower than a pixel", {{5000, 5001}}, 0, 10000, {{510, 511}}},
        {"empty or reversed stretches", {{3000, 3000}, {4000, 3000}}, 0, 10000, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<BandSpan> got =
            band_spans(c.stretches, c.view_start_ms, c.view_end_ms, 10, 1000);
        // Must stop the test on a mismatch, since the loop below indexes both lists by the same i.
        ASSERT_EQ(got.size(), c.bands.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].left_x, c.bands[i].left_x) << "band " << i;
            EXPECT_EQ(got[i].right_x, c.bands[i].right_x) << "band " << i;
        }
    }
    EXPECT_TRUE(band_spans(Stretches{{0, 100}}, 500, 500, 0, 100).empty()) << "empty view";
}

// A band tints exactly its columns from the top down to the ruler, with a
// solid bar along its top; the columns beside it keep their colour.
TEST_F(WaveformRenderer, MarkedBandsTintOnlyTheirColumns) {
    QImage image(200, 100, QImage::Format_ARGB32);
    image.fill(QColor(0xF0, 0xF4, 0xF8));
    // QImage shares its pixels until one copy is written to, so painting on image leaves this one
    // as it was.
    const QImage before = image;
    {
        // The inner block ends the painter before the pixels are read.
        QPainter p(&image);
        // The second band is a single column, x = 120, because the right edge is exclusive.
        const std::vector<BandSpan> bands = {{20, 50}, {120, 121}};
        draw_marked_bands(p, bands, 0, 80, 3);
    }
    for (int x = 0; x < 200; ++x) {
        const bool inside = (x >= 20 && x < 50) || x == 120;
        // The rows sit on both sides of each boundary: 2 and 3 around the end of the bar, 79 and
        // 80 around the bottom of the band.
        for (int y : {0, 2, 3, 40, 79, 80, 99}) {
            const QColor got = image.pixelColor(x, y);
            if (!inside || y >= 80) {
                ASSERT_EQ(got, before.pixelColor(x, y)) << x << "," << y;
            } else if (y < 3) {
                // An exact match, so the bar must be opaque and show nothing of the background.
                ASSERT_EQ(got, marked_band_bar()) << x << "," << y;
            } else {
                // The tint over the background: greener than it was, not opaque.
                ASSERT_NE(got, before.pixelColor(x, y)) << x << "," << y;
                ASSERT_LT(got.red(), before.pixelColor(x, y).red()) << x << "," << y;
                ASSERT_NE(got, marked_band_bar()) << x << "," << y;
            }
        }
    }
}

}  // namespace
}  // namespace tonvale

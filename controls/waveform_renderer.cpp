/*
 * Turns reduced audio peaks into two pictures of equal layout, one per look, and draws the time
 * ruler and marked bands that go with them. A background call creates the images with gradient and
 * ruler; column calls then paint onto those images, in one go or piece by piece as a build
 * advances. WaveformGeometry ties the steps together, so the same one has to be passed to each.
 * Ruler and background are laid out in logical pixels, while the columns are placed in device
 * pixels.
 */
#include "controls/waveform_renderer.h"

#include <algorithm>
#include <cmath>

#include <QFont>
#include <QLinearGradient>
#include <QPainter>

namespace tonvale {
namespace {

// One look's colours.
struct Palette {
    QColor top, bottom;  // wave area background gradient
    QColor peak;         // min..max bar
    QColor body;         // ±RMS bar, drawn over the peak bar
    QColor ruler_bg, ruler_line, ruler_text;
};

const Palette kNormal{QColor(0xFB, 0xFD, 0xFF), QColor(0xE4, 0xEE, 0xF9), QColor(0x7F, 0xA8, 0xDA),
                      QColor(0x2D, 0x5C, 0x9A), QColor(0xD4, 0xE2, 0xF2), QColor(0x8A, 0xA4, 0xC2),
                      QColor(0x2E, 0x41, 0x57)};
const Palette kActive{QColor(0xFF, 0xF6, 0xE4), QColor(0xFF, 0xE3, 0xB3), QColor(0xF2, 0xA2, 0x45),
                      QColor(0xB8, 0x5A, 0x0C), QColor(0xF6, 0xD2, 0x98), QColor(0xC2, 0x8C, 0x48),
                      QColor(0x5A, 0x34, 0x10)};
// The same looks for the skin's dark scheme: dark grounds, lighter bars.
const Palette kNormalDark{QColor(0x22, 0x30, 0x3E), QColor(0x18, 0x22, 0x2D),
                          QColor(0x4C, 0x7B, 0xB3), QColor(0x9C, 0xC4, 0xF0),
                          QColor(0x20, 0x2C, 0x39), QColor(0x5A, 0x73, 0x94),
                          QColor(0xC8, 0xD6, 0xE6)};
const Palette kActiveDark{QColor(0x44, 0x31, 0x18), QColor(0x33, 0x24, 0x10),
                          QColor(0xB0, 0x70, 0x2A), QColor(0xF4, 0xB8, 0x6A),
                          QColor(0x3C, 0x2C, 0x18), QColor(0x9A, 0x74, 0x48),
                          QColor(0xF0, 0xD8, 0xB0)};

const Palette& normal_look(const WaveformGeometry& g) { return g.dark ? kNormalDark : kNormal; }
const Palette& active_look(const WaveformGeometry& g) { return g.dark ? kActiveDark : kActive; }

// y of amplitude `a` (full scale 1.0) in a wave area of height `h`.
int amp_y(double a, int h) {
    // Leaves a margin of about two pixels at full scale: for h = 100, amplitude 1 lands on y = 2,
    // 0 on 50 and -1 on 98. Louder values are clamped to those rows.
    const double half = (h - 4) / 2.0;
    return static_cast<int>(std::lround(h / 2.0 - std::clamp(a, -1.0, 1.0) * half));
}

// Draws the time ruler of the stretch [start_us, end_us) along the bottom strip.
void draw_ruler(QPainter& p, std::int64_t start_us, std::int64_t end_us, const WaveformGeometry& g,
                const Palette& pal) {
    if (g.ruler_height <= 0) return;
    const int wave_h = std::max(1, g.height - g.ruler_height);
    const int cols = std::max(1, g.columns);
    p.fillRect(0, wave_h, g.width, g.ruler_height, pal.ruler_bg);
    p.setPen(pal.ruler_line);
    p.drawLine(0, wave_h, g.width - 1, wave_h);
    const double start_s = start_us / 1e6, length_s = (end_us - start_us) / 1e6;
    // An empty stretch keeps the strip and its line but gets no ticks; going on would divide by
    // zero.
    if (length_s <= 0) return;
    const RulerScale scale = ruler_scale(length_s, cols);
    const double px_per_s = cols / length_s;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(std::clamp(g.ruler_height - 9, 7, 11));
    p.setFont(font);
    // Ticks are numbered from time 0 of the file, not from the start of the stretch, so they stay
    // on round times in a scrolled view: start 12 s with 5 s ticks begins at k = 3, or 15 s. The
    // 1e-9 keeps a tick lying exactly on an edge from being lost to rounding.
    const auto first = static_cast<std::int64_t>(std::ceil(start_s / scale.minor_s - 1e-9));
    const auto last = static_cast<std::int64_t>(std::floor(end_us / 1e6 / scale.minor_s + 1e-9));
    // Rounded because the quotient of two doubles may miss the whole number slightly; major 10 s
    // over minor 2 s makes every fifth k a labelled tick.
    const int per_major = std::max(1, static_cast<int>(std::lround(scale.major_s / scale.minor_s)));
    for (std::int64_t k = first; k <= last; ++k) {
        const double t = k * scale.minor_s;
        const int x = g.first_x + static_cast<int>(std::lround((t - start_s) * px_per_s));
        // x never decreases with k, so the remaining ticks would lie outside as well.
        if (x >= g.width) break;
        const bool major = k % per_major == 0;
        p.setPen(pal.ruler_line);
        p.drawLine(x, wave_h + 1, x, wave_h + (major ? 6 : 3));
        if (major) {
            p.setPen(pal.ruler_text);
            const QString text = ruler_label(t, end_us / 1e6, scale.major_s);
            const int w = p.fontMetrics().horizontalAdvance(text);
            // A label that would be cut off at the right edge is left out, while its tick stays.
            if (x + 3 + w < g.width) p.drawText(x + 3, wave_h + g.ruler_height - 4, text);
        }
    }
}

QImage background(std::int64_t start_us, std::int64_t end_us, const WaveformGeometry& g,
                  const Palette& pal) {
    // Ratios below 1 are raised to 1, as in device_columns, so the image size and the column count
    // follow the same scale.
    const double r = std::max(1.0, g.ratio);
    QImage img(static_cast<int>(std::lround(std::max(1, g.width) * r)),
               static_cast<int>(std::lround(std::max(1, g.height) * r)), QImage::Format_ARGB32);
    // Set before the painter opens, so everything below is given in logical pixels and scaled up
    // to the image.
    img.setDevicePixelRatio(r);
    const int wave_h = std::max(1, g.height - g.ruler_height);
    QPainter p(&img);

    QLinearGradient grad(0, 0, 0, wave_h);
    grad.setColorAt(0, pal.top);
    grad.setColorAt(1, pal.bottom);
    // A new QImage has undefined contents, so the wave area is painted in full before any column
    // goes on it.
    p.fillRect(0, 0, std::max(1, g.width), wave_h, grad);
    draw_ruler(p, start_us, end_us, g, pal);
    return img;
}

// Draws picture columns whose build column lies in [from, done.size()).
void draw_columns(QImage& img, std::span<const PeakColumn> done, int from, int total_columns,
                  const WaveformGeometry& g, const Palette& pal) {
    // Columns are drawn in device pixels: one per device pixel column.
    const double r = img.devicePixelRatio();
    // The wave height and first x are scaled by hand, because the painter below works without a
    // ratio.
    const int wave_h = static_cast<int>(std::lround(std::max(1, g.height - g.ruler_height) * r));
    const int cols = device_columns(g);
    const int first_x = static_cast<int>(std::lround(g.first_x * r));
    const int total = std::max(1, total_columns);
    const int n_done = static_cast<int>(done.size());
    if (from >= n_done) return;
    // Makes one painter unit one device pixel; it has to be set before QPainter starts on the
    // image.
    img.setDevicePixelRatio(1.0);
    QPainter p(&img);
    // Each picture column x shows the build column under it, so a build of
    // another width still fills the same span.
    const int first_i =
        static_cast<int>((static_cast<std::int64_t>(std::max(0, from)) * cols + total - 1) / total);
    // first_i is from × cols / total rounded up, the first picture column that shows build column
    // `from` or a later one. With from 3, total 10 and cols 25 it is 8: 8 × 10 / 25 = 3, while 7
    // still gives 2. A continued drawing therefore starts just where the previous one stopped.
    for (int i = first_i; i < cols; ++i) {
        // The 64-bit product avoids overflow when both column counts are large.
        const int c = static_cast<int>(static_cast<std::int64_t>(i) * total / cols);
        // The build has not reached this point yet; the background stays visible from here to the
        // right.
        if (c >= n_done) break;
        const PeakColumn& col = done[static_cast<std::size_t>(c)];
        const int x = first_x + i;
        const int y_top = amp_y(col.max, wave_h);
        const int y_bot = amp_y(col.min, wave_h);
        // Both rows belong to the bar, hence the + 1; silence, with min and max both 0, still
        // draws a line one pixel high.
        p.fillRect(x, y_top, 1, std::max(1, y_bot - y_top + 1), pal.peak);
        const double rms =
            std::min<double>(col.rms, std::max(std::fabs(col.max), std::fabs(col.min)));
        // The RMS was capped at the larger extreme: min -0.2, max 0.5 and rms 0.6 draw a body of
        // ±0.5. At 0 only the peak line remains.
        if (rms > 0) {
            const int r_top = amp_y(rms, wave_h);
            const int r_bot = amp_y(-rms, wave_h);
            p.fillRect(x, r_top, 1, std::max(1, r_bot - r_top + 1), pal.body);
        }
    }
    // Painting ends before the ratio is put back; the image leaves with the ratio it came with,
    // ready for logical coordinates and the next call.
    p.end();
    img.setDevicePixelRatio(r);
}

}  // namespace

// With width 300, margins of 10 and a thumb of 20, column 0 lies at x = 20 and 260 columns follow.
// ratio and dark keep their defaults, so a caller that needs others sets them afterwards.
WaveformGeometry WaveformGeometry::for_slider(int width, int height, int margin_left,
                                              int margin_right, int thumb_width) {
    WaveformGeometry g;
    g.width = width;
    g.height = height;
    g.first_x = margin_left + thumb_width / 2;
    g.columns = std::max(1, width - margin_left - margin_right - thumb_width);
    // Pictures lower than 80 pixels give the whole height to the wave.
    g.ruler_height = height >= 80 ? 20 : 0;
    return g;
}

int device_columns(const WaveformGeometry& geometry) {
    // 655 columns at ratio 1.5 make 982.5, rounded to 983. The result is at least 1, so
    // draw_columns can divide by it.
    return std::max(1, static_cast<int>(std::lround(std::max(1, geometry.columns) *
                                                    std::max(1.0, geometry.ratio))));
}

RulerScale ruler_scale(double duration_s, int pixels) {
    // Major steps, each with the number of parts its minor ticks split it in.
    struct Step {
        double major_s;
        int parts;
    };
    // Must stay in ascending order, because the first step wide enough is taken. The parts put
    // minor ticks on round times: 15 s in 3 parts gives 5 s, an hour in 4 gives 15 minutes.
    static const Step kSteps[] = {
        {0.1, 2},  {0.2, 2},  {0.5, 5},  {1, 5},     {2, 4},     {5, 5},     {10, 5},
        {15, 3},   {30, 3},   {60, 4},   {120, 4},   {300, 5},   {600, 5},   {900, 3},
        {1800, 3}, {3600, 4}, {7200, 4}, {10800, 3}, {21600, 6}, {43200, 4}, {86400, 4}};
    constexpr double kMinLabelGap_px = 70.0;
    constexpr double kMinTickGap_px = 8.0;
    // A duration of zero or less counts as one pixel per second, which avoids the division.
    const double px_per_s = duration_s > 0 ? std::max(1, pixels) / duration_s : 1.0;
    // Starts from the largest step in case none is wide enough; the loop below then doubles it
    // until the labels fit. For 600 s over 655 pixels (about 1.09 px/s) 60 s spans only 65 pixels,
    // so 120 s is chosen, with minor ticks every 30 s.
    Step step = kSteps[std::size(kSteps) - 1];
    for (const Step& s : kSteps)
        if (s.major_s * px_per_s >= kMinLabelGap_px) {
            step = s;
            break;
        }
    while (step.major_s * px_per_s < kMinLabelGap_px) step.major_s *= 2;  // beyond the table: days
    double minor = step.major_s / step.parts;
    if (minor * px_per_s < kMinTickGap_px) minor = step.major_s / 2;
    if (minor * px_per_s < kMinTickGap_px) minor = step.major_s;
    return {step.major_s, minor};
}

QString ruler_label(double t_s, double duration_s, double major_s) {
    const bool tenths = major_s < 1.0;
    // Rounding to whole tenths first keeps a tick computed as 2.9999999 from reading 0:02; the
    // rest is integer arithmetic.
    const std::int64_t tenth_units = static_cast<std::int64_t>(std::llround(t_s * 10));
    const std::int64_t whole = tenth_units / 10;
    const int h = static_cast<int>(whole / 3600), m = static_cast<int>(whole / 60 % 60),
              s = static_cast<int>(whole % 60);
    // The form depends on duration_s, not on the tick, so labels on one ruler look alike: 5 s
    // reads 0:00:05 when the duration is an hour or more, otherwise 0:05. draw_ruler passes the
    // end of its stretch as the duration.
    QString text = duration_s >= 3600
                       ? QString::asprintf("%d:%02d:%02d", h, m, s)
                       : QString::asprintf("%d:%02d", static_cast<int>(whole / 60), s);
    if (tenths) text += QString::asprintf(".%d", static_cast<int>(tenth_units % 10));
    return text;
}

WaveformImages render_waveform_background(std::int64_t duration_us,
                                          const WaveformGeometry& geometry) {
    return render_waveform_background(0, duration_us, geometry);
}

WaveformImages render_waveform_background(std::int64_t start_us, std::int64_t end_us,
                                          const WaveformGeometry& geometry) {
    return {background(start_us, end_us, geometry, normal_look(geometry)),
            background(start_us, end_us, geometry, active_look(geometry))};
}

void draw_waveform_ruler(QPainter& painter, std::int64_t start_us, std::int64_t end_us,
                         const WaveformGeometry& geometry, bool active) {
    // draw_ruler changes the pen and the font, so the caller's painter state is saved around it.
    painter.save();
    draw_ruler(painter, start_us, end_us, geometry,
               active ? active_look(geometry) : normal_look(geometry));
    painter.restore();
}

void draw_waveform_columns(WaveformImages& images, std::span<const PeakColumn> done, int from,
                           int total_columns, const WaveformGeometry& geometry) {
    // Both pictures get the same columns and the same `from`, which keeps them alike in everything
    // but colour.
    draw_columns(images.channel, done, from, total_columns, geometry, normal_look(geometry));
    draw_columns(images.active, done, from, total_columns, geometry, active_look(geometry));
}

WaveformImages render_waveform(std::span<const PeakColumn> done, int total_columns,
                               std::int64_t duration_us, const WaveformGeometry& geometry) {
    WaveformImages images = render_waveform_background(duration_us, geometry);
    draw_waveform_columns(images, done, 0, total_columns, geometry);
    return images;
}

// Results keep the order of the input, and overlapping stretches are not merged. With a view of
// 1000 to 2000 ms, left 10 and travel 100, the stretch 1500 to 3000 becomes columns 60 to 110: its
// end is clamped to the view.
std::vector<BandSpan> band_spans(
    std::span<const std::pair<std::int64_t, std::int64_t>> stretches_ms, std::int64_t view_start_ms,
    std::int64_t view_end_ms, int left, int travel) {
    std::vector<BandSpan> bands;
    const std::int64_t length = view_end_ms - view_start_ms;
    // An empty view or no travel gives no bands and keeps x_of from dividing by zero.
    if (length <= 0 || travel <= 0) return bands;
    const auto x_of = [&](std::int64_t ms) {
        const double dx = static_cast<double>(ms - view_start_ms) / length * travel;
        return left + static_cast<int>(std::lround(std::clamp(dx, 0.0, double(travel))));
    };
    for (const auto& [start, end] : stretches_ms) {
        // Ends are exclusive, so a stretch that merely touches the edge of the view is dropped,
        // like an empty or reversed one.
        if (end <= start || end <= view_start_ms || start >= view_end_ms) continue;
        BandSpan band{x_of(start), x_of(end)};
        // Both ends may round to the same x. At the far right this extra column can reach one
        // pixel past left + travel.
        if (band.right_x <= band.left_x) band.right_x = band.left_x + 1;
        bands.push_back(band);
    }
    return bands;
}

// The fourth value is the alpha, 72 of 255, so the waveform shows through when the band is painted
// over it.
QColor marked_band_tint() { return QColor(0x2E, 0x9E, 0x4F, 0x48); }

QColor marked_band_bar() { return QColor(0x1F, 0x7A, 0x3A); }

void draw_marked_bands(QPainter& painter, std::span<const BandSpan> bands, int top, int bottom,
                       int bar_height) {
    if (bottom <= top) return;
    painter.save();
    painter.setPen(Qt::NoPen);
    for (const BandSpan& b : bands) {
        const int width = b.right_x - b.left_x;
        // Spans from band_spans are at least one pixel wide; this skips empty or reversed ones
        // built elsewhere.
        if (width <= 0) continue;
        painter.fillRect(QRect(b.left_x, top, width, bottom - top), marked_band_tint());
        // Drawn after the tint so the solid colour lies on top, and cut to the band's height when
        // that is less than bar_height.
        painter.fillRect(QRect(b.left_x, top, width, std::min(bar_height, bottom - top)),
                         marked_band_bar());
    }
    painter.restore();
}

}  // namespace tonvale

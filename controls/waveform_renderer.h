#pragma once
// Draws waveform peaks into the two channel pictures of the position slider:
// the normal look and the look of the selected stretch. Pure functions of
// their arguments; any thread may call them (QImage needs no display).

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include <QImage>
#include <QPainter>
#include <QString>

namespace tonvale {

// One column of the picture's data: the extremes and the RMS of the sound in
// its stretch of time, full scale = 1.0. Whoever reduces the audio fills
// these; the renderer only draws them.
struct PeakColumn {
    float min = 0.0f;
    float max = 0.0f;
    float rms = 0.0f;
};

// Where the waveform lies in the channel picture. Column 0 sits under the
// thumb's centre at the start of the range and the last column under its
// centre at the end, so the thumb always stands over the sound it plays.
struct WaveformGeometry {
    int width = 660;  // channel picture, pixels
    int height = 236;
    int first_x = 1;        // x of column 0
    int columns = 655;      // columns across the thumb's travel
    int ruler_height = 20;  // time ruler strip at the bottom
    // Device pixels per pixel: the pictures hold width × ratio by height ×
    // ratio device pixels (their devicePixelRatio), one waveform column per
    // device pixel column, so they show sharp on a high-density screen.
    double ratio = 1.0;
    // The skin's dark scheme: dark grounds with lighter bars (same layout).
    bool dark = false;

    // The slider's thumb travel: its centre runs from margin_left +
    // thumb_width ÷ 2 over width − margin_left − margin_right − thumb_width pixels.
    static WaveformGeometry for_slider(int width, int height, int margin_left, int margin_right,
                                       int thumb_width);
};

struct WaveformImages {
    QImage channel;  // normal look
    QImage active;   // selected-stretch look: the same waveform, highlighted
};

// The number of build columns that fill the picture's device pixel columns.
int device_columns(const WaveformGeometry& geometry);

// `done` holds the finished columns of a build of `total_columns` columns
// (fewer while it runs: the rest is drawn empty, so the picture fills from
// the left). `duration_us` labels the time ruler; 0 draws no labels.
WaveformImages render_waveform(std::span<const PeakColumn> done, int total_columns,
                               std::int64_t duration_us, const WaveformGeometry& geometry = {});

// The same in two steps, for a picture that grows while a build runs: the
// empty pictures (background and ruler), then the columns from build column
// `from` up to the end of `done` drawn onto them. Drawing every column at
// once or in any number of steps gives the same pictures.
WaveformImages render_waveform_background(std::int64_t duration_us,
                                          const WaveformGeometry& geometry = {});
// The empty pictures of the stretch [start_us, end_us) of a file: the ruler
// is labelled with the file's times from start_us on.
WaveformImages render_waveform_background(std::int64_t start_us, std::int64_t end_us,
                                          const WaveformGeometry& geometry);
// Draws the time ruler of [start_us, end_us) in the normal or selected look
// onto `painter` (the strip along the bottom of `geometry`).
void draw_waveform_ruler(QPainter& painter, std::int64_t start_us, std::int64_t end_us,
                         const WaveformGeometry& geometry, bool active);
void draw_waveform_columns(WaveformImages& images, std::span<const PeakColumn> done, int from,
                           int total_columns, const WaveformGeometry& geometry = {});

// Stretches marked on the waveform (those sent to the merge list): each
// stretch [start_ms, end_ms) as the pixel columns [left_x, right_x) it
// covers in a view of [view_start_ms, view_end_ms) drawn over `travel`
// pixels from x = `left`, cut to the view; stretches outside it are left
// out, and a stretch narrower than a pixel still gets one column.
struct BandSpan {
    int left_x = 0;
    int right_x = 0;
    friend bool operator==(const BandSpan&, const BandSpan&) = default;
};
std::vector<BandSpan> band_spans(
    std::span<const std::pair<std::int64_t, std::int64_t>> stretches_ms, std::int64_t view_start_ms,
    std::int64_t view_end_ms, int left, int travel);
// Draws each band from y = `top` down to `bottom` (exclusive): a light
// green tint over the waveform and a solid bar of `bar_height` along its top.
void draw_marked_bands(QPainter& painter, std::span<const BandSpan> bands, int top, int bottom,
                       int bar_height = 3);
// The bands' inks (for tests and the legend of the help page).
QColor marked_band_tint();
QColor marked_band_bar();

// Time ruler spacing that suits a file of `duration_s` seconds spread over
// `pixels` pixels: labelled ticks every `major_s` seconds, at least about 70
// pixels apart, and unlabelled ticks every `minor_s`.
struct RulerScale {
    double major_s = 0.0;
    double minor_s = 0.0;
};
RulerScale ruler_scale(double duration_s, int pixels);

// The label of a tick at `t_s`: "m:ss" below an hour, "h:mm:ss" for longer
// files, with tenths when the ticks are closer than a second.
QString ruler_label(double t_s, double duration_s, double major_s);

}  // namespace tonvale

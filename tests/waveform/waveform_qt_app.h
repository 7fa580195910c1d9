#pragma once
// The Qt side of the waveform tests: the one QApplication (qt_app()) and
// comparisons of rendered pictures.

#include <QImage>

#include "controls/waveform_renderer.h"
#include "tests/support/qt_app.h"

namespace tonvale::test {

// Pixels of picture column x, above the ruler, that differ from the same
// pixels of `empty` (the picture drawn with nothing decoded).
inline int wave_pixels(const QImage& img, const QImage& empty, int x, const WaveformGeometry& g) {
    int n = 0;
    for (int y = 0; y < g.height - g.ruler_height; ++y) n += img.pixel(x, y) != empty.pixel(x, y);
    return n;
}

}  // namespace tonvale::test

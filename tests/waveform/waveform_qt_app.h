#pragma once
// The one QApplication of a waveform test program, made on first use (the
// platform comes from QT_QPA_PLATFORM, offscreen unless the caller says).

#include <QApplication>

namespace tonvale::test {

inline QApplication& waveform_qt_app() {
    static int argc = 1;
    static char name[] = "waveform_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return existing;
        return new QApplication(argc, argv);
    }();
    return *app;
}

}  // namespace tonvale::test

#include <QImage>

#include "controls/waveform_renderer.h"

namespace tonvale::test {

// Pixels of picture column x, above the ruler, that differ from the same
// pixels of `empty` (the picture drawn with nothing decoded).
inline int wave_pixels(const QImage& img, const QImage& empty, int x, const WaveformGeometry& g) {
    int n = 0;
    for (int y = 0; y < g.height - g.ruler_height; ++y) n += img.pixel(x, y) != empty.pixel(x, y);
    return n;
}

}  // namespace tonvale::test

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

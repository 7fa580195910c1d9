#pragma once
// One QApplication per test program, made on first use (the platform comes
// from QT_QPA_PLATFORM, offscreen under ctest).

#include <QApplication>
#include <QCoreApplication>

namespace tonvale::test {

inline QApplication& qt_app() {
    static int argc = 1;
    static char name[] = "tonvale-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance()))
            return existing;
        return new QApplication(argc, argv);
    }();
    return *app;
}

// Delivers every posted event (NotifyEvent included) now.
inline void drain_events() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

}  // namespace tonvale::test

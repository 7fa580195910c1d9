#pragma once
// The Qt side of the test programs: one QApplication per program, made on
// first use (the platform comes from QT_QPA_PLATFORM, offscreen under ctest),
// and ways to let its event loop run. Header only: a program that includes it
// links Qt6::Widgets. All of it is for the thread that made the application.

#include <functional>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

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

// Delivers every posted event now.
inline void drain_events() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// Runs the event loop until `done` holds or `limit_ms` has passed; returns
// whether it holds. For waits on other threads (playback), not for speed.
inline bool wait_until(const std::function<bool()>& done, int limit_ms = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limit_ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// Runs the event loop for `ms` milliseconds, so that timers due by then fire
// and the window settles (for pictures of it).
inline void run_events_for(int ms) {
    wait_until([] { return false; }, ms);
}

}  // namespace tonvale::test

/*
 * Maps the caller's ids to those of QObject::startTimer() and turns each timer event back into the
 * caller's id by searching the hash values.
 */
#include "platform/logical_timer.h"

#include <QTimerEvent>

namespace tonvale::platform {

LogicalTimers::LogicalTimers(Callback callback, QObject* parent)
    : QObject(parent), callback_(std::move(callback)) {}

LogicalTimers::~LogicalTimers() { kill_all(); }

void LogicalTimers::start(int logical_id, int period_ms) {
    kill(logical_id);
    // A negative period becomes 0, which fires whenever the event loop is idle; a returned 0 means
    // no timer started, and the id stays inactive.
    const int qt_id = startTimer(period_ms < 0 ? 0 : period_ms, Qt::PreciseTimer);
    if (qt_id != 0) qt_ids_.insert(logical_id, qt_id);
}

void LogicalTimers::kill(int logical_id) {
    const auto it = qt_ids_.find(logical_id);
    if (it == qt_ids_.end()) return;
    killTimer(it.value());
    qt_ids_.erase(it);
}

void LogicalTimers::kill_all() {
    for (int qt_id : std::as_const(qt_ids_)) killTimer(qt_id);
    qt_ids_.clear();
}

bool LogicalTimers::is_active(int logical_id) const { return qt_ids_.contains(logical_id); }

void LogicalTimers::timerEvent(QTimerEvent* event) {
    for (auto it = qt_ids_.cbegin(); it != qt_ids_.cend(); ++it) {
        if (it.value() == event->timerId()) {
            const int logical_id = it.key();
            // The callback may change qt_ids_ and invalidate the iterator, so the key is copied
            // first and the loop is left right afterwards.
            if (callback_) callback_(logical_id);  // may start or kill timers
            return;
        }
    }
}

}  // namespace tonvale::platform

/*
 * Registers one event type during static initialisation and posts heap-allocated events of it,
 * which Qt's event queue owns and deletes.
 */
#include "platform/notify.h"

#include <QCoreApplication>

namespace tonvale::platform {

const QEvent::Type NotifyEvent::kType = static_cast<QEvent::Type>(QEvent::registerEventType());

void post_notify(QObject* target, int message, int control_id, qint64 wparam, qint64 lparam) {
    if (!target) return;
    QCoreApplication::postEvent(target, new NotifyEvent(message, control_id, wparam, lparam));
}

}  // namespace tonvale::platform

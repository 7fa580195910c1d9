#pragma once
// Posted notifications from a control to its owner, the counterpart of a
// message with two parameters posted to a parent window. post_notify() queues
// the event (it is delivered by the event loop, never during the call); the
// receiver handles it in customEvent():
//
//   void MyWindow::customEvent(QEvent* e) {
//       if (e->type() == platform::NotifyEvent::kType) {
//           auto* n = static_cast<platform::NotifyEvent*>(e);
//           if (n->message() == 1074) ...
//       }
//   }
//
// Threads: post_notify may be called from any thread (QCoreApplication::postEvent);
// delivery is on the target's thread.

#include <QEvent>
#include <QObject>

namespace tonvale::platform {

class NotifyEvent : public QEvent {
public:
    static const QEvent::Type kType;

    NotifyEvent(int message, int control_id, qint64 wparam, qint64 lparam)
        : QEvent(kType), message_(message), control_id_(control_id), wparam_(wparam),
          lparam_(lparam) {}

    int message() const { return message_; }
    int control_id() const { return control_id_; }
    qint64 wparam() const { return wparam_; }
    qint64 lparam() const { return lparam_; }

private:
    int message_;
    int control_id_;
    qint64 wparam_;
    qint64 lparam_;
};

// Queues a NotifyEvent for `target`. Does nothing when target is null.
void post_notify(QObject* target, int message, int control_id, qint64 wparam = 0,
                 qint64 lparam = 0);

}  // namespace tonvale::platform

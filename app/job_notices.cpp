#include "app/job_notices.h"

#include <algorithm>

#include <QApplication>
#include <QTimer>

#include "app/app_settings.h"
#include "platform/desktop_session.h"

namespace tonvale {

void JobNotices::progress(int percent) {
    if (!clock_.isValid()) {
        clock_.start();
        shown_percent_ = -1;
    }
    percent = std::clamp(percent, 0, 100);
    if (percent == shown_percent_) return;
    shown_percent_ = percent;
    platform::show_task_progress(percent / 100.0);
}

void JobNotices::ended(const QString& outcome) {
    if (!clock_.isValid()) return;
    const qint64 took_ms = clock_.elapsed();
    clock_.invalidate();
    shown_percent_ = -1;
    platform::show_task_progress(-1);
    if (took_ms < notice_after_ms_) return;
    // Whether the user is with the program is asked a moment later: the
    // progress window has just closed, and the desktop gives the focus back
    // to the window only after that.
    QTimer::singleShot(kFocusSettle_ms, qApp, [outcome] {
        if (QApplication::activeWindow() == nullptr)
            platform::notify_desktop(app::text(texts::app_name), outcome);
    });
}

JobNotices& job_notices() {
    static JobNotices notices;
    return notices;
}

}  // namespace tonvale

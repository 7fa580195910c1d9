#pragma once
// A job's progress and end as the desktop shows them outside the window: the
// progress on the program's task bar or dock entry while a job runs, and a
// notification when a job that ran for a while ends while none of the
// program's windows is active (the user is elsewhere). Both through
// platform/desktop_session, so both are quietly absent without a session bus
// or a service that listens.
//
// The launches call progress() as they show their progress and ended() once
// they have shown their end; one job runs at a time.
// Threads: user-interface thread only.

#include <QElapsedTimer>
#include <QString>

namespace tonvale {

class JobNotices {
  public:
    // A job shorter than this ends without a notification (ms).
    static constexpr int kNoticeAfter_ms = 5000;
    // How long after a job's end the program's windows are looked at (ms).
    static constexpr int kFocusSettle_ms = 400;

    // A job runs at `percent` (0..100) of its whole; the first call of a job
    // starts its clock. The task bar follows.
    void progress(int percent);
    // The running job ended; `outcome` says what was written or why it
    // failed (the user's language). Hides the task bar's progress and, after
    // a job of at least notice_after_ms(), shows `outcome` as a notification
    // when kFocusSettle_ms later no window of the program is active.
    // Nothing when no job ran.
    void ended(const QString& outcome);

    bool running() const { return clock_.isValid(); }
    int notice_after_ms() const { return notice_after_ms_; }
    // How long a job must run for its end to be notified (ms).
    void set_notice_after_ms(int ms) { notice_after_ms_ = ms; }

  private:
    QElapsedTimer clock_;  // valid while a job runs
    int shown_percent_ = -1;
    int notice_after_ms_ = kNoticeAfter_ms;
};

// The program's one instance.
JobNotices& job_notices();

}  // namespace tonvale

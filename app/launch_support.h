#pragma once
// Small pieces the conversion launches share: language texts as QString,
// path conversions, shell targets and the worker's thread. UI thread only,
// except where said.

#include <cstdint>
#include <string>

#include <QString>

#include "i18n/texts.h"

namespace tonvale {

struct ConversionJob;

// A kept language text of the table (texts::cut_failed).
QString ui_text(const LanguageKey& key);

inline std::string utf8(const QString& s) { return s.toStdString(); }
inline QString from_utf8(const std::string& s) { return QString::fromStdString(s); }

// The extension of an output format list entry: the text after its last "*"
// up to its first ")" ("MP3-MPEG Layer-3 Audio(*.mp3)" gives ".mp3").
QString format_entry_extension(const QString& entry);

// Why an input failed: the input, an English text and the FFmpeg (or
// negative errno) code, -1 when there is none. From the worker, `what` is its
// whole sentence naming the step and the cause; from the window's own checks,
// a phrase that the code's text completes. `input` is -1 when nothing failed.
struct WorkerFailure {
    int input = -1;
    std::string what;
    int code = -1;
    bool whole_sentence = false;  // `what` names the cause already; `code` adds nothing
};

// The cause of a failed input as the window words it, from what the job
// record and the worker give: the failed step and the plain cause; the list's "Failed" text when
// the worker said nothing about `input`. The one place that words a failure for the window's
// messages.
QString failure_cause(int input, const WorkerFailure& failure);

// The conversion worker's thread. The worker publishes its last status
// before it has let go of the job (it still releases what it opened), so the
// launches wait for the thread itself before they refill the job.
class WorkerThread {
  public:
    WorkerThread() = default;
    ~WorkerThread();  // asks a running worker to stop and waits for it
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Waits for an earlier worker, then runs the worker on `job` (which must
    // outlive it) on a new thread.
    void start(ConversionJob& job);
    // True from start() until the worker's run has returned.
    bool active() const;
    // Waits until the worker's run has returned (at once when none runs).
    void wait();
    // What the last run reported when it gave up on an input; read it only
    // once the run has returned (wait() or !active()).
    WorkerFailure failure() const;

  private:
    struct Impl;
    Impl* impl_ = nullptr;
};

// A local folder, or an address the shell opens: a text without a scheme
// that is a relative path is taken relative to the program's folder.
QString shell_target(const QString& folder_or_url);

}  // namespace tonvale

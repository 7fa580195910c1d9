#pragma once
// Small pieces the conversion launches share: language texts as QString,
// path conversions, shell targets and the worker's thread. UI thread only,
// except where said.

#include <cstdint>
#include <functional>
#include <string>

#include <QString>

class QWidget;

#include "engine/job/conversion_result.h"
#include "engine/job/failure_cause.h"
#include "i18n/texts.h"

namespace tonvale {

struct ConversionJob;
struct FolderCheck;

// A kept language text of the table (texts::cut_failed).
QString ui_text(const LanguageKey& key);

inline std::string utf8(const QString& s) { return s.toStdString(); }
inline QString from_utf8(const std::string& s) { return QString::fromStdString(s); }

// Why an input failed: the input and the cause the worker recorded for it
// (step, code, detail), or, from the window's own checks, a phrase in the
// user's language that the cause's code completes. `input` is -1 when
// nothing failed.
struct WorkerFailure {
    int input = -1;
    FailureCause cause;
    QString phrase;  // the window's own check; empty for the worker's failures
};

// The cause of a failed input as the window words it, in the user's
// language: the failed step and the plain cause; the list's "Failed" text
// when nothing is known about `input`. The one place that words a failure
// for the window's messages.
QString failure_cause(int input, const WorkerFailure& failure);

// The conversion worker's thread. The worker publishes its last status
// before it has let go of the job (it still releases what it opened), so the
// launches wait for the thread itself before they refill the job, and learn
// of the run's end from `finished`, not from the job's statuses.
class WorkerThread {
  public:
    WorkerThread() = default;
    ~WorkerThread();  // asks a running worker to stop and waits for it
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Waits for an earlier worker, then runs the worker on `job` (which must
    // outlive it) on a new thread. `finished` (may be empty) is called on
    // that thread once the run has returned and active() reads false, with
    // what the run came to (read_result, taken before the job is let go); it
    // hands the value to the UI thread by a queued call (it must not touch a
    // widget or the job itself).
    void start(ConversionJob& job, std::function<void(ConversionResult)> finished = {});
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

// The launches' output folder, when nothing of its name exists: the default
// folder (the user's music folder) is made at once, a folder the user named
// only when they say so. False when the launch ends here: the user said no
// (nothing more is said), or the folder could not be made (said, with the
// cause). True otherwise, also when something of that name exists or the
// text is empty (the folder checks then refuse it).
bool make_missing_output_folder(QWidget* parent, const QString& folder);

// The message that refuses an output folder for a launch: missing or not a
// folder, not writable (naming the output's format by `extension`, "." included),
// too little room. Empty for a folder that passed.
QString folder_refusal_text(const FolderCheck& check, const std::string& extension);

// A question with Yes and No buttons in the user's language; true for Yes.
bool ask_yes_no(QWidget* parent, const QString& question);

// A local folder, or an address the shell opens: a text without a scheme
// that is a relative path is taken relative to the program's folder.
QString shell_target(const QString& folder_or_url);

}  // namespace tonvale

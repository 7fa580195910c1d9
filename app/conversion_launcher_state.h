#pragma once
// The conversion launcher's state and the constants its source files share:
// conversion_launcher.cpp (checks, the progress window, the run's end, stop),
// conversion_runs.cpp (the cut, re-encode and merge launches, the progress
// painted and their endings) and conversion_cut_out.cpp (the cut out).
// Private to them; UI thread only: the worker's end reaches it as a queued
// call on `results`, never from the worker's thread itself.

#include <memory>
#include <optional>
#include <vector>

#include <QFileInfo>
#include <QObject>
#include <QPushButton>

#include "app/conversion_launcher.h"
#include "app/launch_host.h"
#include "app/launch_support.h"
#include "app/merge_list.h"
#include "dialogs/merge_format_dialog.h"
#include "dialogs/output_format.h"
#include "dialogs/progress_dialog.h"
#include "dialogs/reencode_dialog.h"
#include "engine/input/probe.h"
#include "engine/job/conversion_job.h"
#include "engine/job/conversion_result.h"
#include "engine/job/failure_cause.h"
#include "engine/job/launch_checks.h"
#include "engine/join/stretch_join.h"
#include "engine/output/output_naming.h"
#include "engine/time/time_code.h"
#include "platform/services.h"

namespace tonvale {

enum class LaunchKind { cut, reencode_cut, merge, cut_out };

// Columns of the merge list that the launch reads and writes.
constexpr int kPathColumn = MergeList::kPath;
constexpr int kClipStartColumn = MergeList::kStart;
constexpr int kClipEndColumn = MergeList::kEnd;
constexpr int kStatusColumn = MergeList::kStatus;

inline EncodeParams params_of(const OutputFormat& format) {
    return EncodeParams{format.bit_rate, format.sample_rate, format.channels, format.format};
}

struct ConversionLauncher::State {
    explicit State(LaunchHost& h) : host(h) {}

    LaunchHost& host;
    std::unique_ptr<ProgressDialog> progress_window;

    // Ticked merge rows in list order (index = input of the job).
    std::vector<int> merge_row_table;
    // The status text of each of those rows before the launch: a merge that
    // ends without its output gives them back, ticked.
    std::vector<QString> merge_row_status;
    int finished_count = 0;
    QString output_folder;  // the folder the running job writes into

    bool running = false;    // a worker started; its end has not been handled yet
    bool merge_job = false;  // the running (or last) job is a merge of the list's rows
    // The running (or last) job writes the loaded file without the selection
    // (a join of the stretches left, or a cut of the one left).
    bool stretch_job = false;
    // The user stopped the job (the progress window's stop button or close
    // box), or the progress window closed while the job ran: its end is
    // judged as a stop's.
    bool stop_seen_by_window = false;
    // A failed copy cut (or re-encoding cut) asks for the encode settings;
    // its launch asks once the progress window's run has returned.
    bool retry_pending = false;
    // A join without re-encoding refused for its files offers the merge that
    // re-encodes: the format dialog, "same as the inputs" closed with this
    // reason as its tool tip.
    QString merge_retry_reason;
    bool quiet = false;  // the program is closing: no messages

    // The UI thread's receiver of the worker's end (a queued call); declared
    // before `worker`, so a worker still running is waited for first and a
    // call it posts at the last moment is dropped with this object.
    QObject results;
    WorkerThread worker;
    // What the last run came to, delivered with its end; the endings read
    // the outcome from it, not from the job.
    ConversionResult result;

    void message(const QString& text) {
        platform::services().message_box(host.host_widget(), text, ui_text(texts::app_name));
    }
    void tell(const LanguageKey& text) { message(ui_text(text)); }

    ProgressDialog& window();
    // `extension`: the output's, "." included, named in the refusal of a
    // folder that cannot be written. `needed_bytes`: what the job will write
    // (the engine's estimate, estimated_output_bytes).
    bool shared_checks(LaunchKind kind, std::uint64_t needed_bytes, const std::string& extension);
    // `merge`: the job runs in the worker's merge mode; `stretches`: it is a
    // cut out of the loaded file, not a merge of the list's rows.
    void shared_start(bool merge, bool reencode, bool stretches = false);
    // The worker's run has returned (delivered on the UI thread): the job's
    // ending, or a stop's.
    void worker_finished();
    void stopped_ended();
    void merge_ended(bool stop_seen);
    bool merge_inputs_readable(const std::vector<int>& ticked);
    void restore_merge_rows(int failed_input);
    QString input_name(int input) const;
    bool output_present() const;
    bool input_present(const QString& file);

    void cut();
    void reencode_cut_once();
    void reencode_cut();
    void merge();
    void merge_once();
    std::optional<std::vector<int>> ticked_merge_rows();
    void offer_reencoding_merge();
    // The progress window painted from the job's progress atomics (every
    // tick of the window's progress timer, and once more at the end).
    void paint_progress();
    // The ending of a cut or merge whose run has returned; false when the
    // run reached no end of its own (a stop).
    bool cut_or_merge_ended();
    void show_progress(int total, int current, int percent);
    void cut_finished();
    // conversion_cut_out.cpp
    void cut_out();
    void paint_cut_out_progress();
    bool cut_out_run_ended();
    void cut_out_ended(int failed_input);
    void cut_out_reencoding(const std::string& path, const StretchPlan& plan,
                            std::int64_t length_us);
    void input_failed(int current);
};

}  // namespace tonvale

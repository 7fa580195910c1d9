#pragma once
// The conversion launcher's state and the constants its two source files
// share: conversion_launcher.cpp (checks, the progress window, endings, stop)
// and conversion_runs.cpp (the cut, re-encode and merge launches and the
// monitor). Private to them; UI thread only.

#include <memory>
#include <optional>
#include <vector>

#include <QFileInfo>
#include <QPushButton>
#include <QTimer>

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

    bool running = false;    // a worker started; the monitor has not seen its end
    bool merge_job = false;  // the running (or last) job is a merge of the list's rows
    // The running (or last) job writes the loaded file without the selection
    // (a join of the stretches left, or a cut of the one left).
    bool stretch_job = false;
    bool modal_open = false;     // a launch waits in run_modal for the progress window
    bool retry_pending = false;  // a failed copy cut asks for launch_reencode_cut
    // A join without re-encoding refused for its files offers the merge that
    // re-encodes: the format dialog, "same as the inputs" closed with this
    // reason as its tool tip.
    QString merge_retry_reason;
    bool quiet = false;  // the program is closing: no messages

    // After a stop: polls until the worker has finished with its files.
    QTimer settle_timer;
    WorkerThread worker;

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
    void settle_after_stop();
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
    void monitor();
    void show_progress(int total, int current, int percent);
    void cut_finished();
    // conversion_cut_out.cpp
    void cut_out();
    void monitor_cut_out();
    void cut_out_ended(int failed_input);
    void cut_out_reencoding(const std::string& path, const StretchPlan& plan,
                            std::int64_t length_us);
    void input_failed(int current);
};

}  // namespace tonvale

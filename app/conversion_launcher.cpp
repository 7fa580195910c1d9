#include "app/conversion_launcher_state.h"

namespace tonvale {

ProgressDialog& ConversionLauncher::State::window() {
    if (!progress_window) {
        progress_window = std::make_unique<ProgressDialog>(host.host_widget());
        progress_window->set_owner(ProgressDialog::Owner{
            [this] {
                if (running) stop_seen_by_window = true;
                host.job().stop_requested.store(1);
            },
            [this] { host.stop_monitor_timer(); },
            [this](bool open) { host.set_open_folder_when_done(open); },
        });
    }
    return *progress_window;
}

bool ConversionLauncher::State::shared_checks(LaunchKind kind, std::uint64_t needed_bytes,
                                              const std::string& extension) {
    const QString folder = host.output_folder_text();
    if (folder == QStringLiteral("\\")) return false;
    if (!make_missing_output_folder(host.host_widget(), folder)) return false;
    const bool retry = kind == LaunchKind::reencode_cut;
    const FolderCheck check =
        check_output_folder(utf8(folder), needed_bytes,
                            retry ? FolderRequirement::AnyExisting : FolderRequirement::Directory);
    if (!check.ok()) {
        message(folder_refusal_text(check, extension));
        return false;
    }
    host.set_output_folder(folder);
    output_folder = folder;
    return true;
}

// The name the output finally took: another program may have taken the
// planned one meanwhile, and the worker then moved on to the next "(n)".
bool ConversionLauncher::State::output_present() const {
    const QFileInfo info(from_utf8(result.output_path));
    return info.isFile() && info.size() > 0;
}

// A loaded file that has gone since it was added would only fail in the
// worker, and then again in every MP3 retry.
bool ConversionLauncher::State::input_present(const QString& file) {
    if (QFileInfo(file).isFile()) return true;
    message(ui_text(texts::input_gone).arg(file));
    return false;
}

QString ConversionLauncher::State::input_name(int input) const {
    const ConversionJob& job = host.job();
    if (input < 0 || input >= static_cast<int>(job.input_paths.size())) return QString();
    return from_utf8(job.input_paths[static_cast<std::size_t>(input)]);
}

// Every row the merge touched gets back its tick and its status from before
// the launch; the input that failed (when one did) shows the failed text.
void ConversionLauncher::State::restore_merge_rows(int failed_input) {
    for (std::size_t i = 0; i < merge_row_table.size(); ++i) {
        const int row = merge_row_table[i];
        if (row >= host.merge_row_count()) continue;
        host.set_merge_row_checked(row, true);
        host.set_merge_row_text(
            row, kStatusColumn,
            static_cast<int>(i) == failed_input ? ui_text(texts::row_failed) : merge_row_status[i]);
    }
    finished_count = 0;
}

// The end of a merge, once the worker has returned: a finished output keeps
// its rows Done and unticked; anything else gives the rows back and says why.
void ConversionLauncher::State::merge_ended(bool stop_seen) {
    const ConversionJob& job = host.job();
    const int total = static_cast<int>(result.inputs.size());
    const WorkerFailure failure = worker.failure();
    int failed = result.failed_input();
    if (failed < 0 && result.all_done() && output_present()) {
        for (int row : merge_row_table) {
            host.set_merge_row_text(row, kStatusColumn, ui_text(texts::row_done));
            host.set_merge_row_checked(row, false);
        }
        tell(texts::merge_done);
        if (host.open_folder_when_done())
            platform::services().shell_open(shell_target(output_folder));
        return;
    }
    // A stop in the middle of an input ends that input's reading with an
    // error of its own: the user's stop is the cause, not the file.
    if (stop_seen) failed = -1;
    restore_merge_rows(failed);
    if (quiet) return;
    if (stop_seen) {
        tell(texts::merge_stopped);
        return;
    }
    // A merge whose inputs all went through but whose output is missing
    // failed on the output: the last input is the one being finished.
    const int culprit = failed >= 0 ? failed : total - 1;
    message(ui_text(texts::merge_failed_at_file)
                .arg(QFileInfo(input_name(culprit)).fileName(), failure_cause(culprit, failure)));
    const FailureCause* cause =
        failed >= 0 ? &result.inputs[static_cast<std::size_t>(failed)].cause : nullptr;
    if (!job.join_without_reencoding || !cause || cause->error != kErrorJoinMismatch) return;
    // The merge launch makes the offer once the progress window's run has
    // returned, so modal windows never nest.
    merge_retry_reason = QStringLiteral("%1 (%2)").arg(from_utf8(cause->detail),
                                                       QFileInfo(input_name(failed)).fileName());
}

// A ticked file that has gone or changed since it was added would fail the
// merge only when its turn comes (or be taken for an empty input): each is
// probed again first. The first one that fails is marked and named.
bool ConversionLauncher::State::merge_inputs_readable(const std::vector<int>& ticked) {
    int bad_row = -1;
    WorkerFailure cause;
    for (std::size_t i = 0; i < ticked.size() && bad_row < 0; ++i) {
        const QString path = host.merge_row_text(ticked[i], kPathColumn);
        if (!QFileInfo(path).isFile()) {
            cause = WorkerFailure{static_cast<int>(i), FailureCause{},
                                  ui_text(texts::cause_gone_after_add)};
        } else {
            const ProbeResult probed = probe(utf8(path));
            if (!probed.accepted())
                cause = WorkerFailure{
                    static_cast<int>(i),
                    FailureCause{FailureStep::Open, probed.code < -1 ? probed.code : -1},
                    ui_text(texts::cause_no_longer_audio)};
        }
        if (cause.input >= 0) bad_row = ticked[i];
    }
    if (bad_row < 0) return true;
    host.set_merge_row_text(bad_row, kStatusColumn, ui_text(texts::row_failed));
    const QString name = QFileInfo(host.merge_row_text(bad_row, kPathColumn)).fileName();
    message(ui_text(texts::merge_failed_at_file).arg(name, failure_cause(cause.input, cause)));
    return false;
}

// The end of a run the user stopped: what the job leaves is judged once the
// worker has let go of its files (a merge's rows given back, or kept Done
// when it finished anyway); a stopped cut says nothing.
void ConversionLauncher::State::stopped_ended() {
    host.stop_monitor_timer();
    running = false;
    if (merge_job) merge_ended(true);
    host.job_ended();
}

void ConversionLauncher::State::worker_finished() {
    if (!running) return;  // a run whose end was already handled
    if (!stop_seen_by_window && (stretch_job ? cut_out_run_ended() : cut_or_merge_ended())) return;
    stopped_ended();
}

void ConversionLauncher::State::shared_start(bool merge, bool reencode, bool stretches) {
    // Only a launch that passed every check stops the player and tells the
    // window; a refused one leaves everything as it was.
    host.stop_player();
    host.job_starting();
    ConversionJob& job = host.job();
    prepare_start(job);
    job.merge_mode = merge ? 1 : 0;
    job.reencode = reencode ? 1 : 0;
    merge_job = merge && !stretches;
    stretch_job = stretches;
    stop_seen_by_window = false;
    // The run's end comes back to this thread as a queued call.
    worker.start(job, [this](ConversionResult ended) {
        QMetaObject::invokeMethod(
            &results,
            [this, ended = std::move(ended)]() mutable {
                result = std::move(ended);
                worker_finished();
            },
            Qt::QueuedConnection);
    });
    running = true;
    host.start_monitor_timer();

    // The one modal run of a launch: the job's end arrives inside it, and
    // what follows an end (another format, the re-encoding merge) is asked
    // only once it has returned.
    ProgressDialog& dlg = window();
    dlg.set_input_progress(0);
    dlg.set_overall_progress(0);
    dlg.set_file_line(QString(), QString());
    dlg.set_count_line(QString());
    platform::services().run_modal(dlg);

    // The window closed while the job still runs: the user stopped it (stop
    // button or close box). What the job leaves is judged when the worker's
    // end arrives.
    if (running) stop_seen_by_window = true;
}

ConversionLauncher::ConversionLauncher(LaunchHost& host) : state_(new State(host)) {}

ConversionLauncher::~ConversionLauncher() {
    // A worker still running is asked to stop and waited for (WorkerThread),
    // so the job (the window's) must outlive this object.
    delete state_;
}

bool ConversionLauncher::running() const { return state_->running; }

void ConversionLauncher::stop_for_close() {
    State& s = *state_;
    s.quiet = true;
    if (!s.running) return;
    // As the progress window's stop button: the flag, the progress timer, the window.
    if (s.progress_window && s.progress_window->isVisible())
        s.progress_window->stop_button()->click();
    else
        s.host.job().stop_requested.store(1);
}

void ConversionLauncher::launch_cut() { state_->cut(); }
void ConversionLauncher::launch_reencode_cut() { state_->reencode_cut(); }
void ConversionLauncher::launch_merge() { state_->merge(); }
void ConversionLauncher::launch_cut_out() { state_->cut_out(); }
void ConversionLauncher::monitor_conversion() {
    if (!state_->running) return;  // a stray tick: no job of ours runs
    state_->paint_progress();
}

}  // namespace tonvale

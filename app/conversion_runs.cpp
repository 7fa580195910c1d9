#include "app/conversion_launcher_state.h"

namespace tonvale {

void ConversionLauncher::State::cut() {
    State& s = *this;
    if (s.running) return;
    const int start_ms = host.clip_start_ms();
    const int end_ms = host.clip_end_ms();
    if (end_ms <= start_ms) {
        s.tell(texts::clip_time_wrong);
        return;
    }
    QString file = host.current_file();
    if (file.isEmpty()) {
        s.tell(texts::add_file_first);
        return;
    }
    if (!s.input_present(file)) return;
    // The input is never renamed: a mislabelled file's clip gets the
    // container of what it really holds.
    const ProbeResult probed = probe(utf8(file));
    const std::string real_extension = probed.real_extension();
    {
        // What the clip will take on the disk, from a job filled aside: a
        // refused launch leaves the job as it was.
        const auto planned = std::make_unique<ConversionJob>();
        std::string unused;
        fill_cut_job(*planned,
                     CutRequest{utf8(file), start_ms, end_ms, utf8(host.output_folder_text()),
                                real_extension},
                     unused);
        if (!s.shared_checks(LaunchKind::cut, estimated_output_bytes(*planned, probed.duration_us),
                             path_extension(utf8(file))))
            return;
    }
    worker.wait();

    ConversionJob& job = host.job();

    s.finished_count = 0;
    std::string output;
    // NoTitle (a name without ".") leaves the job without an output; the
    // worker then fails at once and the MP3 retry follows.
    fill_cut_job(job,
                 CutRequest{utf8(file), start_ms, end_ms, utf8(s.output_folder), real_extension},
                 output);
    s.shared_start(false, false);
    if (s.retry_pending) reencode_cut();
}

// A failed re-encoding cut asks for another one; the chain ends when the user
// cancels the encode settings or a refusal stops it.
void ConversionLauncher::State::reencode_cut() {
    do {
        retry_pending = false;
        reencode_cut_once();
    } while (retry_pending);
}

void ConversionLauncher::State::reencode_cut_once() {
    State& s = *this;
    if (s.running) return;
    const QString file = host.current_file();
    if (file.isEmpty()) {
        s.tell(texts::add_file_first);
        return;
    }
    if (!s.input_present(file)) return;
    // The folder before the settings are asked for; its room once they are
    // known (the bit rate decides what the clip takes).
    if (!s.shared_checks(LaunchKind::reencode_cut, 0,
                         output_format(cut_output_format.format).extension))
        return;

    ReencodeDialog settings(host.host_widget());
    if (platform::services().run_modal(settings) != QDialog::Accepted) return;

    const int start_ms = host.clip_start_ms();
    const int end_ms = host.clip_end_ms();
    if (end_ms <= start_ms) {
        s.tell(texts::clip_time_wrong);
        return;
    }
    const std::string extension = output_format(cut_output_format.format).extension;
    {
        const ProbeResult probed = probe(utf8(file));
        const auto planned = std::make_unique<ConversionJob>();
        std::string unused;
        fill_reencode_cut_job(
            *planned, CutRequest{utf8(file), start_ms, end_ms, utf8(s.output_folder), extension},
            params_of(cut_output_format), unused);
        if (!s.shared_checks(LaunchKind::reencode_cut,
                             estimated_output_bytes(*planned, probed.duration_us), extension))
            return;
    }
    worker.wait();
    ConversionJob& job = host.job();
    s.finished_count = 0;
    std::string output;
    const CutRequest request{utf8(file), start_ms, end_ms, utf8(s.output_folder), extension};
    if (fill_reencode_cut_job(job, request, params_of(cut_output_format), output) ==
        FillResult::NoTitle) {
        // A re-encoded clip can be named after the whole file name; without
        // this the retry would fail the same way for ever.
        output = unique_output_path(request.output_folder, path_file_name(request.input_path),
                                    extension);
        job.output_paths[0] = output;
    }
    s.shared_start(false, true);
}

// The ticked rows in list order, or nothing once the user has been told why
// no merge can start (no rows, fewer than two ticked, too many).
std::optional<std::vector<int>> ConversionLauncher::State::ticked_merge_rows() {
    const int rows = host.merge_row_count();
    if (rows <= 0) {
        tell(texts::add_file_first);
        return std::nullopt;
    }
    std::vector<int> ticked;
    for (int row = 0; row < rows; ++row)
        if (host.merge_row_checked(row)) ticked.push_back(row);
    if (ticked.size() < 2) {
        tell(texts::tick_two_files);
        return std::nullopt;
    }
    if (ticked.size() > static_cast<std::size_t>(kMaxInputs)) {
        message(ui_text(texts::too_many_ticked).arg(ticked.size()).arg(kMaxInputs));
        return std::nullopt;
    }
    return ticked;
}

void ConversionLauncher::State::merge_once() {
    State& s = *this;
    if (s.running) return;
    const auto rows = ticked_merge_rows();
    if (!rows) return;
    const std::vector<int>& ticked = *rows;
    std::vector<std::string> paths;
    paths.reserve(ticked.size());
    for (int row : ticked) paths.push_back(utf8(host.merge_row_text(row, kPathColumn)));
    // A re-encoding merge writes its format's extension; a join without
    // re-encoding keeps the first input's container.
    const bool copy_join = merge_output_format.join_without_reencoding;
    const std::string extension =
        copy_join ? path_extension(paths.front())
                  : std::string(output_format(merge_output_format.format).extension);
    std::vector<MergeItem> items;
    items.reserve(ticked.size());
    for (std::size_t i = 0; i < ticked.size(); ++i) {
        const int row = ticked[i];
        items.push_back(MergeItem{paths[i],
                                  parse_time_code(utf8(host.merge_row_text(row, kClipStartColumn))),
                                  parse_time_code(utf8(host.merge_row_text(row, kClipEndColumn)))});
    }
    // What the merge will write: the inputs' own packets for a join without
    // re-encoding, else the engine's estimate from the format's bit rate and
    // the rows' lengths.
    std::uint64_t needed = 0;
    if (copy_join) {
        needed = total_file_bytes(paths);
    } else {
        const auto planned = std::make_unique<ConversionJob>();
        std::string unused;
        fill_merge_job(*planned, items, utf8(host.output_folder_text()), extension,
                       params_of(merge_output_format), unused);
        needed = estimated_output_bytes(*planned, 0);
    }
    if (!s.shared_checks(LaunchKind::merge, needed, extension)) return;
    worker.wait();
    if (!s.merge_inputs_readable(ticked)) return;

    ConversionJob& job = host.job();
    s.merge_row_table = ticked;
    s.merge_row_status.clear();
    for (int row : ticked) s.merge_row_status.push_back(host.merge_row_text(row, kStatusColumn));
    s.finished_count = 0;
    std::string output;
    const FillResult filled = fill_merge_job(job, items, utf8(s.output_folder), extension,
                                             params_of(merge_output_format), output);
    job.join_without_reencoding = copy_join;
    if (filled == FillResult::NoTitle) {
        for (const MergeItem& item : items) {
            if (path_title(item.path)) continue;
            s.message(ui_text(texts::merge_name_without_extension).arg(from_utf8(item.path)));
            break;
        }
        return;
    }
    if (filled != FillResult::Ok) return;
    s.shared_start(true, true);
}

void ConversionLauncher::State::merge() {
    merge_once();
    offer_reencoding_merge();
}

// The files could not be joined as they are: the format dialog, without
// "same as the inputs", and a merge in the format chosen there, until one
// is not refused so or the user cancels. The standing choice (setting.ini's
// too) stays for the merges after it.
void ConversionLauncher::State::offer_reencoding_merge() {
    while (!merge_retry_reason.isEmpty() && !running) {
        MergeFormatDialog dialog(host.host_widget());
        dialog.set_copy_join(false, merge_retry_reason);
        merge_retry_reason.clear();
        const OutputFormat standing = merge_output_format;
        const bool chosen = platform::services().run_modal(dialog) == QDialog::Accepted;
        if (chosen) merge_once();
        merge_output_format = standing;
    }
}

void ConversionLauncher::State::show_progress(int total, int current, int percent) {
    QString name;
    if (merge_job) {
        const int index = std::clamp(current, 0, total - 1);
        name = host.merge_row_text(merge_row_table[static_cast<std::size_t>(index)], kPathColumn);
    } else {
        name = host.current_file();
    }
    ProgressDialog& dlg = window();
    if (percent >= 0 && current < total)
        dlg.set_file_line(
            name, QStringLiteral("   %1% %2").arg(percent).arg(ui_text(texts::percent_done)));
    dlg.set_count_line(QStringLiteral("%1 %2 %3 %4")
                           .arg(finished_count)
                           .arg(ui_text(texts::files_of))
                           .arg(total)
                           .arg(ui_text(texts::files_done)));
    dlg.set_overall_progress(finished_count * 100 / total);
    if (percent >= 0 && percent <= 100) dlg.set_input_progress(percent);
}

void ConversionLauncher::State::cut_finished() {
    host.stop_monitor_timer();
    running = false;
    window().close();
    host.job_ended();
    if (result.all_done() && output_present()) {
        tell(texts::cut_done);
        if (host.open_folder_when_done())
            platform::services().shell_open(shell_target(output_folder));
    } else {
        worker.wait();
        message(ui_text(texts::cut_failed_from_file)
                    .arg(QFileInfo(host.current_file()).fileName(),
                         failure_cause(0, worker.failure())));
        platform::services().shell_open(shell_target(ui_text(texts::help_address)));
    }
}

void ConversionLauncher::State::input_failed(int current) {
    ConversionJob& job = host.job();
    host.stop_monitor_timer();
    running = false;
    window().discard();
    worker.wait();  // the failure is published; the run only releases what it opened
    host.job_ended();
    if (merge_job) {
        merge_ended(false);
        return;
    }
    message(ui_text(texts::cut_failed_from_file)
                .arg(QFileInfo(host.current_file()).fileName(),
                     failure_cause(current, worker.failure())));
    // Another format is worth a try only when the output's format could
    // not take the clip (never after a disk, name or permission error);
    // a failed re-encoding cut asks for its settings again.
    const bool format_refused =
        static_cast<std::size_t>(current) < result.inputs.size() &&
        result.inputs[static_cast<std::size_t>(current)].cause.format_refused;
    if (!job.reencode && !format_refused) return;
    // The cut launch asks for the encode settings once the progress
    // window's run has returned, so modal windows never nest.
    retry_pending = true;
}

void ConversionLauncher::State::paint_progress() {
    if (stretch_job) {
        paint_cut_out_progress();
        return;
    }
    ConversionJob& job = host.job();
    if (!merge_job) job.display_total = 1;
    const int total = job.display_total;
    const int current = job.read_current_input();
    const int percent = job.progress_percent.load();
    // A merge's rows keep their ticks and texts while it runs: whether they
    // are done is known only once its output is finished.
    if (merge_job && current > 0 && job.read_status(current - 1) == kStatusDone)
        finished_count = current;
    show_progress(total, current, percent);
}

bool ConversionLauncher::State::cut_or_merge_ended() {
    State& s = *this;
    ConversionJob& job = host.job();
    // The progress as the run left it, before the window closes.
    paint_progress();
    const int total = job.display_total;
    const int current = job.read_current_input();

    if (s.merge_job && current == total) {
        host.stop_monitor_timer();
        s.running = false;
        // Closing the progress window sets the stop flag too; a stop the user
        // asked for was set before.
        const bool stop_seen = job.stop_is_requested();
        s.window().close();
        worker.wait();  // the run has published its end; it only releases what it opened
        s.merge_ended(stop_seen);
        host.job_ended();
        return true;
    }
    if (!s.merge_job && current == total) {
        cut_finished();
        return true;
    }
    if (current >= 0 && current < job.input_count && job.read_status(current) == kStatusFailed) {
        input_failed(current);
        return true;
    }
    return false;
}

}  // namespace tonvale

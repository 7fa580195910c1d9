// Cut out: the loaded file without the clip's stretch, through the same
// checks and progress window as Start. The stretches left are planned by the
// engine (engine/join/stretch_join.h): two are joined without re-encoding,
// one (the selection touches the file's start or end) is copied as a clip;
// a file whose codec cannot be joined as it is gets the stretches
// re-encoded in one merge.

#include <algorithm>
#include <climits>

#include "app/conversion_launcher_state.h"
#include "engine/join/stretch_join.h"

namespace tonvale {

namespace {

// What a copy of `kept_s` seconds of the file writes, for the free-space
// check: its share of the file's bytes, with a margin for headers.
std::uint64_t copy_bytes(const std::string& path, double kept_s, std::int64_t length_us) {
    const double whole = static_cast<double>(total_file_bytes({path}));
    const double share = length_us > 0 ? std::clamp(kept_s / (length_us / 1e6), 0.0, 1.0) : 1.0;
    return static_cast<std::uint64_t>(whole * share * 1.05 + 64 * 1024);
}

}  // namespace

void ConversionLauncher::State::cut_out() {
    if (running) return;
    const QString file = host.current_file();
    if (file.isEmpty()) {
        tell(texts::add_file_first);
        return;
    }
    const int start_ms = host.clip_start_ms();
    const int end_ms = host.clip_end_ms();
    if (end_ms <= start_ms) {
        tell(texts::clip_time_wrong);
        return;
    }
    if (!input_present(file)) return;
    const std::string path = utf8(file);

    // The stretches left, from a probe aside: a refused launch leaves the
    // job as it was.
    const ProbeResult probed = probe(path);
    const std::int64_t length_us = probed.duration_us;
    const std::string real_extension = probed.real_extension();
    if (start_ms <= 0 && length_us > 0 && static_cast<std::int64_t>(end_ms) >= length_us / 1000) {
        tell(texts::cut_out_whole_file);
        return;
    }
    const StretchPlan plan =
        plan_stretches(StretchMode::Remove, {Stretch{start_ms, end_ms, false, {}}}, length_us, {});
    if (!plan.ok() || plan.kept.empty()) {
        tell(texts::clip_time_wrong);
        return;
    }
    const bool join = plan.kept.size() > 1;
    if (join) {
        const SeamInfo seams = seam_info(path);
        if (seams.kind == SeamKind::NotJoinable || seams.kind == SeamKind::Unreadable) {
            // As a copy cut that fails: the reason, then the encode settings.
            message(ui_text(texts::cut_out_needs_reencoding)
                        .arg(QFileInfo(file).fileName(), from_utf8(seams.codec)));
            cut_out_reencoding(path, plan, length_us);
            return;
        }
    }
    const std::string extension = real_extension.empty() ? path_extension(path) : real_extension;
    if (!shared_checks(LaunchKind::cut_out,
                       copy_bytes(path, kept_seconds(plan.kept, length_us), length_us), extension))
        return;
    worker.wait();

    ConversionJob& job = host.job();
    finished_count = 0;
    std::string output;
    if (join) {
        if (fill_stretch_join_job(job, path, plan.kept, utf8(output_folder), extension, output) !=
            FillResult::Ok) {
            message(ui_text(texts::merge_name_without_extension).arg(file));
            return;
        }
    } else {
        // The one side left; a side that runs to the end asks past it, so
        // the clip ends with the file.
        const Stretch& s = plan.kept.front();
        const std::int64_t past_end = length_us > 0 ? length_us / 1000 + 1000 : INT_MAX;
        CutRequest request{
            path, s.start_ms,
            s.to_end ? static_cast<int>(std::min<std::int64_t>(past_end, INT_MAX)) : s.end_ms,
            utf8(output_folder), real_extension};
        if (fill_cut_job(job, request, output) != FillResult::Ok || output.empty()) {
            message(ui_text(texts::merge_name_without_extension).arg(file));
            return;
        }
    }
    shared_start(join, join, true);
}

// A cut out's progress: one file's, whatever number of stretches it joins.
void ConversionLauncher::State::paint_cut_out_progress() {
    ConversionJob& job = host.job();
    job.display_total = 1;
    const int current = job.read_current_input();
    show_progress(1, current >= job.input_count ? 1 : 0, job.progress_percent.load());
}

// The end of a cut out's run: every stretch written, or the stretch that
// failed; false when the run reached neither (a stop).
bool ConversionLauncher::State::cut_out_run_ended() {
    const ConversionJob& job = host.job();
    paint_cut_out_progress();
    const int current = job.read_current_input();
    if (current >= job.input_count) {
        cut_out_ended(-1);
        return true;
    }
    if (current >= 0 && job.read_status(current) == kStatusFailed) {
        cut_out_ended(current);
        return true;
    }
    return false;
}

void ConversionLauncher::State::cut_out_ended(int failed_input) {
    host.stop_monitor_timer();
    running = false;
    if (failed_input >= 0)
        window().discard();
    else
        window().close();
    worker.wait();  // the run has published its end; it only releases what it opened
    host.job_ended();
    if (failed_input < 0 && result.all_done() && output_present()) {
        message(
            ui_text(texts::cut_out_done).arg(QFileInfo(from_utf8(result.output_path)).fileName()));
        if (host.open_folder_when_done())
            platform::services().shell_open(shell_target(output_folder));
        return;
    }
    if (quiet) return;
    message(ui_text(texts::cut_out_failed)
                .arg(QFileInfo(host.current_file()).fileName(),
                     failure_cause(std::max(failed_input, 0), worker.failure())));
}

// The stretches left re-encoded in the format the encode settings give: one
// merge whose rows are the stretches of the file (each decoded from its start
// to its end, exact to the sample), written under the file's name with its
// tags and cover.
void ConversionLauncher::State::cut_out_reencoding(const std::string& path, const StretchPlan& plan,
                                                   std::int64_t length_us) {
    if (running) return;
    if (!shared_checks(LaunchKind::reencode_cut, 0,
                       output_format(cut_output_format.format).extension))
        return;
    ReencodeDialog settings(host.host_widget());
    if (platform::services().run_modal(settings) != QDialog::Accepted) return;
    const EncodeParams params = params_of(cut_output_format);
    const std::string extension = output_format(params.format).extension;
    // Checked before the job is filled, which happens once, after every
    // check: a refused launch leaves the window's job as it was.
    if (!path_title(path)) {
        message(ui_text(texts::merge_name_without_extension).arg(from_utf8(path)));
        return;
    }
    // The engine's estimate; where the settings keep the input's rate or
    // channels (0), 24-bit PCM at 48 kHz stereo bounds a lossless output.
    const double kept_s = kept_seconds(plan.kept, length_us);
    const int rate = params.sample_rate > 0 ? params.sample_rate : 48000;
    const int channels = params.channels > 0 ? params.channels : 2;
    std::uint64_t needed = estimated_encode_bytes(kept_s, params);
    if (!output_format(params.format).has_bit_rate())
        needed =
            std::max(needed, static_cast<std::uint64_t>(kept_s * rate * channels * 3) + 64 * 1024);
    if (!shared_checks(LaunchKind::cut_out, needed, extension)) return;
    worker.wait();
    ConversionJob& job = host.job();
    finished_count = 0;
    std::string output;
    if (fill_stretch_reencode_job(job, path, plan.kept, length_us, utf8(output_folder), params,
                                  output) != FillResult::Ok) {
        message(ui_text(texts::merge_name_without_extension).arg(from_utf8(path)));
        return;
    }
    shared_start(true, true, true);
}

}  // namespace tonvale

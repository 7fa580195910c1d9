#include "app/split_run.h"

#include <memory>
#include <thread>

#include <QCheckBox>
#include <QFileInfo>
#include <QMetaObject>
#include <QTimer>

#include "app/job_notices.h"
#include "app/launch_support.h"
#include "dialogs/failure_text.h"
#include "dialogs/progress_dialog.h"
#include "engine/input/probe.h"
#include "engine/job/conversion_job.h"
#include "engine/job/launch_checks.h"
#include "engine/output/output_formats.h"
#include "engine/output/output_naming.h"
#include "engine/split/split_job.h"
#include "platform/services.h"

namespace tonvale {

namespace {

// The split job of `request`: its parts, output folder and format.
std::unique_ptr<SplitJob> make_split_job(const SplitRunRequest& request) {
    auto job = std::make_unique<SplitJob>();
    job->input_path = utf8(request.input_path);
    job->input_title =
        path_title(job->input_path).value_or(std::string(path_file_name(job->input_path)));
    job->output_folder = utf8(request.output_folder);
    // A mislabelled input's parts get the container of what it really holds.
    std::string extension = probe(job->input_path).real_extension();
    if (extension.empty()) extension = path_extension(job->input_path);
    job->extension = request.reencode ? output_format(request.params.format).extension : extension;
    job->reencode = request.reencode;
    job->params = request.params;
    job->parts = request.parts;
    job->reset_parts();
    return job;
}

// The parts written, and the ending message of a run that returned `ret`.
void collect_outcome(const SplitJob& job, int ret, SplitRunResult& result) {
    for (int k = 0; k < result.total; ++k)
        if (job.part_status[static_cast<std::size_t>(k)].load(std::memory_order_acquire) ==
            kStatusDone)
            result.written << from_utf8(job.output_paths[static_cast<std::size_t>(k)]);
    const int done = static_cast<int>(result.written.size());
    if (ret < 0) {
        result.failed = true;
        result.message = ui_text(texts::split_failed)
                             .arg(job.failed_part + 1)
                             .arg(result.total)
                             .arg(failure_text(job.failure));
    } else if (done < result.total) {
        result.stopped = true;
        result.message = ui_text(texts::split_stopped).arg(done).arg(result.total);
    } else {
        result.message = ui_text(texts::split_done).arg(result.total);
    }
}

}  // namespace

SplitRunResult run_split_in_window(QWidget* parent, const SplitRunRequest& request,
                                   const std::string& settings_file) {
    SplitRunResult result;
    const std::unique_ptr<SplitJob> job = make_split_job(request);
    result.total = static_cast<int>(job->parts.size());

    ProgressDialog window(parent, settings_file);
    int ret = 0;  // read once the worker has been joined
    std::thread worker([&] {
        ret = run_split(*job);
        // The end reaches the window's thread as a queued call: nothing polls
        // for it. (A call still queued when the window goes is dropped.)
        QMetaObject::invokeMethod(
            &window, [&window] { window.close(); }, Qt::QueuedConnection);
    });

    // Paints the progress atomics; the end comes pushed (above).
    QTimer monitor;
    monitor.setInterval(200);
    window.set_owner({[&] { job->stop_requested.store(1, std::memory_order_relaxed); },
                      [&] { monitor.stop(); }, [](bool) {}});
    const QString name = QFileInfo(request.input_path).fileName();
    auto show = [&] {
        const int part = std::clamp(job->current_part.load(std::memory_order_acquire), 0,
                                    std::max(result.total - 1, 0));
        window.set_file_line(QStringLiteral("%1 (%2/%3)").arg(name).arg(part + 1).arg(result.total),
                             QStringLiteral("   %1% %2")
                                 .arg(job->part_percent.load(std::memory_order_relaxed))
                                 .arg(ui_text(texts::percent_done)));
        window.set_count_line(
            QStringLiteral("%1%").arg(job->overall_percent.load(std::memory_order_relaxed)));
        window.set_input_progress(job->part_percent.load(std::memory_order_relaxed));
        window.set_overall_progress(job->overall_percent.load(std::memory_order_relaxed));
        job_notices().progress(job->overall_percent.load(std::memory_order_relaxed));
    };
    QObject::connect(&monitor, &QTimer::timeout, &window, show);
    show();
    monitor.start();
    platform::services().run_modal(window);
    monitor.stop();
    // A window closed by Stop or its close box has set the stop flag; the
    // split stops at its next packet.
    worker.join();

    collect_outcome(*job, ret, result);
    job_notices().ended(result.message);
    platform::services().message_box(parent, result.message, ui_text(texts::app_name));
    if (!result.failed && !result.stopped && window.open_box()->isChecked())
        platform::services().shell_open(shell_target(request.output_folder));
    return result;
}

}  // namespace tonvale

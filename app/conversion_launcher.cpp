#include "app/conversion_launcher.h"

#include <memory>
#include <vector>

#include <QFileInfo>
#include <QPushButton>
#include <QTimer>

#include "app/launch_host.h"
#include "app/launch_support.h"
#include "dialogs/progress_dialog.h"
#include "dialogs/reencode_dialog.h"
#include "dialogs/output_format.h"
#include "engine/conversion_job.h"
#include "engine/launch_checks.h"
#include "engine/output_naming.h"
#include "engine/probe.h"
#include "engine/time_code.h"
#include "platform/services.h"

namespace tonvale {

namespace {

const char* const kClipTimeWrong =
    "Set clip time is not correct! End Point must more than Start Point, please reset clip time!";
const char* const kNoWriteRight =
    "Can not create mp3 file, please click browse button to save as a different folder!";
const char* const kNoWriteRightRetry = "MP3文件生成失败，请点击浏览按钮选择保存到其他目录!";
const char* const kNoSpace =
    "Not enough disk space，Please click browse button to save as other directory!";
const char* const kNoSpaceRetry = "磁盘可用容量不够，请点击浏览按钮选择保存到其他盘!";

enum class LaunchKind { cut, reencode_cut, merge };

// Column numbers of the merge list.
constexpr int kPathColumn = 1;
constexpr int kClipStartColumn = 2;
constexpr int kClipEndColumn = 3;
constexpr int kStatusColumn = 5;

EncodeParams params_of(const OutputFormat& format) {
    return EncodeParams{format.bit_rate, format.sample_rate, format.channels};
}

}  // namespace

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

    bool running = false;        // a worker started; the monitor has not seen its end
    bool merge_job = false;      // the running (or last) job is a merge
    bool modal_open = false;     // a launch waits in run_modal for the progress window
    bool retry_pending = false;  // a failed copy cut asks for launch_reencode_cut
    bool quiet = false;          // the program is closing: no messages

    // After a stop: polls until the worker has finished with its files.
    QTimer settle_timer;
    WorkerThread worker;

    void message(const QString& text) {
        platform::services().message_box(host.host_widget(), text, ui_text(texts::app_name));
    }
    void message(const char* fixed_text) { message(QString::fromUtf8(fixed_text)); }
    void tell(const LanguageKey& text) { message(ui_text(text)); }

    ProgressDialog& window();
    bool shared_checks(LaunchKind kind, std::uint64_t needed_bytes);
    void shared_start(bool merge, bool reencode);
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
    void monitor();
};

ProgressDialog& ConversionLauncher::State::window() {
    if (!progress_window) {
        progress_window = std::make_unique<ProgressDialog>(host.host_widget());
        progress_window->set_owner(ProgressDialog::Owner{
            [this] { host.job().stop_requested.store(1); },
            [this] { host.stop_monitor_timer(); },
            [this](bool open) { host.set_open_folder_when_done(open); },
        });
    }
    return *progress_window;
}

bool ConversionLauncher::State::shared_checks(LaunchKind kind, std::uint64_t needed_bytes) {
    const QString folder = host.output_folder_text();
    if (folder == QStringLiteral("\\")) return false;
    const bool retry = kind == LaunchKind::reencode_cut;
    const FolderCheck check =
        check_output_folder(utf8(folder), needed_bytes,
                            retry ? FolderRequirement::AnyExisting : FolderRequirement::Directory);
    switch (check.problem) {
        case FolderProblem::NotSet:
        case FolderProblem::Missing:
        case FolderProblem::NotADirectory:
            tell(texts::output_folder_missing);
            return false;
        case FolderProblem::NotWritable:
            message(retry ? kNoWriteRightRetry : kNoWriteRight);
            return false;
        case FolderProblem::NotEnoughSpace:
            message(retry ? kNoSpaceRetry : kNoSpace);
            return false;
        case FolderProblem::None:
            break;
    }
    host.set_output_folder(folder);
    output_folder = folder;
    return true;
}

// The name the output finally took: another program may have taken the
// planned one meanwhile, and the worker then moved on to the next "(n)".
bool ConversionLauncher::State::output_present() const {
    const QFileInfo info(from_utf8(host.job().output_paths[0]));
    return info.isFile() && info.size() > 0;
}

// A loaded file that has gone since it was added would only fail in the
// worker, and then again in every MP3 retry.
bool ConversionLauncher::State::input_present(const QString& file) {
    if (QFileInfo(file).isFile()) return true;
    message(QStringLiteral("Can not find \"%1\". It was moved or deleted after it was added; "
                           "please add it again.")
                .arg(file));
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
    ConversionJob& job = host.job();
    const int total = job.input_count;
    const WorkerFailure failure = worker.failure();
    int failed = -1;
    for (int i = 0; i < total && failed < 0; ++i)
        if (job.read_status(i) == kStatusFailed) failed = i;
    bool all_done = total > 0;
    for (int i = 0; i < total; ++i) all_done = all_done && job.read_status(i) == kStatusDone;
    if (failed < 0 && all_done && output_present()) {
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
}

// A ticked file that has gone or changed since it was added would fail the
// merge only when its turn comes (or be taken for an empty input): each is
// probed again first. The first one that fails is marked and named.
bool ConversionLauncher::State::merge_inputs_readable(const std::vector<int>& ticked) {
    ConversionJob& job = host.job();
    const std::int64_t start = job.probe_start_time;
    const std::int64_t duration = job.media_duration;
    int bad_row = -1;
    WorkerFailure cause;
    for (std::size_t i = 0; i < ticked.size() && bad_row < 0; ++i) {
        const QString path = host.merge_row_text(ticked[i], kPathColumn);
        if (!QFileInfo(path).isFile()) {
            cause = WorkerFailure{static_cast<int>(i), "it was moved or deleted after it was added",
                                  -1};
        } else {
            job.probe_path = utf8(path);
            const int result = probe(job);
            if (!probe_accepted(result, job))
                cause = WorkerFailure{static_cast<int>(i),
                                      "it no longer holds audio this program can read",
                                      result < -1 ? result : -1};
        }
        if (cause.input >= 0) bad_row = ticked[i];
    }
    job.probe_start_time = start;
    job.media_duration = duration;
    if (bad_row < 0) return true;
    host.set_merge_row_text(bad_row, kStatusColumn, ui_text(texts::row_failed));
    const QString name = QFileInfo(host.merge_row_text(bad_row, kPathColumn)).fileName();
    message(ui_text(texts::merge_failed_at_file).arg(name, failure_cause(cause.input, cause)));
    return false;
}

void ConversionLauncher::State::settle_after_stop() {
    if (worker.active()) return;
    settle_timer.stop();
    running = false;
    if (merge_job) merge_ended(true);
    host.job_ended();
}

void ConversionLauncher::State::shared_start(bool merge, bool reencode) {
    ConversionJob& job = host.job();
    prepare_start(job);
    job.merge_mode = merge ? 1 : 0;
    job.reencode = reencode ? 1 : 0;
    merge_job = merge;
    worker.start(job);
    running = true;
    host.start_monitor_timer();

    ProgressDialog& dlg = window();
    if (dlg.isVisible() || modal_open) return;
    dlg.set_input_progress(0);
    dlg.set_overall_progress(0);
    dlg.set_file_line(QString(), QString());
    dlg.set_count_line(QString());
    modal_open = true;
    platform::services().run_modal(dlg);
    modal_open = false;

    // The window closed while the job still runs: the user stopped it (stop
    // button or close box). The monitor will not see the end; what the job
    // leaves is judged once the worker has let go of its files.
    if (running) {
        settle_timer.start();
        settle_after_stop();
    }
}

ConversionLauncher::ConversionLauncher(LaunchHost& host) : state_(new State(host)) {
    state_->settle_timer.setInterval(20);
    QObject::connect(&state_->settle_timer, &QTimer::timeout,
                     [s = state_] { s->settle_after_stop(); });
}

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
    // As the progress window's stop button: the flag, timer 1, the window.
    if (s.progress_window && s.progress_window->isVisible())
        s.progress_window->stop_button()->click();
    else
        s.host.job().stop_requested.store(1);
}

void ConversionLauncher::launch_cut() { state_->cut(); }
void ConversionLauncher::launch_reencode_cut() { state_->reencode_cut(); }
void ConversionLauncher::launch_merge() { state_->merge(); }
void ConversionLauncher::monitor_conversion() { state_->monitor(); }

void ConversionLauncher::State::cut() {
    State& s = *this;
    if (s.running) return;
    const int start_ms = host.clip_start_ms();
    const int end_ms = host.clip_end_ms();
    if (end_ms <= start_ms) {
        s.message(kClipTimeWrong);
        return;
    }
    host.stop_player();
    QString file = host.current_file();
    if (file.isEmpty()) {
        s.tell(texts::add_file_first);
        return;
    }
    if (!s.input_present(file)) return;
    if (!s.shared_checks(LaunchKind::cut, total_file_bytes({utf8(file)}))) return;
    worker.wait();

    ConversionJob& job = host.job();
    // The mislabel flags are those of the file being cut, not of whatever file
    // was probed last (the merge list probes its files too). The input is
    // never renamed: a mislabelled file's clip gets the container of what it
    // really holds.
    job.probe_path = utf8(file);
    probe(job);
    const std::string real_extension = real_format_extension(job);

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
    host.stop_player();
    const QString file = host.current_file();
    if (file.isEmpty()) {
        s.tell(texts::add_file_first);
        return;
    }
    if (!s.input_present(file)) return;
    if (!s.shared_checks(LaunchKind::reencode_cut, total_file_bytes({utf8(file)}))) return;

    ReencodeDialog settings(host.host_widget());
    if (platform::services().run_modal(settings) != QDialog::Accepted) return;

    const int start_ms = host.clip_start_ms();
    const int end_ms = host.clip_end_ms();
    if (end_ms <= start_ms) {
        s.message(kClipTimeWrong);
        return;
    }
    worker.wait();
    ConversionJob& job = host.job();
    s.finished_count = 0;
    std::string output;
    const CutRequest request{utf8(file), start_ms, end_ms, utf8(s.output_folder), ".mp3"};
    if (fill_reencode_cut_job(job, request, params_of(cut_output_format), output) ==
        FillResult::NoTitle) {
        // An MP3 can be named after the whole file name; without this the
        // retry would fail the same way for ever.
        output =
            unique_output_path(request.output_folder, path_file_name(request.input_path), ".mp3");
        job.output_paths[0] = output;
    }
    s.shared_start(false, true);
}

void ConversionLauncher::State::merge() {
    State& s = *this;
    if (s.running) return;
    host.stop_player();
    const int rows = host.merge_row_count();
    if (rows <= 0) {
        s.tell(texts::add_file_first);
        return;
    }
    std::vector<int> ticked;
    for (int row = 0; row < rows; ++row)
        if (host.merge_row_checked(row)) ticked.push_back(row);
    if (ticked.size() < 2) {
        s.tell(texts::tick_two_files);
        return;
    }
    if (ticked.size() > static_cast<std::size_t>(kMaxInputs)) {
        s.message(QStringLiteral("%1 files are ticked, but one merge joins at most %2 files. "
                                 "Please untick some files and merge again.")
                      .arg(ticked.size())
                      .arg(kMaxInputs));
        return;
    }
    std::vector<std::string> paths;
    paths.reserve(ticked.size());
    for (int row : ticked) paths.push_back(utf8(host.merge_row_text(row, kPathColumn)));
    if (!s.shared_checks(LaunchKind::merge, total_file_bytes(paths))) return;
    worker.wait();
    if (!s.merge_inputs_readable(ticked)) return;

    const QString extension = format_entry_extension(host.output_format_entry());
    std::vector<MergeItem> items;
    items.reserve(ticked.size());
    for (int row : ticked) {
        items.push_back(MergeItem{utf8(host.merge_row_text(row, kPathColumn)),
                                  parse_time_code(utf8(host.merge_row_text(row, kClipStartColumn))),
                                  parse_time_code(utf8(host.merge_row_text(row, kClipEndColumn)))});
    }
    ConversionJob& job = host.job();
    s.merge_row_table = ticked;
    s.merge_row_status.clear();
    for (int row : ticked) s.merge_row_status.push_back(host.merge_row_text(row, kStatusColumn));
    s.finished_count = 0;
    std::string output;
    const FillResult filled = fill_merge_job(job, items, utf8(s.output_folder), utf8(extension),
                                             params_of(merge_output_format), output);
    if (filled == FillResult::NoTitle) {
        for (const MergeItem& item : items) {
            if (path_title(item.path)) continue;
            s.message(QStringLiteral("Can not merge \"%1\": its file name has no extension.")
                          .arg(from_utf8(item.path)));
            break;
        }
        return;
    }
    if (filled != FillResult::Ok) return;
    s.shared_start(true, true);
}

void ConversionLauncher::State::monitor() {
    State& s = *this;
    if (!s.running) return;  // a stray tick: no job of ours runs
    ConversionJob& job = host.job();

    if (!s.merge_job) job.display_total = 1;
    const int total = job.display_total;
    const int current = job.read_current_input();
    const int percent = job.progress_percent.load();

    QString name;
    if (s.merge_job) {
        const int index = std::clamp(current, 0, total - 1);
        name = host.merge_row_text(s.merge_row_table[static_cast<std::size_t>(index)], kPathColumn);
    } else {
        name = host.current_file();
    }

    // A merge's rows keep their ticks and texts while it runs: whether they
    // are done is known only once its output is finished.
    if (s.merge_job && current > 0 && job.read_status(current - 1) == kStatusDone)
        s.finished_count = current;

    ProgressDialog& dlg = s.window();
    if (percent >= 0 && current < total)
        dlg.set_file_line(name,
                          QStringLiteral("   %1% %2").arg(percent).arg(ui_text(texts::percent_done)));
    dlg.set_count_line(QStringLiteral("%1 %2 %3 %4")
                           .arg(s.finished_count)
                           .arg(ui_text(texts::files_of))
                           .arg(total)
                           .arg(ui_text(texts::files_done)));
    dlg.set_overall_progress(s.finished_count * 100 / total);
    if (percent >= 0 && percent <= 100) dlg.set_input_progress(percent);

    if (s.merge_job && current == total) {
        host.stop_monitor_timer();
        s.running = false;
        // Closing the progress window sets the stop flag too; a stop the user
        // asked for was set before.
        const bool stop_seen = job.stop_is_requested();
        dlg.close();
        worker.wait();  // the run has published its end; it only releases what it opened
        s.merge_ended(stop_seen);
        host.job_ended();
        return;
    }

    if (!s.merge_job && current == total) {
        host.stop_monitor_timer();
        s.running = false;
        dlg.close();
        host.job_ended();
        if (job.read_status(0) == kStatusDone && s.output_present()) {
            s.tell(texts::cut_done);
            if (host.open_folder_when_done())
                platform::services().shell_open(shell_target(s.output_folder));
        } else {
            worker.wait();
            s.message(ui_text(texts::cut_failed_from_file)
                          .arg(QFileInfo(host.current_file()).fileName(),
                               failure_cause(0, worker.failure())));
            platform::services().shell_open(shell_target(ui_text(texts::help_address)));
        }
        return;
    }

    if (current >= 0 && current < job.input_count && job.read_status(current) == kStatusFailed) {
        host.stop_monitor_timer();
        s.running = false;
        dlg.discard();
        worker.wait();  // the failure is published; the run only releases what it opened
        host.job_ended();
        if (s.merge_job) {
            s.merge_ended(false);
            return;
        }
        s.message(ui_text(texts::cut_failed_from_file)
                      .arg(QFileInfo(host.current_file()).fileName(),
                           failure_cause(current, worker.failure())));
        // Another format is worth a try only when the output's format could
        // not take the clip (never after a disk, name or permission error);
        // a failed re-encoding cut asks for its settings again.
        if (!job.reencode && !job.failure[static_cast<std::size_t>(current)].format_refused)
            return;
        // Inside a launch's modal run the retry waits until that run has
        // returned, so modal windows never nest.
        if (s.modal_open)
            s.retry_pending = true;
        else
            reencode_cut();
    }
}

}  // namespace tonvale

#include "app/conversion_launcher.h"

#include <memory>
#include <vector>

#include <QFileInfo>
#include <QTimer>

#include "app/launch_host.h"
#include "app/launch_support.h"
#include "dialogs/cav_convert_dlg.h"
#include "dialogs/ccut_settings.h"
#include "dialogs/output_format.h"
#include "engine/conversion_job.h"
#include "engine/file_ops.h"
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
    std::unique_ptr<CAVConvertDlg> progress_window;

    // Ticked merge rows in list order (index = input of the job).
    std::vector<int> merge_row_table;
    int finished_count = 0;
    QString last_output_path;
    QString output_folder;  // the folder the running job writes into

    bool running = false;        // a worker started; the monitor has not seen its end
    bool merge_job = false;      // the running (or last) job is a merge
    bool modal_open = false;     // a launch waits in run_modal for the progress window
    bool retry_pending = false;  // a failed copy cut asks for launch_reencode_cut

    // A mislabelled input renamed for the running cut: the user's name and the
    // substitute. The input gets its own name back however the job ends.
    QString input_original;
    QString input_renamed;
    // The output was named with the substitute extension and goes back to
    // ".mp3" once the worker has finished with it.
    bool output_substitute = false;

    // After a stop: polls until the worker has finished with its files.
    QTimer settle_timer;
    WorkerThread worker;

    void message(const QString& text) {
        platform::services().message_box(host.host_widget(), text, ui_text("APPLICATION", "name"));
    }
    void message(const char* fixed_text) { message(QString::fromUtf8(fixed_text)); }
    void tishi(const char* key) { message(ui_text("TISHI", key)); }

    CAVConvertDlg& window();
    bool shared_checks(LaunchKind kind, std::uint64_t needed_bytes);
    void shared_start(bool merge, bool reencode);
    void restore_input_name();
    void restore_output_name();
    void settle_after_stop();
    bool output_present() const;
    bool input_present(const QString& file);

    void cut();
    void reencode_cut_once();
    void reencode_cut();
    void merge();
    void monitor();
};

CAVConvertDlg& ConversionLauncher::State::window() {
    if (!progress_window) {
        progress_window = std::make_unique<CAVConvertDlg>(host.host_widget());
        progress_window->set_owner(CAVConvertDlg::Owner{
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
            tishi("mlbcz");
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

bool ConversionLauncher::State::output_present() const {
    const QFileInfo info(last_output_path);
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

void ConversionLauncher::State::restore_input_name() {
    if (input_renamed.isEmpty()) return;
    const QString renamed = input_renamed;
    const QString original = input_original;
    input_renamed.clear();
    input_original.clear();
    const int err = rename_no_replace(utf8(renamed), utf8(original));
    if (err != 0) {
        // The user's file stays under the substitute name; say where it is.
        message(QStringLiteral("Can not give \"%1\" its name back (\"%2\"): %3")
                    .arg(renamed, original, error_text(err)));
        return;
    }
    if (host.current_file() == renamed) host.set_current_file(original);
}

void ConversionLauncher::State::restore_output_name() {
    if (!output_substitute) return;
    output_substitute = false;
    if (!QFileInfo::exists(last_output_path)) return;
    const QString mp3 = with_extension(last_output_path, QStringLiteral(".mp3"));
    // Refused (kept under its substitute name) when a file of that name exists.
    if (rename_no_replace(utf8(last_output_path), utf8(mp3)) == 0) last_output_path = mp3;
}

void ConversionLauncher::State::settle_after_stop() {
    if (worker.active()) return;
    settle_timer.stop();
    restore_output_name();
    running = false;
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

    CAVConvertDlg& dlg = window();
    if (dlg.isVisible() || modal_open) return;
    dlg.set_input_progress(0);
    dlg.set_overall_progress(0);
    dlg.set_file_line(QString(), QString());
    dlg.set_count_line(QString());
    modal_open = true;
    platform::services().run_modal(dlg);
    modal_open = false;

    // The window closed while the job still runs: the user stopped it (stop
    // button or close box). The monitor will not see the end; the input gets
    // its name back now, the output once the worker has let go of it.
    if (running) {
        restore_input_name();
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
        s.tishi("qxtjsp");
        return;
    }
    if (!s.input_present(file)) return;
    if (!s.shared_checks(LaunchKind::cut, total_file_bytes({utf8(file)}))) return;
    worker.wait();

    ConversionJob& job = host.job();
    // The mislabel flags are those of the file being cut, not of whatever file
    // was probed last (the merge list probes its files too).
    job.probe_path = utf8(file);
    probe(job);
    const QString substitute = from_utf8(real_format_extension(job));
    if (!substitute.isEmpty()) {
        const QString renamed = with_extension(file, substitute);
        const int err = rename_no_replace(utf8(file), utf8(renamed));
        if (err == EEXIST) {
            s.message(QStringLiteral("Can not cut \"%1\": it holds %2 audio and must be renamed to "
                                     "\"%3\" for the cut, but a file of that name already exists. "
                                     "Please move or rename that file and try again.")
                          .arg(QFileInfo(file).fileName(), substitute.mid(1).toUpper(),
                               QFileInfo(renamed).fileName()));
            return;
        }
        if (err != 0) {
            s.message(QStringLiteral("Can not rename \"%1\" to \"%2\" for the cut: %3")
                          .arg(file, renamed, error_text(err)));
            return;
        }
        s.input_original = file;
        s.input_renamed = renamed;
        host.set_current_file(renamed);
        file = renamed;
    }

    s.finished_count = 0;
    std::string output;
    // NoTitle (a name without ".") leaves the job without an output; the
    // worker then fails at once and the MP3 retry follows.
    fill_cut_job(job, CutRequest{utf8(file), start_ms, end_ms, utf8(s.output_folder), {}}, output);
    s.last_output_path = from_utf8(output);
    s.output_substitute = !substitute.isEmpty();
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
        s.tishi("qxtjsp");
        return;
    }
    if (!s.input_present(file)) return;
    if (!s.shared_checks(LaunchKind::reencode_cut, total_file_bytes({utf8(file)}))) return;

    CCutSettings settings(host.host_widget());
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
    s.last_output_path = from_utf8(output);
    s.output_substitute = false;
    s.shared_start(false, true);
}

void ConversionLauncher::State::merge() {
    State& s = *this;
    if (s.running) return;
    host.stop_player();
    const int rows = host.merge_row_count();
    if (rows <= 0) {
        s.tishi("qxtjsp");
        return;
    }
    std::vector<int> ticked;
    for (int row = 0; row < rows; ++row)
        if (host.merge_row_checked(row)) ticked.push_back(row);
    if (ticked.size() < 2) {
        s.tishi("zslgwj");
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
    s.last_output_path = from_utf8(output);
    s.output_substitute = false;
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

    if (s.merge_job && current > 0) {
        const int k = current - 1;
        const std::int8_t status = job.read_status(k);
        if (status == kStatusFailed) {
            host.set_merge_row_text(s.merge_row_table[static_cast<std::size_t>(k)], kStatusColumn,
                                    ui_text("TISHI", "sb"));
        } else if (status == kStatusDone) {
            s.finished_count = current;
            for (int i = 0; i < current; ++i) {
                const int row = s.merge_row_table[static_cast<std::size_t>(i)];
                if (!host.merge_row_checked(row)) continue;
                host.set_merge_row_text(row, kStatusColumn, ui_text("TISHI", "wc"));
                host.set_merge_row_checked(row, false);
            }
        }
    }

    CAVConvertDlg& dlg = s.window();
    if (percent >= 0 && current < total)
        dlg.set_file_line(name,
                          QStringLiteral("   %1% %2").arg(percent).arg(ui_text("TISHI", "wjwc")));
    dlg.set_count_line(QStringLiteral("%1 %2 %3 %4")
                           .arg(s.finished_count)
                           .arg(ui_text("TISHI", "wjwczg"))
                           .arg(total)
                           .arg(ui_text("TISHI", "wj1")));
    dlg.set_overall_progress(s.finished_count * 100 / total);
    if (percent >= 0 && percent <= 100) dlg.set_input_progress(percent);

    if (s.merge_job && current == total) {
        host.stop_monitor_timer();
        s.running = false;
        dlg.close();
        if (job.read_status(total - 1) == kStatusFailed || !s.output_present()) {
            s.tishi("hbsb");
        } else {
            s.tishi("hbcg");
            if (host.open_folder_when_done())
                platform::services().shell_open(shell_target(s.output_folder));
        }
        return;
    }

    if (!s.merge_job && current == total) {
        host.stop_monitor_timer();
        s.running = false;
        dlg.close();
        s.restore_input_name();
        s.restore_output_name();
        if (job.read_status(0) == kStatusDone && s.output_present()) {
            s.tishi("jqcg");
            if (host.open_folder_when_done())
                platform::services().shell_open(shell_target(s.output_folder));
        } else {
            s.tishi("jqsb");
            platform::services().shell_open(shell_target(ui_text("APPLICATION", "url")));
        }
        return;
    }

    if (current >= 0 && current < job.input_count && job.read_status(current) == kStatusFailed) {
        host.stop_monitor_timer();
        s.running = false;
        dlg.discard();
        if (s.merge_job) {
            s.tishi("hbsb");
            return;
        }
        s.restore_input_name();
        s.tishi("jqsb");
        // Inside a launch's modal run the retry waits until that run has
        // returned, so modal windows never nest.
        if (s.modal_open)
            s.retry_pending = true;
        else
            reencode_cut();
    }
}

}  // namespace tonvale

#include "app/split_launch.h"

#include <vector>

#include <QDialog>

#include "app/conversion_launcher.h"
#include "app/launch_support.h"
#include "app/main_window.h"
#include "app/split_run.h"
#include "controls/bitmap_slider.h"
#include "controls/control_button.h"
#include "controls/mode_tab_bar.h"
#include "dialogs/split_dialog.h"
#include "engine/job/conversion_job.h"
#include "engine/job/launch_checks.h"
#include "engine/output/output_naming.h"
#include "engine/split/cue_audio.h"
#include "platform/services.h"

namespace tonvale {

namespace {

// The times (ms) where one part meets the next or a part ends before the
// file does: the lines the waveform shows.
std::vector<qint64> boundary_times(const std::vector<SplitPart>& parts, double length_s) {
    std::vector<qint64> times;
    auto add = [&times, length_s](double s) {
        if (s <= 0.0 || s >= length_s) return;
        const auto ms = static_cast<qint64>(s * 1000.0 + 0.5);
        if (times.empty() || times.back() != ms) times.push_back(ms);
    };
    for (const SplitPart& part : parts) {
        add(part.start_s);
        add(part.end_s);
    }
    return times;
}

}  // namespace

SplitLaunch::SplitLaunch(MainWindow& window, ControlButton* button)
    : window_(window), button_(button) {
    connect(&window_, &MainWindow::current_file_loaded, this, [this](const QString& path) {
        // The same file shown again (after a job) keeps its marks.
        if (path != marked_file_) {
            window_.position_slider()->set_boundary_marks({});
            marked_file_.clear();
        }
        update_enabled();
    });
    // A launch that starts a job has set it running once it returns.
    connect(&window_, &MainWindow::conversion_starting, this, [this] {
        QMetaObject::invokeMethod(
            this, [this] { update_enabled(); }, Qt::QueuedConnection);
    });
    // Shown in the cut mode only, as Convert is.
    connect(window_.mode_tab(), &ModeTabBar::currentChanged, this, [this](int tab) {
        button_->setVisible(tab == 0);
        update_enabled();  // a job ended in the other mode
    });
    button_->setVisible(window_.cut_mode());
    update_enabled();
}

SplitLaunch::~SplitLaunch() = default;

void SplitLaunch::update_enabled() {
    button_->setEnabled(!running_ && !window_.current_file().isEmpty() &&
                        !window_.launcher().running());
}

void SplitLaunch::run() { run_with(nullptr); }

QString SplitLaunch::resolve_cue(const QString& path, QString& refusal) {
    refusal.clear();
    pending_cue_.reset();  // only the last path given counts
    if (!is_cue_sheet_path(path.toStdString())) return path;
    auto found = std::make_unique<CueAudio>(find_cue_audio(path.toStdString()));
    if (!found->ok()) {
        refusal = cue_audio_refusal_text(path, *found);
        return {};
    }
    const QString audio = QString::fromStdString(found->audio_path);
    pending_cue_ = std::move(found);
    pending_cue_path_ = path;
    return audio;
}

bool SplitLaunch::open_pending_cue(const QString& loaded_file) {
    const std::unique_ptr<CueAudio> cue = std::move(pending_cue_);
    if (!cue || QString::fromStdString(cue->audio_path) != loaded_file) return false;
    run_with(cue.get());
    return true;
}

void SplitLaunch::run_with(const CueAudio* cue) {
    const QString file = window_.current_file();
    if (running_ || file.isEmpty() || window_.launcher().running()) return;
    window_.stop_player();
    const double length_s = static_cast<double>(window_.current_duration_us()) / 1e6;

    SplitDialog dialog(file, length_s, &window_);
    if (cue) dialog.use_cue_sheet(pending_cue_path_, cue->sheet, cue->file_entry);
    if (platform::services().run_modal(dialog) != QDialog::Accepted || dialog.parts().empty())
        return;

    window_.position_slider()->set_boundary_marks(boundary_times(dialog.parts(), length_s));
    marked_file_ = file;

    const QString folder = window_.output_folder_text();
    if (!output_folder_ok(folder, file)) return;

    SplitRunRequest request;
    request.input_path = file;
    request.output_folder = folder;
    request.parts = dialog.parts();
    request.reencode = dialog.reencode();
    request.params = dialog.encode_params();
    running_ = true;
    update_enabled();
    run_split_in_window(&window_, request);
    running_ = false;
    update_enabled();
}

// The checks of a cut's launch, with its messages: the folder is set and is a
// folder, a file can be made in it, and it has room for the whole input.
bool SplitLaunch::output_folder_ok(const QString& folder, const QString& file) {
    if (!make_missing_output_folder(&window_, folder)) return false;
    const FolderCheck check =
        check_output_folder(folder.toStdString(), total_file_bytes({file.toStdString()}));
    if (!check.ok()) {
        platform::services().message_box(
            &window_, folder_refusal_text(check, path_extension(file.toStdString())),
            ui_text(texts::app_name));
        return false;
    }
    window_.set_output_folder(folder);
    return true;
}

void MainWindow::split_file() {
    if (cut_file_or_tell()) split_launch_->run();
}

}  // namespace tonvale

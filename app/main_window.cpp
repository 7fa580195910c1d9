// Start-up, close and the window's own events and messages.

#include "app/main_window.h"

#include <algorithm>
#include <optional>

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QUrl>
#include <QWindow>

#include "app/app_settings.h"
#include "app/clip_editor.h"
#include "app/conversion_launcher.h"
#include "app/edit_history.h"
#include "app/job_notices.h"
#include "app/keyboard_shortcuts.h"
#include "app/launch_support.h"
#include "app/merge_list.h"
#include "app/output_folder.h"
#include "app/playback_controller.h"
#include "app/split_launch.h"
#include "app/waveform_attach.h"
#include "app/window_labels.h"
#include "controls/bitmap_slider.h"
#include "controls/check_list.h"
#include "controls/mode_tab_bar.h"
#include "controls/skin_palette.h"
#include "controls/time_edit.h"
#include "dialogs/failure_text.h"
#include "dialogs/output_format.h"
#include "engine/job/conversion_job.h"
#include "engine/time/time_code.h"
#include "platform/resources.h"

namespace tonvale {

namespace {

// The window's background until the skin's scheme is applied.
const QColor kDialogColour = skin_grounds(SkinScheme::Light).window;

}  // namespace

MainWindow::MainWindow(QWidget* parent)
    : QDialog(parent), playback_(std::make_unique<PlaybackController>()) {
    setWindowIcon(platform::icon(platform::Artwork::WindowIcon));
    // The platform's close shortcut (Ctrl+W) and Ctrl+Q close the window as
    // its close box does; Enter and Escape never do.
    for (const QKeySequence& key :
         {QKeySequence(QKeySequence::Close), QKeySequence(Qt::CTRL | Qt::Key_Q)}) {
        auto* shortcut = new QShortcut(key, this);
        connect(shortcut, &QShortcut::activated, this, &QWidget::close);
    }
    launcher_ = std::make_unique<ConversionLauncher>(*this);
    for (QTimer* timer : {&position_timer_, &monitor_timer_}) timer->setTimerType(Qt::PreciseTimer);
    position_timer_.setInterval(100);
    monitor_timer_.setInterval(500);
    connect(&position_timer_, &QTimer::timeout, this, [this] { position_timer_tick(); });
    connect(&monitor_timer_, &QTimer::timeout, this, [this] {
        launcher_->monitor_conversion();
        follow_job_progress();
    });
    connect(playback_.get(), &PlaybackController::state_changed, this,
            [this](PlaybackController::State state) { playback_state_changed(state); });
    set_up();
}

MainWindow::~MainWindow() {
    qApp->removeEventFilter(this);
    position_timer_.stop();
    monitor_timer_.stop();
    // The launcher may still reference the job; it goes first.
    launcher_.reset();
    playback_.reset();  // stops and joins a running playback
}

void MainWindow::set_up() {
    create_controls();
    output_folder_ = std::make_unique<OutputFolder>(output_box_, this);
    setAcceptDrops(true);

    // Settings: [DIR] open, [LANGUAGE] names and file, [PATH] name.
    output_folder_->set_open_when_done(app::read_open_folder_when_done());
    fill_language_combo();
    const QString start_folder = app::read_output_folder();

    mode_tab_->insertTab(0, QString());
    mode_tab_->insertTab(1, QString());
    mode_tab_->setCurrentIndex(0);
    connect(mode_tab_, &ModeTabBar::currentChanged, this, [this](int tab) { switch_mode(tab); });
    merge_list_ = std::make_unique<MergeList>(file_list_);
    // The cut mode counts the list's stretches and marks the loaded file's.
    connect(merge_list_.get(), &MergeList::rows_changed, this, [this] { show_merge_stretches(); });
    connect(this, &MainWindow::current_file_loaded, this, [this] { show_merge_stretches(); });
    load_language();

    // Tooltips are looked up at each request (event()/eventFilter()).
    qApp->installEventFilter(this);

    QPalette pal = palette();
    pal.setColor(QPalette::Window, kDialogColour);
    setPalette(pal);
    setAutoFillBackground(true);

    skin_controls();
    connect(position_slider_, &BitmapSlider::view_changed, this, [this] { note_view_change(); });
    waveform_ = attach_waveform(*this);
    create_time_controls();
    create_clip_editor();
    connect_control_signals();
    attach_waveform_editing(*this);
    attach_keyboard_shortcuts(*this);
    attach_edit_history(*this);
    keep_labels_current(*this);
    order_tabs_by_layout(*this);
    apply_skin_colours();

    output_folder_->start_with(start_folder);

    // Reset the player controls.
    position_slider_->set_limits(0, 1000, false);
    position_slider_->set_position(0);

    app::load_merge_format();  // MP3, 128k, 44100 Hz, stereo unless setting.ini says otherwise
    playback_->clear_ended();
    split_launch_ = std::make_unique<SplitLaunch>(*this, split_button_);
    create_recent_menu();
    connect(this, &MainWindow::conversion_starting, this, [] { job_notices().progress(0); });
    controls_placed_ = true;
    apply_language_direction();
    restore_placement();
}

void MainWindow::restore_placement() {
    const std::optional<QRect> saved = app::read_window_geometry();
    if (saved) {
        QRect r = *saved;
        r.setSize(r.size().expandedTo(minimumSize()));
        // A place on no screen any more (a screen unplugged): the size only,
        // and the desktop places the window.
        if (QGuiApplication::screenAt(r.center()))
            setGeometry(r);
        else
            resize(r.size());
    }
    if (app::read_window_maximized()) setWindowState(windowState() | Qt::WindowMaximized);
    follow_window_size();
}

void MainWindow::show_title() {
    QString title = app::text(texts::app_name) + QLatin1Char(' ') + app::text(texts::app_version);
    if (!current_file_.isEmpty())
        title = QFileInfo(current_file_).fileName() + QStringLiteral(" \u2014 ") + title;
    setWindowTitle(title);
}

void MainWindow::show_desktop_texts() {
    show_title();
    if (recent_button_) {
        recent_button_->setToolTip(app::text(texts::recent_files));
        recent_button_->setAccessibleName(app::text(texts::recent_files));
    }
}

void MainWindow::follow_job_progress() {
    if (!launcher_->running()) return;
    const ConversionJob& j = job();
    const int total = std::max(1, j.display_total);
    const int current = std::clamp(j.read_current_input(), 0, total);
    const int percent = current < total ? std::clamp(j.progress_percent.load(), 0, 100) : 0;
    job_notices().progress((current * 100 + percent) / total);
}

// What the job that just ended wrote, or why it wrote nothing, in a line.
QString MainWindow::job_outcome() const {
    const ConversionJob& j = *job_;
    for (int i = 0; i < j.input_count && i < static_cast<int>(j.input_paths.size()); ++i) {
        const FailureCause& cause = j.failure[static_cast<std::size_t>(i)];
        if (j.read_status(i) != kStatusFailed || !cause.failed()) continue;
        // FFmpeg's "exit" code: the input ended where the user stopped the job.
        if (cause.error == error_tag('E', 'X', 'I', 'T')) return app::text(texts::notice_stopped);
        return app::text(texts::notice_failed)
            .arg(QFileInfo(QString::fromStdString(j.input_paths[static_cast<std::size_t>(i)]))
                     .fileName(),
                 failure_text(cause));
    }
    const QFileInfo written(j.output_paths.empty() ? QString()
                                                   : QString::fromStdString(j.output_paths[0]));
    if (!written.filePath().isEmpty() && written.isFile())
        return app::text(texts::notice_written).arg(written.fileName());
    if (j.stop_is_requested()) return app::text(texts::notice_stopped);
    return app::text(texts::notice_job_failed);
}

// The clip's start and end entries, its length and the position slider,
// kept in step by one editor; a moved point moves the player.
void MainWindow::create_clip_editor() {
    clip_ = std::make_unique<ClipEditor>(ClipEditor::Controls{
        start_time_control_, end_time_control_, clip_start_text_, clip_end_text_,
        qobject_cast<QLabel*>(control(kClipLength)), position_slider_});
    connect(clip_.get(), &ClipEditor::position_follows, this,
            [this](int ms) { position_follows(ms); });
    clip_->clear_texts();
}

// What the user does on the time boxes and the slider reaches the window
// once the control's own event has ended (queued).
void MainWindow::connect_control_signals() {
    connect(
        start_time_control_, &TimeEdit::time_changed, this,
        [this] { take_typed_time(ClipEditor::Point::Start); }, Qt::QueuedConnection);
    connect(
        end_time_control_, &TimeEdit::time_changed, this,
        [this] { take_typed_time(ClipEditor::Point::End); }, Qt::QueuedConnection);
    connect(
        position_slider_, &BitmapSlider::position_dragged, this, [this] { slider_dragged(); },
        Qt::QueuedConnection);
}

// Every colour from the skin, in the scheme (light or dark) of the desktop,
// now and whenever it changes; the list's own background again on top.
void MainWindow::apply_skin_colours() { follow_desktop_scheme(this, file_list_); }

ConversionJob& MainWindow::job() {
    if (!job_) job_ = std::make_unique<ConversionJob>();
    return *job_;
}

MainWindow::Control MainWindow::control_of(const QWidget* w) const {
    for (int c = 0; c < kControlCount; ++c)
        if (controls_[c] == w) return static_cast<Control>(c);
    return kControlCount;
}

QString MainWindow::control_text(Control control) const {
    QWidget* w = this->control(control);
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
    return {};
}

void MainWindow::start_monitor_timer() { monitor_timer_.start(); }

void MainWindow::stop_monitor_timer() { monitor_timer_.stop(); }

TimeEdit* MainWindow::time_box_of(const QWidget* w) const {
    for (; w && w != this; w = w->parentWidget()) {
        if (w == start_time_control_) return start_time_control_;
        if (w == end_time_control_) return end_time_control_;
    }
    return nullptr;
}

bool MainWindow::take_typed(QWidget* where) {
    if (TimeEdit* time_box = time_box_of(where)) {
        time_box->keep_typed();
        take_typed_time(time_box == start_time_control_ ? ClipEditor::Point::Start
                                                        : ClipEditor::Point::End);
        return true;
    }
    if (output_folder_->holds(where)) {
        output_folder_->take_typed();
        return true;
    }
    return false;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    const bool ours = widget && (widget == this || isAncestorOf(widget));
    if (ours && event->type() == QEvent::ToolTip) {
        // The nearest named control answers; texts follow a language switch.
        for (QWidget* w = widget; w && w != this; w = w->parentWidget()) {
            const Control id = control_of(w);
            if (id == kControlCount) continue;
            const QString text = tooltip_with_keys(id, tooltip_text(id));
            if (text.isEmpty()) {
                // Controls without a text of their own (the title link shows
                // its target) answer for themselves.
                if (id == kTitleLink) break;
                QToolTip::hideText();
            } else {
                QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text, w);
            }
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    // Escape never closes the window (the controls that can, cancel a drag
    // or a typed time with it before it gets here).
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    // Enter never closes the window: in a time box it confirms the typed
    // time (the playback and the selection follow), in the output folder box
    // the typed folder; on a button it presses it.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // (The time boxes and the output folder box take their Enter through
    // the key table.)
    if (enter && !qobject_cast<QAbstractButton*>(focusWidget())) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void MainWindow::mousePressEvent(QMouseEvent* event) {
    // Dragging any free part of the window moves it.
    if (event->button() == Qt::LeftButton && windowHandle()) {
        windowHandle()->startSystemMove();
        event->accept();
        return;
    }
    QDialog::mousePressEvent(event);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    event->acceptProposedAction();
    if (!paths.isEmpty()) {
        // Handled after the drop has finished, so the source is not kept waiting.
        QTimer::singleShot(0, this, [this, paths] { add_dropped_files(paths); });
    }
}

void MainWindow::job_ended() {
    if (job_) job_notices().ended(job_outcome());
    // The slider shows what the clip controls hold, whatever the job did to
    // the waveform and the position.
    if (!current_file_.isEmpty() && cut_mode()) {
        emit current_file_loaded(current_file_);  // the waveform again (from its cache)
        clip_->take_typed_point(ClipEditor::Point::Start);
        clip_->take_typed_point(ClipEditor::Point::End);
        // The position text says where the position line now stands.
        set_text_if_changed(kPosition, QString::fromStdString(format_time_code(clip_end_ms())));
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!close_confirmed()) {
        event->ignore();
        return;
    }
    if (launcher_->running()) launcher_->stop_for_close();
    QDialog::closeEvent(event);
}

bool MainWindow::close_confirmed() {
    if (closing_for_signal_) return true;
    if (launcher_->running()) return ask_yes_no(this, app::text(texts::close_while_running));
    const QString done = app::text(texts::row_done);
    for (int row = 0; row < merge_list_->row_count(); ++row)
        if (merge_list_->text(row, MergeList::kStatus) != done)
            return ask_yes_no(this, app::text(texts::close_with_unmerged_rows));
    return true;
}

void MainWindow::close_for_signal() {
    closing_for_signal_ = true;
    launcher_->stop_for_close();
    // Dialogs and message boxes over the window end first; their own loops
    // return once this handler has, and the window then closes.
    for (QWidget* modal = QApplication::activeModalWidget(); modal && modal != this;) {
        modal->close();
        QWidget* next = QApplication::activeModalWidget();
        if (next == modal) break;
        modal = next;
    }
    QTimer::singleShot(0, this, [this] { close(); });
}

void MainWindow::done(int result) {
    save_on_close();
    QDialog::done(result);
}

void MainWindow::save_on_close() {
    emit closing();
    app::write_output_folder(output_folder_->last_read_text());
    // The size and place of the window as it is when not maximised.
    const QRect normal = normalGeometry();
    app::write_window_placement(normal.isValid() ? normal : QRect(pos(), default_size_),
                                isMaximized());
    stop();
    position_timer_.stop();
    monitor_timer_.stop();
}

}  // namespace tonvale

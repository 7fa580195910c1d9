// Add, drops and the merge list's commands (forwarded to the merge list).

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QProgressDialog>
#include <QToolButton>

#include "app/app_settings.h"
#include "app/clip_editor.h"
#include "app/main_window.h"
#include "app/merge_list.h"
#include "app/split_launch.h"
#include "controls/bitmap_slider.h"
#include "controls/control_button.h"
#include "engine/input/probe.h"
#include "engine/job/conversion_job.h"
#include "platform/services.h"

namespace tonvale {

namespace {

// The extensions of the audio files the probe accepts, as the Add dialog's
// filter offers them: those of every audio type the desktop entry names
// (res/desktop). Playlists, cue sheets and CD track stubs (.ram, .cue, .cda)
// hold no audio and are refused, so they are not offered; nor is .mp4 or
// .webm, which mostly hold video.
const char* const kAudioExtensions[] = {
    "aac", "ac3", "aif", "aifc", "aiff", "ape", "au",  "flac", "m4a", "m4b",  "mka", "mp2", "mp3",
    "mpa", "oga", "ogg", "opus", "ra",   "snd", "spx", "tta",  "wav", "weba", "wma", "wv",
};

// An Add of more files than this shows how far it has got (after a moment).
constexpr int kProgressAfterFiles = 4;
constexpr int kProgressDelayMs = 700;

}  // namespace

ProbeResult MainWindow::probe_file(const QString& path) { return probe(path.toStdString()); }

QString MainWindow::audio_file_patterns() {
    QStringList patterns;
    for (const char* extension : kAudioExtensions)
        patterns << QStringLiteral("*.") + QLatin1String(extension);
    return patterns.join(QLatin1Char(' '));
}

namespace {

// A picked path with "//" inside (not at its start) has them made single.
QString without_double_slashes(QString path) {
    if (path.indexOf(QLatin1Char('/'), 1) > 0)
        while (path.contains(QStringLiteral("//")))
            path.replace(QStringLiteral("//"), QStringLiteral("/"));
    return path;
}

// What the merge list's format column says of every row (the merged file's
// format is chosen in the format settings).
const char* const kFormatEntry = "MP3-MPEG Layer-3 Audio(*.mp3)";

QString refusal_text(const QString& path) {
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const QString name = slash < 0 ? path : path.mid(slash + 1);
    return app::text(texts::cannot_add) + name + QLatin1Char(' ') +
           app::text(texts::not_audio_file);
}

}  // namespace

void MainWindow::append_row(const QString& path, const ProbeResult& probed) {
    merge_list_->append(path, probed.start_time_us, probed.duration_us,
                        QString::fromLatin1(kFormatEntry), app::text(texts::status_ready));
}

void MainWindow::remember_loaded_file(const QString& path, std::int64_t start_us,
                                      std::int64_t duration_us) {
    current_file_ = path;
    current_start_us_ = start_us;
    current_duration_us_ = duration_us;
    clip_->set_file_span(current_start_us_, current_duration_us_);
    show_title();
}

void MainWindow::load_cut_file(const QString& path, std::int64_t start_us,
                               std::int64_t duration_us) {
    remember_loaded_file(path, start_us, duration_us);
    if (cut_mode()) set_text_if_changed(kFileText, path);
    set_loaded_looks();
    play_button_->setEnabled(true);
    stop_button_->setEnabled(true);
    // The slider seeks, selects and zooms whether or not anything plays.
    position_slider_->setEnabled(true);
    // The whole file as the clip, until the user marks a stretch.
    show_whole_file_clip();
    emit current_file_loaded(path);
}

void MainWindow::add_files() {
    if (adding_) return;
    using app::text;
    const QStringList filters = {
        // The cut mode also takes a cue sheet: the audio file it names is loaded.
        text(texts::filter_audio_files) + QStringLiteral(" (") + audio_file_patterns() +
            (cut_mode() ? QStringLiteral(" *.cue") : QString()) + QLatin1Char(')'),
        text(texts::filter_mp3_files) + QStringLiteral("(*.mp3)"),
        text(texts::filter_all_files) + QStringLiteral("(*)"),
    };
    // The folder last added from; at first, or when it has gone, the music
    // folder (else the home folder), never the folder the program started in.
    QString folder = app::read_add_folder();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = app::default_output_folder();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
    const QStringList paths =
        platform::services().open_file_names(this, QString(), filters, folder);
    if (paths.isEmpty()) return;
    app::write_add_folder(QFileInfo(paths.last()).absolutePath());
    add_picked_files(paths);
}

void MainWindow::create_recent_menu() {
    recent_button_ = new QToolButton(this);
    recent_button_->setArrowType(Qt::DownArrow);
    recent_button_->setAutoRaise(true);
    recent_button_->setFocusPolicy(Qt::NoFocus);  // the menu is also Add's right-click menu
    recent_menu_ = new QMenu(this);
    connect(recent_button_, &QToolButton::clicked, this, [this] {
        recent_menu_->popup(recent_button_->mapToGlobal(QPoint(0, recent_button_->height())));
    });
    connect(recent_menu_, &QMenu::aboutToShow, this, [this] { fill_recent_menu(); });
    add_button_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(add_button_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { recent_menu_->popup(add_button_->mapToGlobal(at)); });
    place_recent_button();
    recent_button_->show();
    show_desktop_texts();
}

// The files added last, newest first, each by its name and folder; the list
// as the settings file holds it when the menu opens (another window may have
// added to it).
void MainWindow::fill_recent_menu() {
    using app::text;
    recent_menu_->clear();
    recent_menu_->setTitle(text(texts::recent_files));
    const QStringList files = app::read_recent_files();
    if (files.isEmpty()) {
        recent_menu_->addAction(text(texts::recent_none))->setEnabled(false);
        return;
    }
    const QFontMetrics metrics(recent_menu_->font());
    for (int i = 0; i < files.size(); ++i) {
        const QFileInfo info(files[i]);
        const QString folder =
            metrics.elidedText(QDir::toNativeSeparators(info.absolutePath()), Qt::ElideMiddle, 320);
        // Ampersands in a name are shown, not taken for shortcut marks.
        QString name = info.fileName();
        name.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* action = recent_menu_->addAction(
            QStringLiteral("&%1  %2  (%3)").arg((i + 1) % 10).arg(name, folder));
        action->setToolTip(files[i]);
        action->setData(files[i]);
        const QString path = files[i];
        connect(action, &QAction::triggered, this, [this, path] { open_recent_file(path); });
    }
    recent_menu_->addSeparator();
    connect(recent_menu_->addAction(text(texts::recent_clear)), &QAction::triggered, this,
            [] { app::write_recent_files({}); });
}

void MainWindow::open_recent_file(const QString& path) {
    if (!QFileInfo(path).isFile()) {
        QStringList files = app::read_recent_files();
        files.removeAll(path);
        app::write_recent_files(files);
    }
    add_picked_files({path});
}

void MainWindow::add_picked_files(const QStringList& paths) { add_paths(paths, false); }

void MainWindow::add_dropped_files(const QStringList& paths) { add_paths(paths, true); }

// Add and drops alike: every path is tried, the files not taken are named
// together once the others are in. In the cut mode the last file taken is
// loaded and played; in the merge mode each becomes a row, and a drop makes
// the last one the cut mode's file too.
void MainWindow::add_paths(const QStringList& paths, bool dropped) {
    if (adding_ || paths.isEmpty()) return;
    adding_ = true;
    const bool cut = cut_mode();

    std::unique_ptr<QProgressDialog> progress;
    if (paths.size() > kProgressAfterFiles) {
        progress =
            std::make_unique<QProgressDialog>(QString(), QString(), 0, int(paths.size()), this);
        progress->setWindowModality(Qt::WindowModal);
        progress->setMinimumDuration(kProgressDelayMs);
        progress->setAutoClose(false);
    }
    QString taken;  // the last file taken
    ProbeResult taken_probe;
    QStringList taken_all;  // every file taken, for the recent files
    QStringList refused;    // every name not added is named once the Add is over
    for (int i = 0; i < paths.size(); ++i) {
        // The window keeps painting (and the progress shows) between two probes.
        if (progress) {
            progress->setLabelText(QStringLiteral("%1 / %2").arg(i + 1).arg(paths.size()));
            progress->setValue(i);
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

        QString path = without_double_slashes(paths[i]);
        if (cut) {
            QString cue_refusal;
            path = split_launch_->resolve_cue(path, cue_refusal);
            if (!cue_refusal.isEmpty()) {
                refused << cue_refusal;
                continue;
            }
        }
        const ProbeResult probed = probe_file(path);
        if (!probed.accepted()) {
            refused << refusal_text(path);
            continue;
        }
        if (!cut) append_row(path, probed);
        taken = path;
        taken_all << path;
        taken_probe = probed;
    }
    progress.reset();
    app::remember_recent_files(taken_all);
    const bool load = !taken.isEmpty() && (cut || dropped);
    if (load) load_cut_file(taken, taken_probe.start_time_us, taken_probe.duration_us);
    adding_ = false;
    if (!refused.isEmpty())
        platform::services().message_box(this, refused.join(QLatin1Char('\n')), QString());

    if (cut && load) {
        stop();
        if (!split_launch_->open_pending_cue(current_file_))
            toggle_playback();  // starts once the previous playback has closed
    }
}

void MainWindow::add_selection_to_merge_list() {
    if (!cut_file_or_tell()) return;
    const int start = clip_start_ms();
    const int end = clip_end_ms();
    if (end <= start) {
        platform::services().message_box(this, app::text(texts::clip_time_wrong),
                                         app::text(texts::app_name));
        return;
    }
    merge_list_->append_stretch(current_file_, start, end, QString::fromLatin1(kFormatEntry),
                                app::text(texts::status_ready));
}

void MainWindow::show_merge_stretches() {
    set_text_if_changed(kStretchCount,
                        app::text(texts::stretch_count).arg(merge_list_->stretch_count()));
    std::vector<std::pair<qint64, qint64>> bands;
    if (!current_file_.isEmpty())
        for (const MergeList::Span& s : merge_list_->stretches_of(current_file_))
            bands.emplace_back(s.start_ms, s.end_ms);
    position_slider_->set_marked_bands(std::move(bands));
}

void MainWindow::remove_selected_row() { merge_list_->remove_selected(); }

void MainWindow::remove_file() {
    remove_selected_row();
    stop();
    for (Control id : {kPosition, kFileEnd})
        set_text_if_changed(id, QStringLiteral("00:00:00.000"));
    clip_->clear_texts();
}

void MainWindow::remove_all_rows() { merge_list_->remove_all(); }

void MainWindow::move_row_up() { merge_list_->move_up(); }

void MainWindow::move_row_down() { merge_list_->move_down(); }

// ---- LaunchHost: the merge list ----

int MainWindow::merge_row_count() const { return merge_list_->row_count(); }

bool MainWindow::merge_row_checked(int row) const { return merge_list_->checked(row); }

void MainWindow::set_merge_row_checked(int row, bool checked) {
    merge_list_->set_checked(row, checked);
}

QString MainWindow::merge_row_text(int row, int column) const {
    return merge_list_->text(row, column);
}

void MainWindow::set_merge_row_text(int row, int column, const QString& text) {
    merge_list_->set_text(row, column, text);
}

bool MainWindow::merge_row_is_stretch(int row) const { return merge_list_->is_stretch(row); }

void MainWindow::set_current_file(const QString& path) {
    // A launch renames a mislabelled input and back: the same file, so the
    // probe values stay.
    current_file_ = path;
    if (cut_mode()) set_text_if_changed(kFileText, path);
    show_title();
}

bool MainWindow::cut_file_or_tell() {
    if (!current_file_.isEmpty()) return true;
    platform::services().message_box(this, app::text(texts::add_file_first),
                                     app::text(texts::app_name));
    return false;
}

}  // namespace tonvale

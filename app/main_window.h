#pragma once
// The main window: the cut mode (one loaded file, the preview player, the
// clip) and the merge mode (the merge list), the output folder and the
// language switch. It places the controls and wires together the objects
// that do one job each, which it owns:
//   PlaybackController  the player session and its state (Play/Pause/Stop,
//                       seeks, the selection being played)
//   ClipEditor          the clip's start and end: time boxes, clip texts,
//                       the length text, the slider's marks
//   MergeList           the merge mode's rows
//   OutputFolder        the output folder box, Browse, Find Target
// The window follows the playback's state_changed signal for the Play button
// and the clip editor's position_follows for the playback position; it polls
// the playback position and a conversion on its two timers (position_timer_,
// monitor_timer_). Its public commands and the
// LaunchHost calls forward to those objects. Every member function runs on
// the UI thread.
//
// The implementation is split by concern:
//   main_window.cpp           set-up, close, window events, the controls' signals
//   main_window_layout.cpp    the controls of the window at their places, skin,
//                             and at their edges when the window is resized
//   main_window_language.cpp  language texts, the language switch, tooltips
//   main_window_input.cpp     Add, drops, recent files, the merge list's commands
//   main_window_clip.cpp      the clip's commands, the mode switch
//   main_window_player.cpp    Play/Pause, Stop, Play Selection and seeks as shown,
//                             the position timer
//   main_window_output.cpp    output folder, Browse, Find Target, About

#include <array>
#include <memory>

#include <QDialog>
#include <QElapsedTimer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTimer>

#include "app/clip_editor.h"
#include "app/launch_host.h"
#include "app/playback_controller.h"
#include "platform/artwork.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;

namespace tonvale {

class BitmapSlider;
class CheckList;
class MergeList;
class OutputFolder;
class ControlButton;
class ModeTabBar;
class HyperLink;
class TimeEdit;
class ConversionLauncher;
class SplitLaunch;
class WaveformPresenter;
struct ConversionJob;
struct ProbeResult;

class MainWindow : public QDialog, public LaunchHost {
    Q_OBJECT
  public:
    // The window's controls by name; control() gives each one's widget.
    enum Control : int {
        kAdd,
        kRemoveAll,
        kPlay,
        kConvert,
        kFindTarget,
        kStartLabel,
        kEndLabel,
        kFileEnd,
        kClipLength,
        kBrowse,
        kOutputBox,
        kRemove,
        kAbout,
        kMerge,
        kFileList,
        kSetting,
        kStop,
        kSlider,
        kEndPoint,
        kStartPoint,
        kPosition,
        kOutputLabel,
        kLengthLabel,
        kModeTab,
        kGroup,
        kPlaySelection,
        kTitleLink,
        kClipStartText,
        kClipEndText,
        kHint,
        kFileText,
        kLanguageCombo,
        kLanguageLabel,
        kDown,
        kStartTime,
        kEndTime,
        kUp,
        kSplit,
        kCutOut,
        kToMergeList,
        kStretchCount,
        kControlCount
    };

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // ---- LaunchHost ----
    QWidget* host_widget() override { return this; }
    ConversionJob& job() override;
    bool cut_mode() const override;
    QString current_file() const override { return current_file_; }
    // The loaded file's length as heard, microseconds (0 when none).
    std::int64_t current_duration_us() const { return current_duration_us_; }
    void set_current_file(const QString& path) override;
    int clip_start_ms() const override;
    int clip_end_ms() const override;
    int merge_row_count() const override;
    bool merge_row_checked(int row) const override;
    void set_merge_row_checked(int row, bool checked) override;
    QString merge_row_text(int row, int column) const override;
    void set_merge_row_text(int row, int column, const QString& text) override;
    bool merge_row_is_stretch(int row) const override;
    QString output_folder_text() const override;
    void set_output_folder(const QString& folder) override;
    bool open_folder_when_done() const override;
    void set_open_folder_when_done(bool open) override;
    void stop_player() override { stop(); }
    void start_monitor_timer() override;
    void stop_monitor_timer() override;
    void job_starting() override { emit conversion_starting(); }
    void job_ended() override;

    // ---- the user's commands (bound to the controls; public for tests) ----
    void add_files();
    // The Add dialog's audio filter: "*.aac *.ac3 ..." (what the probe accepts).
    static QString audio_file_patterns();
    void add_dropped_files(const QStringList& paths);
    // A file of the recent files menu: added as Add adds it; a file that is
    // gone is refused as Add refuses it and leaves the list.
    void open_recent_file(const QString& path);
    // The recent files menu (the small arrow beside Add), filled when shown.
    QMenu* recent_menu() const { return recent_menu_; }
    QToolButton* recent_button() const { return recent_button_; }
    void remove_selected_row();
    void remove_file();
    void remove_all_rows();
    void move_row_up();
    void move_row_down();
    void set_start_point();
    void set_end_point();
    // The time box of `point` changed: the clip takes the time it shows.
    void take_typed_time(ClipEditor::Point point);
    // Enter where the user types: the time box holding `where` keeps its time
    // and the clip takes it, or the output folder box takes its folder.
    // False when `where` is in neither.
    bool take_typed(QWidget* where);
    void switch_mode(int tab);
    // Play/Pause: plays from the playhead, pauses, or goes on after a pause.
    void toggle_playback();
    // Stops the playback; the playhead goes back to the start.
    void stop();
    // Plays the clip from its start point to its end point.
    void play_selection();
    // The user dragged the slider's thumb: the playhead follows.
    void slider_dragged();
    // Moves the playhead to `ms` (clamped to the file), playing or not: the
    // playback seeks, the slider's thumb and the position text follow.
    void seek_to_ms(double ms);
    // True when the cut mode has a file to act on; otherwise says to add one
    // first. Every cut-mode command asks this before it acts.
    bool cut_file_or_tell();
    void browse_output_folder();
    void open_output_folder();
    void open_home_page();
    void open_format_settings();
    // Split…: the loaded file into parts (see split_launch.h).
    void split_file();
    // Cut out: writes the loaded file without the clip's stretch.
    void cut_out_selection();
    // To list: the clip's stretch of the loaded file becomes a ticked row of
    // the merge list, with its start and end.
    void add_selection_to_merge_list();
    void switch_language(int position);
    void load_language();
    // The tooltip text of a control, looked up at each request.
    QString tooltip_text(Control control) const;
    // SIGTERM or SIGINT: a running job is stopped as its Stop button stops it,
    // open dialogs and message boxes close, and the window closes as by its
    // close box (settings written).
    void close_for_signal();
    // The position timer's body (public so tests can run ticks without waiting).
    void position_timer_tick();
    // The window's size when the program starts afresh, and its smallest.
    QSize default_size() const { return default_size_; }
    // While playing, a zoomed view pages along with the playhead, unless the
    // pointer is busy on the slider or the user changed the view less than
    // this long ago.
    static constexpr int kViewFollowPauseMs = 3000;

    // ---- state, for the waveform and the tests ----
    BitmapSlider* position_slider() const { return position_slider_; }
    CheckList* file_list() const { return file_list_; }
    TimeEdit* start_time_control() const { return start_time_control_; }
    TimeEdit* end_time_control() const { return end_time_control_; }
    ModeTabBar* mode_tab() const { return mode_tab_; }
    QWidget* control(Control control) const { return controls_[control]; }
    QString control_text(Control control) const;
    // The named control that is `w` or holds it, or kControlCount for none.
    Control control_of(const QWidget* w) const;
    const PlaybackController& playback() const { return *playback_; }
    bool position_timer_running() const { return position_timer_.isActive(); }
    double playback_position_ms() const;
    // True while a playback runs or is still closing.
    bool playback_active() const;
    // True while a new playback waits for the previous one to close.
    bool playback_start_pending() const;
    // The playbacks started since the window opened (each Play from Idle).
    int playbacks_started() const;
    // True while an Add or a drop takes its files (it lets events through).
    bool adding() const { return adding_; }
    ConversionLauncher& launcher() { return *launcher_; }
    ClipEditor& clip() const { return *clip_; }
    MergeList& merge_list() const { return *merge_list_; }
    OutputFolder& output_folder() const { return *output_folder_; }

  signals:
    void current_file_loaded(const QString& path);
    // A launch passed its checks and its job starts now (never for a refused launch).
    void conversion_starting();
    void closing();

  protected:
    // The close box, Ctrl+Q and Ctrl+W: while a merge list holds rows that
    // were not merged, or a job runs, the user is asked first.
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The desktop switched between light and dark: the waveform is drawn
    // again in the skin's new scheme.
    void changeEvent(QEvent* event) override;

  private:
    // main_window.cpp
    void set_up();
    void save_on_close();
    // Where the window was when it last closed (settings), or its default
    // size, centred by the desktop; once, before the window is first shown.
    void restore_placement();
    // The title: the loaded file's name before the program's.
    void show_title();
    // The title and the recent files arrow's texts, in the language loaded.
    void show_desktop_texts();
    // A job's progress and end for the desktop (task bar, notification).
    void follow_job_progress();
    QString job_outcome() const;
    // The time box holding `w`, or null.
    TimeEdit* time_box_of(const QWidget* w) const;
    // Whether closing needs the user's word, and asks it; true to close.
    bool close_confirmed();

    // main_window_layout.cpp
    // The window's size and font, then every control at its template place.
    void create_controls();
    void create_template_controls();
    ControlButton* create_button(Control control, int x, int y, int cx, int cy,
                                 bool visible = true);
    QLabel* create_label(Control control, const QString& text, int x, int y, int cx, int cy);
    // Names `w` as `control` and gives it its template rectangle (dialog units).
    void place(QWidget* w, Control control, int x, int y, int cx, int cy, bool visible = true);
    void fit_one_line_heights();
    // Runs the command of the button `control` (one table for every button).
    void button_clicked(Control control);
    void launch_cut();
    void launch_merge();
    void skin_controls();
    // The stretch count's text and the waveform's bands of the loaded file's
    // stretches in the merge list, as the list holds them now.
    void show_merge_stretches();
    void place_output_row();
    void create_time_controls();
    void create_clip_editor();
    void connect_control_signals();
    void apply_skin_colours();
    void set_button_images(ControlButton* button, platform::Artwork normal,
                           platform::Artwork hover);
    void set_play_look();
    void set_pause_look();
    void set_loaded_looks();
    void set_text_if_changed(Control control, const QString& text);
    // Mirrors the window for a right-to-left language (and back).
    void apply_language_direction();
    // The controls follow the window's size: each keeps its distance to the
    // edges it is anchored to (main_window_layout.cpp), the waveform and the
    // merge list take the room gained or lost.
    void follow_window_size();
    void place_recent_button();

    // main_window_language.cpp
    void fill_language_combo();

    // main_window_input.cpp
    // The body of Add once the user has picked `paths`.
    void add_picked_files(const QStringList& paths);
    ProbeResult probe_file(const QString& path);
    // Add and drops: every path tried, the refused ones named together.
    void add_paths(const QStringList& paths, bool dropped);
    void append_row(const QString& path, const ProbeResult& probed);
    void load_cut_file(const QString& path, std::int64_t start_us, std::int64_t duration_us);
    // `path` becomes the loaded file, with its probed span (microseconds).
    void remember_loaded_file(const QString& path, std::int64_t start_us, std::int64_t duration_us);
    void fill_recent_menu();
    void create_recent_menu();

    // main_window_player.cpp
    void playback_state_changed(PlaybackController::State state);
    void start_position_timer();
    void stop_position_timer();
    // The whole file as the clip (the clip editor) and the file's end text.
    void show_whole_file_clip();
    // The clip editor moved the playhead to a typed point: the position and
    // its text follow.
    void position_follows(int ms);
    // The slider's view changed: unless the window paged it, the user did.
    void note_view_change();
    // While playing: a zoomed view that no longer shows the playhead moves
    // to the page that begins at it.
    void page_view_to(double position_ms);

    // Controls (owned by the Qt parent chain), each also under its name.
    std::array<QWidget*, kControlCount> controls_{};
    ControlButton* add_button_ = nullptr;
    ControlButton* convert_button_ = nullptr;
    ControlButton* remove_button_ = nullptr;
    ControlButton* browse_button_ = nullptr;
    ControlButton* find_target_button_ = nullptr;
    ControlButton* about_button_ = nullptr;
    ControlButton* merge_button_ = nullptr;
    ControlButton* setting_button_ = nullptr;
    ControlButton* play_button_ = nullptr;
    ControlButton* stop_button_ = nullptr;
    ControlButton* start_point_button_ = nullptr;
    ControlButton* end_point_button_ = nullptr;
    ControlButton* play_selection_button_ = nullptr;
    ControlButton* remove_all_button_ = nullptr;
    ControlButton* up_button_ = nullptr;
    ControlButton* down_button_ = nullptr;
    ControlButton* split_button_ = nullptr;
    ControlButton* cut_out_button_ = nullptr;
    ControlButton* to_merge_list_button_ = nullptr;
    CheckList* file_list_ = nullptr;
    BitmapSlider* position_slider_ = nullptr;
    ModeTabBar* mode_tab_ = nullptr;
    TimeEdit* start_time_control_ = nullptr;
    TimeEdit* end_time_control_ = nullptr;
    HyperLink* title_link_ = nullptr;
    QComboBox* output_box_ = nullptr;
    QComboBox* language_combo_ = nullptr;
    QLineEdit* clip_start_text_ = nullptr;
    QLineEdit* clip_end_text_ = nullptr;
    QGroupBox* group_box_ = nullptr;
    QToolButton* recent_button_ = nullptr;
    QMenu* recent_menu_ = nullptr;
    WaveformPresenter* waveform_ = nullptr;  // owned by the slider
    bool waveform_dark_ = false;             // the scheme the waveform was last drawn in

    QSize default_size_;
    // The size the controls are placed for (follow_window_size moves them
    // from there to the window's size).
    QSize laid_out_size_;

    // While playing: the position shown follows the playback (every 100 ms).
    QTimer position_timer_;
    // While a job runs: its progress is shown (every 500 ms).
    QTimer monitor_timer_;
    std::unique_ptr<ConversionJob> job_;
    std::unique_ptr<ConversionLauncher> launcher_;
    std::unique_ptr<PlaybackController> playback_;
    std::unique_ptr<ClipEditor> clip_;
    std::unique_ptr<MergeList> merge_list_;
    std::unique_ptr<OutputFolder> output_folder_;
    std::unique_ptr<SplitLaunch> split_launch_;

    QString current_file_;
    // Probe values of current_file_ (microseconds).
    std::int64_t current_start_us_ = 0;
    std::int64_t current_duration_us_ = 0;
    bool title_link_attached_ = false;
    bool controls_placed_ = false;  // set_up has placed every control

    // Add: a long run of probes shows how far it has got.
    bool adding_ = false;

    // The window is closing for a signal: no question is asked.
    bool closing_for_signal_ = false;
    // Since the user last zoomed or scrolled the waveform (invalid: never).
    QElapsedTimer user_view_change_;
    bool paging_view_ = false;  // the window is moving the view itself
};

}  // namespace tonvale

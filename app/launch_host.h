#pragma once
// What the conversion launches need from the main window (the job record,
// the clip, the merge list's rows, the output folder, the progress timer).
// The main window implements it; tests may use a stand-in. UI thread only:
// the launcher calls these from the launches and from the queued call that
// brings a run's end.

#include <QString>

class QWidget;

namespace tonvale {

struct ConversionJob;

class LaunchHost {
  public:
    virtual ~LaunchHost() = default;

    // The window everything is shown over (parent of message boxes and dialogs).
    virtual QWidget* host_widget() = 0;

    // The one job record of the process, created on first use.
    virtual ConversionJob& job() = 0;

    // True while the cut tab is shown, false in the merge mode.
    virtual bool cut_mode() const = 0;

    // The file loaded in the cut mode (empty when none). The launches never
    // rename it; set_current_file is for the window's own loading.
    virtual QString current_file() const = 0;
    virtual void set_current_file(const QString& path) = 0;

    // Clip points from the two time entry controls, in milliseconds.
    virtual int clip_start_ms() const = 0;
    virtual int clip_end_ms() const = 0;

    // Merge list: rows 0..n-1; columns as MergeList::Column numbers them.
    virtual int merge_row_count() const = 0;
    virtual bool merge_row_checked(int row) const = 0;
    virtual void set_merge_row_checked(int row, bool checked) = 0;
    virtual QString merge_row_text(int row, int column) const = 0;
    virtual void set_merge_row_text(int row, int column, const QString& text) = 0;
    // True for a row that holds a stretch of a file (sent from the cut mode),
    // not a whole file.
    virtual bool merge_row_is_stretch(int row) const {
        (void)row;
        return false;
    }

    // The text of the output folder box, and the folder the window keeps.
    virtual QString output_folder_text() const = 0;
    virtual void set_output_folder(const QString& folder) = 0;

    // "Open the output folder when done" (saved as [DIR] open by the progress window).
    virtual bool open_folder_when_done() const = 0;
    virtual void set_open_folder_when_done(bool open) = 0;

    // Stops the preview player (does not block the window).
    virtual void stop_player() = 0;

    // The progress timer (500 ms): the window calls
    // ConversionLauncher::monitor_conversion on each tick, which only paints
    // the progress window; the job's end comes to the launcher by itself.
    virtual void start_monitor_timer() = 0;
    virtual void stop_monitor_timer() = 0;

    // A launch passed its checks: its worker starts now (the player has just
    // been stopped). A refused launch never calls this.
    virtual void job_starting() {}

    // A job has ended (finished, failed or stopped) and the worker has let go
    // of its files.
    virtual void job_ended() {}
};

}  // namespace tonvale

#pragma once
// Undo and redo of the user's edits: the cut mode's selection (its start and
// end, however they were set: typed, Set Start/End, a drag on the waveform)
// and the merge list (rows added, removed, moved, ticked, their times).
//
// Each step holds the state before and after it (the clip's points and the
// list's rows), so every way of editing is undone the same way. A step is
// recorded at the next turn of the event loop after a change, so one command
// (an Add of several files, a drag) is one step; a drag on the waveform
// becomes a step when the mouse button is released, typing in a time box when
// the focus leaves it (until then the box's own undo works). Changes a job
// makes to the list (ticks, statuses) are no steps, and statuses and formats
// alone never make one. A selection belongs to its file: loading another file
// starts its selection afresh, and a step of another file's selection leaves
// the selection alone. The keys (Ctrl+Z, Ctrl+Shift+Z, Ctrl+Y) are rows of
// the window's key table.
// UI thread only.

#include <vector>

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUndoStack>

#include "app/merge_list.h"

namespace tonvale {

class MainWindow;

class EditHistory : public QObject {
    Q_OBJECT
  public:
    explicit EditHistory(MainWindow& window);

    // Records a pending change first, then steps back or forward; nothing
    // while a job runs.
    void undo();
    void redo();
    bool can_undo();
    bool can_redo();
    QUndoStack& stack() { return stack_; }

    // What the history compares and puts back.
    struct State {
        QString file;  // the loaded file the points belong to
        int start_ms = 0;
        int end_ms = 0;
        std::vector<MergeList::Row> rows;
        int selected_row = -1;
    };
    State capture() const;
    // Puts back `state`: the points when it is of the loaded file, the rows.
    void restore(const State& state);

  private:
    // A change happened: record it at the next turn of the event loop.
    void schedule();
    // Records the change since the last state as one step. Unless `now`, a
    // drag on the waveform or typing in a time box still going on waits.
    void record(bool now);
    bool user_busy() const;

    MainWindow& window_;
    QUndoStack stack_;
    QTimer record_timer_;
    State last_;
    bool restoring_ = false;
    bool job_seen_ = false;  // a job ran since the last record
};

// Makes the window's edit history (owned by the window).
void attach_edit_history(MainWindow& window);
// The window's edit history (attach_edit_history first).
EditHistory& edit_history(MainWindow& window);

}  // namespace tonvale

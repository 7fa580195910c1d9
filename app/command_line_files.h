#pragma once
// Files named when the program starts (`tonvale FILE...`, or a file
// manager's "Open with"): loaded as if dropped on the window. One file goes
// into the cut mode, several into the merge list. Runs on the UI thread.

#include <QStringList>

namespace tonvale {

class MainWindow;

// The file names given as arguments, made absolute against the current
// folder (empty names skipped).
QStringList command_line_files(const QStringList& names);

// Loads `paths` into `window` as a drop would: one file is loaded in the cut
// mode, several switch to the merge mode and go into its list. A file the
// probe refuses gets the same message as a refused drop.
void open_command_line_files(MainWindow& window, const QStringList& paths);

}  // namespace tonvale

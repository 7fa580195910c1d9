/*
 * Turns the file names of a command line into clean absolute paths and gives them to the window as
 * a drop, choosing the tab by how many there are.
 */
#include "app/command_line_files.h"

#include <QDir>
#include <QFileInfo>

#include "app/main_window.h"
#include "controls/mode_tab_bar.h"

namespace tonvale {

QStringList command_line_files(const QStringList& names) {
    QStringList files;
    // Relative names are resolved against this process's working directory, so this has to happen
    // before the paths go to another instance.
    for (const QString& name : names)
        if (!name.isEmpty()) files << QDir::cleanPath(QFileInfo(name).absoluteFilePath());
    return files;
}

void open_command_line_files(MainWindow& window, const QStringList& paths) {
    if (paths.isEmpty()) return;
    const int tab = paths.size() == 1 ? 0 : 1;
    if (window.mode_tab()->currentIndex() != tab) window.mode_tab()->setCurrentIndex(tab);
    window.add_dropped_files(paths);
}

}  // namespace tonvale

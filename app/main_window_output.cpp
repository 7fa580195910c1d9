// The output folder, Browse and Find Target (forwarded to the output folder),
// About and the format settings.

#include <string>
#include <vector>

#include <QApplication>

#include "app/app_settings.h"
#include "app/launch_support.h"
#include "app/main_window.h"
#include "app/merge_list.h"
#include "app/output_folder.h"
#include "dialogs/merge_format_dialog.h"
#include "engine/join/copy_join.h"
#include "engine/output/output_naming.h"
#include "platform/services.h"

namespace tonvale {

QString MainWindow::output_folder_text() const { return output_folder_->text(); }

void MainWindow::set_output_folder(const QString& folder) { output_folder_->set_folder(folder); }

bool MainWindow::open_folder_when_done() const { return output_folder_->open_when_done(); }

void MainWindow::set_open_folder_when_done(bool open) { output_folder_->set_open_when_done(open); }

void MainWindow::browse_output_folder() { output_folder_->browse(); }

void MainWindow::open_output_folder() { output_folder_->open(); }

void MainWindow::open_home_page() {
    const QString target = app::resolve_program_url(app::text(texts::help_address));
    if (!target.isEmpty()) platform::services().shell_open(target);
}

void MainWindow::open_format_settings() {
    MergeFormatDialog dialog(this);
    // "Same as the inputs" is offered when the ticked rows can be joined
    // without re-encoding; otherwise its tool tip says which file differs.
    std::vector<std::string> paths;
    for (int row = 0; row < merge_row_count(); ++row)
        if (merge_row_checked(row)) paths.push_back(utf8(merge_row_text(row, MergeList::kPath)));
    if (!paths.empty()) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const JoinVerdict verdict = check_join_files(paths);
        QApplication::restoreOverrideCursor();
        QString reason;
        if (!verdict.joinable && verdict.row >= 1 && verdict.row <= static_cast<int>(paths.size()))
            reason = QStringLiteral("%1 (%2)").arg(
                from_utf8(verdict.cause),
                from_utf8(std::string(path_file_name(paths[verdict.row - 1]))));
        dialog.set_copy_join(verdict.joinable, reason);
    }
    if (platform::services().run_modal(dialog) == QDialog::Accepted) app::save_merge_format();
}

}  // namespace tonvale

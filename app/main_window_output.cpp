// The output folder, Browse and Find Target (forwarded to the output folder),
// About and the format settings.

#include "app/app_settings.h"
#include "app/main_window.h"
#include "app/output_folder.h"
#include "dialogs/merge_format_dialog.h"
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
    if (platform::services().run_modal(dialog) == QDialog::Accepted) app::save_merge_format();
}

}  // namespace tonvale

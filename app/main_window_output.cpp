// The output folder, Browse, Find Target, About and the format settings.

#include <QComboBox>
#include <QDir>
#include <QFileInfo>

#include "app/app_settings.h"
#include "app/main_window.h"
#include "dialogs/merge_format_dialog.h"
#include "engine/launch_checks.h"
#include "platform/services.h"

namespace tonvale {

namespace {

const char* const kInvalidFolder =
    "Invalid directory! please click browse button to save as other directory";
const char* const kNoWriteRight = "No write right, please save to other directory!";

}  // namespace

QString MainWindow::output_folder_text() const {
    output_folder_text_ = output_box_->currentText();
    return output_folder_text_;
}

void MainWindow::set_output_folder(const QString& folder) { output_folder_ = folder; }

void MainWindow::add_output_folder_entry(const QString& folder) {
    if (output_box_->findText(folder) >= 0) return;
    // The box's list is kept sorted.
    int at = 0;
    while (at < output_box_->count() &&
           QString::compare(output_box_->itemText(at), folder, Qt::CaseInsensitive) < 0)
        ++at;
    output_box_->insertItem(at, folder);
}

void MainWindow::browse_output_folder() {
    auto& services = platform::services();
    for (;;) {
        QString folder = services.browse_folder(
            nullptr, QStringLiteral("Please select output folder:"), output_folder_);
        if (folder.isEmpty()) return;
        if (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) folder.chop(1);
        const FolderCheck check = check_output_folder(folder.toStdString(), 0);
        if (check.problem == FolderProblem::Missing ||
            check.problem == FolderProblem::NotADirectory) {
            services.message_box(this, QString::fromLatin1(kInvalidFolder), QString());
            continue;  // the picker again; the invalid folder is not used
        }
        if (!check.ok()) {
            // The write test failed: the file it tries is created
            // exclusively and only that file is removed again.
            services.message_box(this, QString::fromLatin1(kNoWriteRight), QString());
            return;
        }
        output_folder_text_ = folder;
        add_output_folder_entry(folder);
        output_folder_ = folder;
        app::write_output_folder(folder);
        output_box_->setEditText(output_folder_text_);
        return;
    }
}

void MainWindow::open_output_folder() {
    const QString folder = output_box_->currentText();
    if (!folder.isEmpty()) platform::services().shell_open(folder);
}

void MainWindow::open_home_page() {
    const QString target = app::resolve_program_url(app::text(texts::help_address));
    if (!target.isEmpty()) platform::services().shell_open(target);
}

void MainWindow::open_format_settings() {
    MergeFormatDialog dialog(this);
    if (platform::services().run_modal(dialog) == QDialog::Accepted) app::save_merge_format();
}

}  // namespace tonvale

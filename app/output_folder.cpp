/*
 * Keeps an editable folder box, its sorted entries and two remembered strings in step. Typed text
 * is read from the box on demand, while a folder from the picker passes a check before it reaches
 * the box, the entries and the saved setting.
 */
#include "app/output_folder.h"

#include <QComboBox>

#include "app/app_settings.h"
#include "engine/job/launch_checks.h"
#include "platform/services.h"

namespace tonvale {

OutputFolder::OutputFolder(QComboBox* box, QWidget* dialog_parent, QObject* parent)
    : QObject(parent), box_(box), dialog_parent_(dialog_parent) {}

void OutputFolder::start_with(const QString& folder) {
    folder_ = text_ = folder;
    box_->setEditText(text_);
}

QString OutputFolder::text() const {
    text_ = box_->currentText();
    return text_;
}

bool OutputFolder::holds(const QWidget* w) const {
    return w && (w == box_ || box_->isAncestorOf(w));
}

void OutputFolder::add_entry(const QString& folder) {
    // findText() matches letter case by default, so two folders that differ only in case both get
    // an entry and sort side by side.
    if (box_->findText(folder) >= 0) return;
    // The box's list is kept sorted.
    int at = 0;
    while (at < box_->count() &&
           QString::compare(box_->itemText(at), folder, Qt::CaseInsensitive) < 0)
        ++at;
    box_->insertItem(at, folder);
}

void OutputFolder::browse() {
    auto& services = platform::services();
    for (;;) {
        QString folder =
            services.browse_folder(nullptr, app::text(texts::choose_output_folder), folder_);
        if (folder.isEmpty()) return;
        // "/music/" becomes "/music", while the root "/" stays whole.
        if (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) folder.chop(1);
        // The 0 asks for no room on the disk, since no job's size is known yet.
        const FolderCheck check = check_output_folder(folder.toStdString(), 0);
        if (check.problem == FolderProblem::Missing ||
            check.problem == FolderProblem::NotADirectory) {
            services.message_box(dialog_parent_, app::text(texts::invalid_folder), QString());
            continue;  // the picker again; the invalid folder is not used
        }
        if (!check.ok()) {
            // The write test failed: the file it tries is created
            // exclusively and only that file is removed again.
            services.message_box(dialog_parent_, app::text(texts::folder_not_writable), QString());
            return;
        }
        text_ = folder;
        add_entry(folder);
        folder_ = folder;
        app::write_output_folder(folder);
        // Set last, so the box shows the picked folder whatever the insertion did to it.
        box_->setEditText(text_);
        return;
    }
}

void OutputFolder::open() const {
    const QString folder = box_->currentText();
    if (!folder.isEmpty()) platform::services().shell_open(folder);
}

}  // namespace tonvale

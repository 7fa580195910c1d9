/*
 * Lets tests run code that would normally open dialogs, by recording each request and answering
 * from queues and handlers filled in advance. A test queues its answers and registers its handlers
 * before it triggers the code, then inspects the recorded lists. ScopedServices makes such an
 * object the installed one.
 */
#include "tests/support/test_services.h"

namespace tonvale::platform {

void TestServices::message_box(QWidget*, const QString& text, const QString& caption) {
    messages.append({text, caption});
}

QStringList TestServices::open_file_names(QWidget*, const QString&, const QStringList& filters,
                                          const QString& start_dir) {
    file_dialog_filters = filters;
    last_start_dir = start_dir;
    return file_answers.isEmpty() ? QStringList{} : file_answers.dequeue();
}

QString TestServices::browse_folder(QWidget*, const QString&, const QString& start_dir) {
    last_start_dir = start_dir;
    return folder_answers.isEmpty() ? QString{} : folder_answers.dequeue();
}

bool TestServices::shell_open(const QString& folder_or_url) {
    shell_opened.append(folder_or_url);
    return shell_result;
}

void TestServices::beep() { ++beeps; }

int TestServices::run_modal(QDialog& dialog) {
    const QString name = QString::fromLatin1(dialog.metaObject()->className());
    modal_dialogs.append(name);
    const auto it = modal_handlers_.constFind(name);
    // The name is already recorded here, so handled and unhandled dialogs both appear in
    // modal_dialogs.
    if (it != modal_handlers_.constEnd()) return (*it)(dialog);
    return dialog.exec();
}

void TestServices::on_modal(const QString& class_name, std::function<int(QDialog&)> handler) {
    modal_handlers_.insert(class_name, std::move(handler));
}

// The old pointer is read before it is replaced, so nested scopes unwind correctly in reverse
// order.
ScopedServices::ScopedServices(Services& s) : previous_(installed_services()) { set_services(&s); }

ScopedServices::~ScopedServices() { set_services(previous_); }

}  // namespace tonvale::platform

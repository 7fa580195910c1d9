/*
 * Routes desktop requests through one replaceable object: services() picks the installed pointer,
 * or else a QtServices built on first use. The pointer and the OK text are plain globals without a
 * lock.
 */
#include "platform/services.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace tonvale::platform {

namespace {
Services* g_installed = nullptr;
QString g_ok_text;
}  // namespace

void set_message_box_ok_text(const QString& text) { g_ok_text = text; }

Services& services() {
    static QtServices qt_services;
    // The choice is made anew on each call, so a reference kept from earlier still names the old
    // object after set_services().
    return g_installed ? *g_installed : qt_services;
}

void set_services(Services* s) { g_installed = s; }

Services* installed_services() { return g_installed; }

void QtServices::message_box(QWidget* parent, const QString& text, const QString& caption) {
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent);
    // Ok was passed to the constructor, so button() finds it here; the text is read per box, and a
    // change shows from the next one on.
    if (!g_ok_text.isEmpty()) box.button(QMessageBox::Ok)->setText(g_ok_text);
    box.exec();
}

QStringList QtServices::open_file_names(QWidget* parent, const QString& title,
                                        const QStringList& filters, const QString& start_dir) {
    // Qt expects several name filters in one string, separated by ";;".
    return QFileDialog::getOpenFileNames(parent, title, start_dir,
                                         filters.join(QStringLiteral(";;")));
}

QString QtServices::browse_folder(QWidget* parent, const QString& title, const QString& start_dir) {
    return QFileDialog::getExistingDirectory(parent, title, start_dir);
}

QUrl shell_url(const QString& folder_or_url) {
    // A Windows-style drive path ("C:\x") parses as scheme "c"; only schemes of
    // two or more letters count as addresses.
    const QUrl url(folder_or_url, QUrl::StrictMode);
    if (url.isValid() && url.scheme().size() > 1) return url;
    return QUrl::fromLocalFile(QFileInfo(folder_or_url).absoluteFilePath());
}

bool QtServices::shell_open(const QString& folder_or_url) {
    if (folder_or_url.isEmpty()) return false;
    return QDesktopServices::openUrl(shell_url(folder_or_url));
}

void QtServices::beep() { QApplication::beep(); }

int QtServices::run_modal(QDialog& dialog) { return dialog.exec(); }

}  // namespace tonvale::platform

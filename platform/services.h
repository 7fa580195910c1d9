#pragma once
// What the window code needs from the desktop: message boxes, file and folder
// pickers, opening a folder or an address with the desktop's default action,
// the warning beep and running a modal dialog. The window code reaches them only
// through services(), so a test can install TestServices and run every window
// headless without blocking.
//
// Threads: user-interface thread only.

#include <QString>
#include <QStringList>
#include <QUrl>

class QDialog;
class QWidget;

namespace tonvale::platform {

class Services {
  public:
    virtual ~Services() = default;

    // A message box with an OK button; returns when the user has closed it.
    virtual void message_box(QWidget* parent, const QString& text, const QString& caption) = 0;

    // Multiple selection of existing files. `filters` are Qt name filters such as
    // "Audio files (*.mp3 *.wav)". Empty list = cancelled.
    virtual QStringList open_file_names(QWidget* parent, const QString& title,
                                        const QStringList& filters, const QString& start_dir) = 0;

    // An existing folder. Empty = cancelled.
    virtual QString browse_folder(QWidget* parent, const QString& title,
                                  const QString& start_dir) = 0;

    // Opens a local folder (a path) or an address (a URL with a scheme) with the
    // desktop's default action. Returns whether the desktop accepted it.
    virtual bool shell_open(const QString& folder_or_url) = 0;

    // The warning sound.
    virtual void beep() = 0;

    // Shows `dialog` modally and returns its result (QDialog::Accepted/Rejected
    // or the value given to done()).
    virtual int run_modal(QDialog& dialog) = 0;
};

// The caption of the message boxes' OK button (the user's language); empty
// gives Qt's own.
void set_message_box_ok_text(const QString& text);

// The services in use: the Qt implementation unless set_services() gave others.
Services& services();

// Installs `s` (not owned; must outlive its use). nullptr restores the Qt ones.
void set_services(Services* s);

// What set_services() installed last, or nullptr for the Qt implementation.
Services* installed_services();

// The Qt implementation (QMessageBox, QFileDialog, QDesktopServices,
// QApplication::beep, QDialog::exec).
class QtServices : public Services {
  public:
    void message_box(QWidget* parent, const QString& text, const QString& caption) override;
    QStringList open_file_names(QWidget* parent, const QString& title, const QStringList& filters,
                                const QString& start_dir) override;
    QString browse_folder(QWidget* parent, const QString& title, const QString& start_dir) override;
    bool shell_open(const QString& folder_or_url) override;
    void beep() override;
    int run_modal(QDialog& dialog) override;
};

// The QUrl that QtServices::shell_open() hands to the desktop: a string with a
// scheme of two or more letters ("https://…", "mailto:…") as it is, anything
// else as a local path made absolute.
QUrl shell_url(const QString& folder_or_url);

}  // namespace tonvale::platform

#pragma once
// Services for headless tests: nothing blocks, everything is recorded.
//
// - message boxes are recorded (text, caption) in order;
// - pickers answer from queues the test fills; an empty queue answers "cancelled";
// - shell opens are recorded and answer `shell_result`;
// - beeps are counted;
// - run_modal calls the handler registered for the dialog's class name
//   (QMetaObject::className(), e.g. "tonvale::MergeFormatDialog"), or dialog.exec()
//   when there is none (for dialogs that close themselves).
//
// Install with ScopedServices for the length of a test.

#include <functional>

#include <QDialog>
#include <QList>
#include <QMap>
#include <QQueue>

#include "platform/services.h"

namespace tonvale::platform {

class TestServices : public Services {
  public:
    struct Message {
        QString text;
        QString caption;
    };

    void message_box(QWidget* parent, const QString& text, const QString& caption) override;
    QStringList open_file_names(QWidget* parent, const QString& title, const QStringList& filters,
                                const QString& start_dir) override;
    QString browse_folder(QWidget* parent, const QString& title, const QString& start_dir) override;
    bool shell_open(const QString& folder_or_url) override;
    void beep() override;
    int run_modal(QDialog& dialog) override;

    // Registers the handler for dialogs of this class name; its return value
    // is run_modal's result. The handler may fill the dialog and call
    // accept()/reject() itself; the dialog is not shown.
    void on_modal(const QString& class_name, std::function<int(QDialog&)> handler);

    QList<Message> messages;           // every message box, in order
    QQueue<QStringList> file_answers;  // answers for open_file_names
    QQueue<QString> folder_answers;    // answers for browse_folder
    QStringList shell_opened;          // every shell_open argument, in order
    bool shell_result = true;          // what shell_open returns
    int beeps = 0;
    QStringList modal_dialogs;        // class names given to run_modal, in order
    QStringList file_dialog_filters;  // filters of the last open_file_names
    QString last_start_dir;           // start folder of the last picker

  private:
    QMap<QString, std::function<int(QDialog&)>> modal_handlers_;
};

// Installs a Services for its lifetime and restores the previous one after.
class ScopedServices {
  public:
    explicit ScopedServices(Services& s);
    ~ScopedServices();
    ScopedServices(const ScopedServices&) = delete;
    ScopedServices& operator=(const ScopedServices&) = delete;

  private:
    Services* previous_;
};

}  // namespace tonvale::platform

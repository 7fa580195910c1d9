#pragma once
// Where the outputs go: the output folder box (an editable list of the
// folders chosen before, kept sorted), Browse (a folder picker whose choice
// must be a writable folder), Find Target (opens the box's folder) and
// whether the folder opens when a job is done. Keeps two values: the folder
// the launches were last told of, and the box's text as last read back,
// which is what is saved on close.
//
// The box belongs to the window (it places it); message boxes and the picker
// are shown over `dialog_parent`. UI thread only.

#include <QObject>
#include <QString>

class QComboBox;
class QWidget;

namespace tonvale {

class OutputFolder : public QObject {
    Q_OBJECT
  public:
    OutputFolder(QComboBox* box, QWidget* dialog_parent, QObject* parent = nullptr);

    // The folder at start-up: the box shows it.
    void start_with(const QString& folder);

    // The box's text now (what the user typed or picked); remembered as the
    // text last read back.
    QString text() const;
    // The text last read back (or picked, or started with).
    QString last_read_text() const { return text_; }
    // The folder the launches were last told of.
    QString folder() const { return folder_; }
    void set_folder(const QString& folder) { folder_ = folder; }
    // Enter in the box: the typed text becomes the folder.
    void take_typed() { set_folder(text()); }

    // True when `w` is the box or lies inside it.
    bool holds(const QWidget* w) const;

    // Adds `folder` to the box's list (sorted, letter case ignored) unless
    // it is there already.
    void add_entry(const QString& folder);

    // Browse: asks for a folder until the user gives up or picks an existing
    // one; a writable folder becomes the folder, the box's text and list
    // entry and the saved setting, an unwritable one is refused.
    void browse();
    // Find Target: opens the box's folder in the desktop's file manager.
    void open() const;

    bool open_when_done() const { return open_when_done_; }
    void set_open_when_done(bool open) { open_when_done_ = open; }

  private:
    QComboBox* box_;
    QWidget* dialog_parent_;
    QString folder_;
    mutable QString text_;
    bool open_when_done_ = true;
};

}  // namespace tonvale

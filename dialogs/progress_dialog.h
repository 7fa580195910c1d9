#pragma once
// The progress window of a conversion. A launch shows it modally right after
// starting the worker; the launcher writes its two lines and two bars on each
// tick of the window's progress timer and closes it when the worker's end
// reaches the UI thread. The window offers a stop button and the "open
// directory after finished" box.
//
// Ways it closes:
//  - the stop button: asks the worker to stop, stops the progress timer,
//    closes (the box state is not saved);
//  - the close box, or close() from the launcher at the end of a job: saves
//    the box state as [DIR] open, then as the stop button;
//  - discard(), the launcher after a failure: closes without saving or stopping.
// Enter and Escape are swallowed: neither stops a conversion.
//
// UI thread only. The owner hooks must be set before the window is shown.

#include <functional>
#include <string>

#include <QDialog>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace tonvale {

class SolidLabel;

class ProgressDialog : public QDialog {
    Q_OBJECT

  public:
    // What the window needs from its owner (the main window's launch side).
    struct Owner {
        std::function<void()> request_stop;                   // sets the job's stop flag
        std::function<void()> stop_monitor_timer;             // stops the progress timer
        std::function<void(bool)> set_open_folder_when_done;  // box 1148 clicked
    };

    // `settings_file`: where [DIR] open is read and written; empty for the
    // program's settings file (program_settings_path()).
    explicit ProgressDialog(QWidget* parent = nullptr, std::string settings_file = {});

    void set_owner(Owner owner) { owner_ = std::move(owner); }

    // Monitor side; each writes only when the value differs from what is shown.
    // The file line is `name` followed by `progress`; a name too long for the
    // line loses its middle ("…"), so the progress stays in view, and the
    // whole name is the line's tooltip.
    void set_file_line(const QString& name, const QString& progress);
    void set_count_line(const QString& text);
    void set_input_progress(int percent);    // 0..100
    void set_overall_progress(int percent);  // 0..100

    // Ends the window without the closing path: no settings write, no stop.
    void discard();

    QString file_line() const;
    QString count_line() const;
    QProgressBar* input_bar() const { return input_bar_; }
    QProgressBar* overall_bar() const { return overall_bar_; }
    QCheckBox* open_box() const { return open_box_; }
    QPushButton* stop_button() const { return stop_button_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

  private:
    // The window's initialisation, run each time it is shown: texts from the
    // current language, box 1148 from [DIR] open.
    void initialise();
    void stop_clicked();

    std::string settings_file() const;

    Owner owner_;
    std::string settings_file_;
    QLabel* file_label_ = nullptr;
    QLabel* count_label_ = nullptr;
    SolidLabel* file_line_ = nullptr;
    SolidLabel* count_line_ = nullptr;
    QProgressBar* input_bar_ = nullptr;
    QProgressBar* overall_bar_ = nullptr;
    QCheckBox* open_box_ = nullptr;
    QPushButton* stop_button_ = nullptr;
    bool closing_ = false;
};

}  // namespace tonvale

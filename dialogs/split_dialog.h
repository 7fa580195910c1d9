#pragma once
// The split dialog: builds the list of parts one loaded file is cut into, from
// a list of times, equal lengths, a cue sheet or the silences found in the
// audio, shows the parts in a table (start, end and title editable) and hands
// the list and the output choice to the caller on OK.
//
// A cue sheet that names a file other than the loaded one is used only when
// the user confirms it stands for the loaded file; nothing the sheet names is
// opened. The silence search decodes the file on a thread of its own, shows
// its progress and can be stopped (by the same button, by Escape or by
// Cancel); the window never waits for it. Keyboard: Tab runs through the
// controls in reading order, Enter in a source field makes the parts, Enter
// elsewhere is OK (when there are parts), Escape cancels.
// UI thread only.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <QDialog>
#include <QString>

#include "engine/job/encode_params.h"
#include "engine/split/split_parts.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QTimer;

namespace tonvale {

struct CueSheet;

class SplitDialog : public QDialog {
    Q_OBJECT

  public:
    enum class Source { Times = 0, Every = 1, CueSheet = 2, Silence = 3 };
    enum Column { kNumberColumn, kStartColumn, kEndColumn, kLengthColumn, kTitleColumn };

    // `input_path`: the loaded file (UTF-8); `length_s`: its duration.
    SplitDialog(const QString& input_path, double length_s, QWidget* parent = nullptr);
    ~SplitDialog() override;

    // Asked when a cue sheet names no file of the loaded file's name: the
    // sheet's FILE entries; returns the index of the one that stands for the
    // loaded file, or -1 to refuse the sheet. Defaults to a question box (one
    // file) or a choice list (several). Tests replace it.
    using FileChooser = std::function<int(const QStringList& files, const QString& loaded_name)>;
    void set_file_chooser(FileChooser chooser) { choose_file_ = std::move(chooser); }

    // Opens with the tracks of a sheet already read, whose entry `file_entry`
    // was found beside it as the loaded file (see find_cue_audio).
    void use_cue_sheet(const QString& cue_path, const CueSheet& sheet,
                       const std::string& file_entry);

    // The result, valid after OK.
    const std::vector<SplitPart>& parts() const { return parts_; }
    bool reencode() const;
    EncodeParams encode_params() const;

    // Makes the parts from the chosen source (the silence search starts).
    void make_parts();
    bool scanning() const { return scan_thread_.joinable(); }

    // The controls, for tests.
    QComboBox* source_list() const { return source_list_; }
    QLineEdit* times_edit() const { return times_edit_; }
    QLineEdit* every_edit() const { return every_edit_; }
    QLineEdit* cue_edit() const { return cue_edit_; }
    QPushButton* browse_button() const { return browse_button_; }
    QDoubleSpinBox* threshold_box() const { return threshold_box_; }
    QDoubleSpinBox* min_silence_box() const { return min_silence_box_; }
    QPushButton* make_button() const { return make_button_; }
    QProgressBar* progress_bar() const { return progress_; }
    QLabel* message_label() const { return message_; }
    // The name of the file being split.
    QLabel* file_label() const { return file_label_; }
    QTableWidget* table() const { return table_; }
    QComboBox* output_list() const { return output_list_; }
    QComboBox* bit_rate_list() const { return bit_rate_list_; }
    QComboBox* sample_rate_list() const { return sample_rate_list_; }
    QPushButton* ok_button() const { return ok_button_; }
    QPushButton* cancel_button() const { return cancel_button_; }

  public slots:
    void accept() override;
    void reject() override;

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    struct Scan;

    // The constructor's steps, in this order.
    void create_source_controls();
    void create_make_row();
    void create_parts_table();
    void create_output_controls();
    void create_buttons();
    void lay_out();
    void connect_controls();
    // The default file chooser: a question box (one file) or a choice list.
    int ask_which_file(const QStringList& files, const QString& loaded);

    void set_parts(std::vector<SplitPart> parts);
    void fill_table();
    void cell_edited(int row, int column);
    void show_message(const QString& text);
    void make_cue_parts();
    void browse_cue();
    void start_scan();
    void stop_scan();
    void poll_scan();
    void set_scanning(bool on);
    bool in_source_field(const QWidget* w) const;

    QString input_path_;
    double length_s_;
    std::vector<SplitPart> parts_;
    FileChooser choose_file_;
    bool filling_ = false;

    std::shared_ptr<Scan> scan_;
    std::thread scan_thread_;
    QTimer* scan_timer_ = nullptr;

    QComboBox* source_list_ = nullptr;
    QStackedWidget* source_pages_ = nullptr;
    QLineEdit* times_edit_ = nullptr;
    QLineEdit* every_edit_ = nullptr;
    QLineEdit* cue_edit_ = nullptr;
    QPushButton* browse_button_ = nullptr;
    QDoubleSpinBox* threshold_box_ = nullptr;
    QDoubleSpinBox* min_silence_box_ = nullptr;
    QPushButton* make_button_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* message_ = nullptr;
    QLabel* file_label_ = nullptr;
    QTableWidget* table_ = nullptr;
    QComboBox* output_list_ = nullptr;
    QComboBox* bit_rate_list_ = nullptr;
    QComboBox* sample_rate_list_ = nullptr;
    QLabel* bit_rate_label_ = nullptr;
    QLabel* sample_rate_label_ = nullptr;
    QPushButton* ok_button_ = nullptr;
    QPushButton* cancel_button_ = nullptr;
};

// The window's message for a cue sheet picked in the Add dialog whose audio
// file cannot be loaded (see find_cue_audio); empty when it can.
struct CueAudio;
QString cue_audio_refusal_text(const QString& cue_path, const CueAudio& found);

}  // namespace tonvale

#pragma once
// The re-encoding settings dialog: asks for the output format (a row of the
// output format table, MP3 first and chosen), bit rate and sample rate with
// which a failed copy cut is written again by re-encoding. Its texts come from
// the current language. Its Cut button (the default, so Enter presses it)
// fills `cut_output_format` and accepts; Escape and the close box reject and
// leave the record unchanged. Every opening starts from the same selections.
// UI thread only.

#include <QDialog>

class QComboBox;
class QPushButton;

namespace tonvale {

class ReencodeDialog : public QDialog {
    Q_OBJECT

  public:
    explicit ReencodeDialog(QWidget* parent = nullptr);

    QComboBox* encoder_list() const { return encoder_list_; }
    QComboBox* bit_rate_list() const { return bit_rate_list_; }
    QComboBox* sample_list() const { return sample_list_; }
    QPushButton* begin_cut_button() const { return begin_cut_; }

  private:
    void begin_cut();
    // Refills the bit rate and sample lists for the selected format.
    void fill_settings_lists();

    QComboBox* encoder_list_ = nullptr;
    QComboBox* bit_rate_list_ = nullptr;
    QComboBox* sample_list_ = nullptr;
    QPushButton* begin_cut_ = nullptr;
};

}  // namespace tonvale

#pragma once
// The format settings dialog of the merge mode: encoder, bit rate, sample rate
// and channels of the merged MP3. Built on the stack of the Setting button's
// handler and run modally; OK writes merge_output_format, nothing else does.
// UI thread only.

#include <QDialog>

class QComboBox;
class QPushButton;

namespace tonvale {

class MergeFormatDialog : public QDialog {
    Q_OBJECT
  public:
    // Control ids of the dialog's template.
    enum : int {
        kPreviewLabel = 1196,
        kPreviewLine = 1134,
        kParameterGroup = 1197,
        kEncoderLabel = 1198,
        kEncoderList = 1069,
        kBitRateLabel = 1199,
        kBitRateList = 1070,
        kSampleRateLabel = 1200,
        kSampleRateList = 1067,
        kChannelLabel = 1201,
        kChannelList = 1068,
        kOk = 1,
        kCancel = 2,
    };

    explicit MergeFormatDialog(QWidget* parent = nullptr);

    // Empties the three parameter lists and fills them with their fixed
    // entries and default selections; does nothing when no encoder is
    // selected. Runs at every showing and on every encoder selection change.
    void fill_encoder_lists();

    QComboBox* encoder_list() const { return encoder_list_; }
    QComboBox* bit_rate_list() const { return bit_rate_list_; }
    QComboBox* sample_rate_list() const { return sample_rate_list_; }
    QComboBox* channel_list() const { return channel_list_; }
    QPushButton* ok_button() const { return ok_button_; }

  public slots:
    void accept() override;

  protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    QComboBox* encoder_list_ = nullptr;
    QComboBox* bit_rate_list_ = nullptr;
    QComboBox* sample_rate_list_ = nullptr;
    QComboBox* channel_list_ = nullptr;
    QPushButton* ok_button_ = nullptr;
    QPushButton* cancel_button_ = nullptr;
};

}  // namespace tonvale

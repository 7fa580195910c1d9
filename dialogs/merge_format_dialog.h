#pragma once
// The format settings dialog of the merge mode: output format (a row of the
// output format table, MP3 first, or "same as the inputs" for a join without
// re-encoding), bit rate, sample rate and channels of the merged file. Built
// on the stack of the Setting button's handler and run modally; OK writes
// merge_output_format, nothing else does. UI thread only.

#include <QDialog>
#include <QString>

class QComboBox;
class QPushButton;

namespace tonvale {

class LanguageTexts;
namespace platform {
class DialogUnits;
}

class MergeFormatDialog : public QDialog {
    Q_OBJECT
  public:
    // The encoder list's entry data of the join without re-encoding; every
    // other entry holds its OutputFormatId as an int.
    static constexpr int kCopyEntry = -1;

    explicit MergeFormatDialog(QWidget* parent = nullptr);

    // Whether the ticked rows can be joined without re-encoding. Until told
    // so, "same as the inputs" is listed but cannot be chosen; when not
    // allowed, `reason` (why not) is its tool tip. A chosen entry that
    // becomes disallowed falls back to MP3.
    void set_copy_join(bool allowed, const QString& reason);

    // Empties the three parameter lists and fills them with the selected
    // format's row of the formats table, its defaults chosen (a lossless
    // format: no bit rate; the copy join: nothing to choose); each entry
    // holds its number (format_lists.h). Does nothing when no encoder is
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
    // The constructor's steps, in this order.
    void create_preview(const LanguageTexts& language, const platform::DialogUnits& du);
    void create_parameter_lists(const LanguageTexts& language, const platform::DialogUnits& du);
    void create_buttons(const LanguageTexts& language, const platform::DialogUnits& du);
    void list_formats(const LanguageTexts& language);

    QComboBox* encoder_list_ = nullptr;
    QComboBox* bit_rate_list_ = nullptr;
    QComboBox* sample_rate_list_ = nullptr;
    QComboBox* channel_list_ = nullptr;
    QPushButton* preview_ = nullptr;
    QString lossless_text_;
    QString mono_text_, stereo_text_;  // the channel list's entries
    QPushButton* ok_button_ = nullptr;
    QPushButton* cancel_button_ = nullptr;
};

}  // namespace tonvale

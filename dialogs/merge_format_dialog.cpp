#include "dialogs/merge_format_dialog.h"

#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStandardItemModel>
#include <QWindow>

#include "dialogs/format_lists.h"
#include "dialogs/output_format.h"
#include "dialogs/program_files.h"
#include "i18n/language.h"
#include "platform/dialog_units.h"

namespace tonvale {

namespace {

// What the preview line shows for a format: "FLAC(*.FLAC)".
QString preview_text(const OutputFormatInfo& f) {
    if (f.id == kDefaultOutputFormat) return QStringLiteral("MP3 - MPEG Layer-3 Audio(*.MP3)");
    return QStringLiteral("%1(*%2)").arg(QString::fromLatin1(f.label),
                                         QString::fromLatin1(f.extension).toUpper());
}

}  // namespace

MergeFormatDialog::MergeFormatDialog(QWidget* parent) : QDialog(parent) {
    // Texts come from the current language file, read anew at every opening.
    const LanguageTexts language = LanguageTexts::read(
        program_language_path(read_language_file_name(program_settings_path())));
    auto text = [&language](const LanguageKey& key) {
        return QString::fromStdString(language.text(key));
    };
    QFont font = this->font();
    font.setPointSize(8);
    setFont(font);
    const platform::DialogUnits du(font);

    setWindowTitle(text(texts::format_dialog_title));
    setFixedSize(du.size(177, 177));

    auto place = [&](QWidget* w, int x, int y, int cx, int cy) {
        w->setGeometry(du.rect(x, y, cx, cy));
    };
    auto* preview_label = new QLabel(text(texts::format_label), this);
    place(preview_label, 7, 2, 161, 13);
    auto* preview = new QPushButton(preview_text(output_format(kDefaultOutputFormat)), this);
    preview_ = preview;
    lossless_text_ = text(texts::format_lossless);
    place(preview, 7, 15, 161, 16);
    preview->setEnabled(false);
    preview->setAutoDefault(false);
    {
        // The preview line is the one red text of the dialog.
        QPalette p = preview->palette();
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            p.setColor(group, QPalette::ButtonText, QColor(255, 0, 0));
        preview->setPalette(p);
    }
    auto* group = new QGroupBox(text(texts::audio_parameters), this);
    place(group, 7, 36, 161, 107);

    // Labels run from x 17 to the lists at x 73; the template's narrower
    // label widths would cut longer translations.
    auto label = [&](const LanguageKey& key, int y) {
        auto* l = new QLabel(text(key), this);
        place(l, 17, y - 2, 55, 12);
    };
    auto list = [&](int y) {
        auto* c = new QComboBox(this);
        place(c, 73, y, 80, 14);
        return c;
    };
    label(texts::encoder_label, 52);
    encoder_list_ = list(49);
    label(texts::bit_rate_label, 76);
    bit_rate_list_ = list(73);
    label(texts::sample_rate_label, 99);
    sample_rate_list_ = list(97);
    label(texts::channels_label, 124);
    channel_list_ = list(121);

    ok_button_ = new QPushButton(text(texts::ok), this);
    place(ok_button_, 72, 155, 45, 19);
    cancel_button_ = new QPushButton(text(texts::cancel), this);
    place(cancel_button_, 122, 155, 46, 19);
    // Enter must not press OK (see keyPressEvent), so no button is default.
    ok_button_->setAutoDefault(false);
    cancel_button_->setAutoDefault(false);
    connect(ok_button_, &QPushButton::clicked, this, &MergeFormatDialog::accept);
    connect(cancel_button_, &QPushButton::clicked, this, &MergeFormatDialog::reject);

    // Every format this FFmpeg can write, then the join without re-encoding.
    for (const auto& f : output_formats())
        if (output_format_available(f))
            encoder_list_->addItem(QString::fromLatin1(f.label), static_cast<int>(f.id));
    encoder_list_->addItem(text(texts::format_same_as_inputs), kCopyEntry);
    set_copy_join(false, {});
    const int remembered = encoder_list_->findData(
        merge_output_format.join_without_reencoding ? kCopyEntry
                                                    : static_cast<int>(merge_output_format.format));
    encoder_list_->setCurrentIndex(remembered >= 0 ? remembered : 0);
    connect(encoder_list_, &QComboBox::currentIndexChanged, this, [this] { fill_encoder_lists(); });
    fill_encoder_lists();
}

void MergeFormatDialog::set_copy_join(bool allowed, const QString& reason) {
    const int at = encoder_list_->findData(kCopyEntry);
    auto* model = qobject_cast<QStandardItemModel*>(encoder_list_->model());
    if (at < 0 || !model) return;
    model->item(at)->setEnabled(allowed);
    encoder_list_->setItemData(at, allowed ? QString() : reason, Qt::ToolTipRole);
    if (!allowed && encoder_list_->currentIndex() == at)
        encoder_list_->setCurrentIndex(
            encoder_list_->findData(static_cast<int>(kDefaultOutputFormat)));
}

void MergeFormatDialog::fill_encoder_lists() {
    if (encoder_list_->currentIndex() < 0) return;
    const int choice = encoder_list_->currentData().toInt();
    const bool copy = choice == kCopyEntry;
    for (QComboBox* list : {bit_rate_list_, sample_rate_list_, channel_list_})
        list->setEnabled(!copy);
    if (copy) {
        preview_->setText(encoder_list_->currentText());
        for (QComboBox* list : {bit_rate_list_, sample_rate_list_, channel_list_}) list->clear();
        return;
    }
    const OutputFormatInfo& f = output_format(static_cast<OutputFormatId>(choice));
    preview_->setText(preview_text(f));
    fill_bit_rate_list(bit_rate_list_, f, f.default_bit_rate, lossless_text_);
    bit_rate_list_->setEnabled(f.has_bit_rate());
    fill_sample_rate_list(sample_rate_list_, f, f.default_sample_rate);
    fill_channel_list(channel_list_, 2);
}

void MergeFormatDialog::accept() {
    const int choice = encoder_list_->currentData().toInt();
    merge_output_format.join_without_reencoding = choice == kCopyEntry;
    if (choice == kCopyEntry) {
        merge_output_format.encoder_name = encoder_list_->currentText().toStdString();
        QDialog::accept();
        return;
    }
    const OutputFormatInfo& f = output_format(static_cast<OutputFormatId>(choice));
    merge_output_format.format = f.id;
    merge_output_format.sample_rate = chosen_number(sample_rate_list_);
    if (const int channels = chosen_number(channel_list_); channels > 0)
        merge_output_format.channels = channels;
    merge_output_format.bit_rate = f.has_bit_rate() ? chosen_number(bit_rate_list_) : 0;
    merge_output_format.encoder_name = f.label;
    QDialog::accept();
}

void MergeFormatDialog::showEvent(QShowEvent* event) {
    fill_encoder_lists();
    QDialog::showEvent(event);
}

void MergeFormatDialog::keyPressEvent(QKeyEvent* event) {
    // Enter is an ordinary key here: it neither confirms nor closes.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void MergeFormatDialog::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && windowHandle()) {
        windowHandle()->startSystemMove();
        event->accept();
        return;
    }
    QDialog::mousePressEvent(event);
}

}  // namespace tonvale

/*
 * Asks for a format, sample rate and bit rate and, on acceptance, copies them into the shared
 * record cut_output_format. The constructor places the controls in dialog units, fills the encoder
 * list with the formats that can be written and then calls fill_settings_lists for the two
 * dependent lists. A change of encoder runs that method again, so both lists return to the new
 * format's defaults. Nothing reaches the record before begin_cut.
 */
#include "dialogs/reencode_dialog.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "dialogs/format_lists.h"
#include "dialogs/output_format.h"
#include "i18n/language.h"
#include "platform/dialog_units.h"

namespace tonvale {

namespace {

QString text(const LanguageKey& key) { return QString::fromStdString(language_text(key)); }

// A drop-down list's template height includes its open list; the closed box
// keeps the style's own height.
QComboBox* make_list(QWidget* parent, const QRect& at) {
    auto* list = new QComboBox(parent);
    list->setGeometry(at.x(), at.y(), at.width(), list->sizeHint().height());
    return list;
}

QLabel* make_label(QWidget* parent, const QString& text, const QRect& at) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(at);
    return label;
}

}  // namespace

ReencodeDialog::ReencodeDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(text(texts::encode_title));
    const platform::DialogUnits du(font());
    setFixedSize(du.size(176, 155));

    auto* group = new QGroupBox(text(texts::encode_group), this);
    group->setGeometry(du.rect(7, 7, 158, 107));

    // Labels and lists sit on the dialog (not in the group) at template positions.
    make_label(this, text(texts::encode_encoder), du.rect(15, 29, 45, 8));
    encoder_list_ = make_list(this, du.rect(71, 27, 80, 25));
    make_label(this, text(texts::encode_bit_rate), du.rect(15, 62, 50, 8));
    bit_rate_list_ = make_list(this, du.rect(71, 60, 80, 62));
    make_label(this, text(texts::encode_sample_rate), du.rect(15, 96, 41, 8));
    sample_list_ = make_list(this, du.rect(71, 92, 80, 69));

    begin_cut_ = new QPushButton(text(texts::encode_begin), this);
    begin_cut_->setGeometry(du.rect(105, 121, 60, 19));
    begin_cut_->setDefault(true);
    begin_cut_->setAutoDefault(true);
    connect(begin_cut_, &QPushButton::clicked, this, &ReencodeDialog::begin_cut);

    // Every format this FFmpeg can write.
    for (const auto& f : output_formats())
        if (output_format_available(f))
            encoder_list_->addItem(QString::fromLatin1(f.label), static_cast<int>(f.id));
    // Chosen before the signal is connected, so this selection does not trigger a refill; the
    // explicit call at the end of the constructor does the first fill.
    encoder_list_->setCurrentIndex(encoder_list_->findData(static_cast<int>(kDefaultOutputFormat)));
    connect(encoder_list_, &QComboBox::currentIndexChanged, this,
            [this] { fill_settings_lists(); });
    // The format is passed as a function that reads the encoder list when called, so it reflects a
    // later change of encoder.
    follow_sample_rate(
        bit_rate_list_, sample_list_,
        [this] {
            return &output_format(
                static_cast<OutputFormatId>(encoder_list_->currentData().toInt()));
        },
        text(texts::format_lossless));
    fill_settings_lists();
}

void ReencodeDialog::fill_settings_lists() {
    const auto id = static_cast<OutputFormatId>(encoder_list_->currentData().toInt());
    const OutputFormatInfo& f = output_format(id);
    bit_rate_list_->setEnabled(f.has_bit_rate());
    // The sample rate list must be filled first: the bit rate list is built for the rate chosen in
    // it.
    fill_sample_rate_list(sample_list_, f, f.default_sample_rate);
    fill_bit_rate_list(bit_rate_list_, f, f.default_bit_rate, text(texts::format_lossless),
                       chosen_number(sample_list_));
}

void ReencodeDialog::begin_cut() {
    const auto id = static_cast<OutputFormatId>(encoder_list_->currentData().toInt());
    const OutputFormatInfo& f = output_format(id);
    cut_output_format.format = f.id;
    cut_output_format.channels = 2;
    cut_output_format.encoder_name = f.label;
    cut_output_format.sample_rate = chosen_number(sample_list_);
    // A format without a bit rate stores 0 here, whatever the disabled list shows.
    cut_output_format.bit_rate = f.has_bit_rate() ? chosen_number(bit_rate_list_) : 0;
    // Accepting comes last, so the record is complete by the time the caller sees the dialog's
    // result.
    accept();
}

}  // namespace tonvale

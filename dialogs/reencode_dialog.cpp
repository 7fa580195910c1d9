#include "dialogs/reencode_dialog.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "dialogs/output_format.h"
#include "dialogs/rate_text.h"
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

void fill(QComboBox* list, const QStringList& entries, const QString& selected) {
    list->clear();
    list->addItems(entries);
    list->setCurrentIndex(list->findText(selected));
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
    encoder_list_->setCurrentIndex(encoder_list_->findData(static_cast<int>(kDefaultOutputFormat)));
    connect(encoder_list_, &QComboBox::currentIndexChanged, this,
            [this] { fill_settings_lists(); });
    fill_settings_lists();
}

void ReencodeDialog::fill_settings_lists() {
    const auto id = static_cast<OutputFormatId>(encoder_list_->currentData().toInt());
    const OutputFormatInfo& f = output_format(id);
    bit_rate_list_->setEnabled(f.has_bit_rate());
    if (id == kDefaultOutputFormat) {
        fill(sample_list_,
             {QStringLiteral("22050 Hz"), QStringLiteral("24000 Hz"), QStringLiteral("32000 Hz"),
              QStringLiteral("44100 Hz"), QStringLiteral("48000 Hz")},
             QStringLiteral("44100 Hz"));
        fill(bit_rate_list_,
             {QStringLiteral("32 kbps"), QStringLiteral("48 kbps"), QStringLiteral("64 kbps"),
              QStringLiteral("80 kbps"), QStringLiteral("96 kbps"), QStringLiteral("128 kbps"),
              QStringLiteral("160 kbps"), QStringLiteral("192 kbps"), QStringLiteral("256 kbps"),
              QStringLiteral("320 kbps")},
             QStringLiteral("128 kbps"));
        return;
    }
    QStringList rates, bit_rates;
    for (const int r : f.sample_rates) rates << QStringLiteral("%1 Hz").arg(r);
    for (const int b : f.bit_rates) bit_rates << QStringLiteral("%1 kbps").arg(b / 1000);
    if (bit_rates.isEmpty()) bit_rates << QStringLiteral("Lossless");
    fill(sample_list_, rates, QStringLiteral("%1 Hz").arg(f.default_sample_rate));
    fill(bit_rate_list_, bit_rates,
         f.has_bit_rate() ? QStringLiteral("%1 kbps").arg(f.default_bit_rate / 1000)
                          : bit_rates.front());
}

void ReencodeDialog::begin_cut() {
    const auto id = static_cast<OutputFormatId>(encoder_list_->currentData().toInt());
    const OutputFormatInfo& f = output_format(id);
    cut_output_format.format = f.id;
    cut_output_format.channels = 2;
    cut_output_format.encoder_name = f.label;
    cut_output_format.sample_rate = parse_rate_text(sample_list_->currentText().toStdString());
    cut_output_format.bit_rate =
        f.has_bit_rate() ? parse_rate_text(bit_rate_list_->currentText().toStdString()) : 0;
    accept();
}

}  // namespace tonvale

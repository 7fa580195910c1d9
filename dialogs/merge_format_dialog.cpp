/*
 * Builds the merge format window in code and turns its choices into merge_output_format. The
 * encoder list drives the rest: a change of its entry runs fill_encoder_lists, which sets the
 * preview and refills the other three lists, while a change of sample rate refills the bit rates
 * alone. Choices travel as item data, the format id or the number itself, and accept reads them
 * back from the lists. The constructor restores the last format from the same record; the other
 * values start from the format's defaults.
 */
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

namespace {

QString text_of(const LanguageTexts& language, const LanguageKey& key) {
    return QString::fromStdString(language.text(key));
}

}  // namespace

MergeFormatDialog::MergeFormatDialog(QWidget* parent) : QDialog(parent) {
    // Texts come from the current language file, read anew at every opening.
    const LanguageTexts language = LanguageTexts::read(
        program_language_path(read_language_file_name(program_settings_path())));
    // The font is settled before the dialog units are made from it, as every size and position
    // below is computed with them.
    QFont font = this->font();
    font.setPointSize(8);
    setFont(font);
    const platform::DialogUnits du(font);

    setWindowTitle(text_of(language, texts::format_dialog_title));
    setFixedSize(du.size(177, 177));
    // These three are kept as members because the lists are refilled long after `language` has
    // gone out of scope.
    lossless_text_ = text_of(language, texts::format_lossless);
    mono_text_ = text_of(language, texts::channels_mono);
    stereo_text_ = text_of(language, texts::channels_stereo);
    create_preview(language, du);
    create_parameter_lists(language, du);
    create_buttons(language, du);
    // Must come last: it selects an entry and fills the lists and the preview, so all of those
    // widgets have to exist.
    list_formats(language);
}

// The preview line: the chosen format's name and extension, in red.
void MergeFormatDialog::create_preview(const LanguageTexts& language,
                                       const platform::DialogUnits& du) {
    auto* preview_label = new QLabel(text_of(language, texts::format_label), this);
    preview_label->setGeometry(du.rect(7, 2, 161, 13));
    preview_ = new QPushButton(preview_text(output_format(kDefaultOutputFormat)), this);
    preview_->setGeometry(du.rect(7, 15, 161, 16));
    preview_->setEnabled(false);
    preview_->setAutoDefault(false);
    QPalette p = preview_->palette();
    // The button is only a display and stays disabled, so the red has to be set for the Disabled
    // group too; otherwise the style's grey would show.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(group, QPalette::ButtonText, QColor(255, 0, 0));
    preview_->setPalette(p);
}

// The audio parameters group: encoder, bit rate, sample rate and channels,
// each a label and a list.
void MergeFormatDialog::create_parameter_lists(const LanguageTexts& language,
                                               const platform::DialogUnits& du) {
    auto* group = new QGroupBox(text_of(language, texts::audio_parameters), this);
    group->setGeometry(du.rect(7, 36, 161, 107));
    // Labels run from x 17 to the lists at x 73; the template's narrower
    // label widths would cut longer translations.
    auto labelled_list = [&](const LanguageKey& key, int y) {
        auto* l = new QLabel(text_of(language, key), this);
        l->setGeometry(du.rect(17, y - 2, 55, 12));
        auto* c = new QComboBox(this);
        c->setGeometry(du.rect(73, y, 80, 14));
        return c;
    };
    encoder_list_ = labelled_list(texts::encoder_label, 49);
    bit_rate_list_ = labelled_list(texts::bit_rate_label, 73);
    sample_rate_list_ = labelled_list(texts::sample_rate_label, 97);
    channel_list_ = labelled_list(texts::channels_label, 121);
}

void MergeFormatDialog::create_buttons(const LanguageTexts& language,
                                       const platform::DialogUnits& du) {
    ok_button_ = new QPushButton(text_of(language, texts::ok), this);
    ok_button_->setGeometry(du.rect(72, 155, 45, 19));
    cancel_button_ = new QPushButton(text_of(language, texts::cancel), this);
    cancel_button_->setGeometry(du.rect(122, 155, 46, 19));
    // Enter must not press OK (see keyPressEvent), so no button is default.
    ok_button_->setAutoDefault(false);
    cancel_button_->setAutoDefault(false);
    connect(ok_button_, &QPushButton::clicked, this, &MergeFormatDialog::accept);
    connect(cancel_button_, &QPushButton::clicked, this, &MergeFormatDialog::reject);
}

// Every format this FFmpeg can write, then the join without re-encoding; the
// remembered choice selected and its lists filled.
void MergeFormatDialog::list_formats(const LanguageTexts& language) {
    for (const auto& f : output_formats())
        if (output_format_available(f))
            encoder_list_->addItem(QString::fromLatin1(f.label), static_cast<int>(f.id));
    encoder_list_->addItem(text_of(language, texts::format_same_as_inputs), kCopyEntry);
    // Called before the remembered choice is selected: disallowing the copy join moves a selected
    // copy entry to the default format, which would lose a remembered one.
    set_copy_join(false, {});
    const int remembered = encoder_list_->findData(
        merge_output_format.join_without_reencoding ? kCopyEntry
                                                    : static_cast<int>(merge_output_format.format));
    // A remembered format that this FFmpeg cannot write has no entry, findData gives -1, and the
    // first entry is taken instead.
    encoder_list_->setCurrentIndex(remembered >= 0 ? remembered : 0);
    // Connected only after the selection above, so setting up does not trigger a fill; the call at
    // the end of this method does the first one.
    connect(encoder_list_, &QComboBox::currentIndexChanged, this, [this] { fill_encoder_lists(); });
    // The bit rate is kept where the new sample rate allows it: with MP3 at 320 kbps, a change
    // from 44100 to 22050 Hz leaves 160 kbps chosen, the highest offered there. The copy entry
    // returns null, as it has no row in the formats table.
    follow_sample_rate(
        bit_rate_list_, sample_rate_list_,
        [this]() -> const OutputFormatInfo* {
            const int choice = encoder_list_->currentData().toInt();
            if (encoder_list_->currentIndex() < 0 || choice == kCopyEntry) return nullptr;
            return &output_format(static_cast<OutputFormatId>(choice));
        },
        lossless_text_);
    fill_encoder_lists();
}

// Finds the entry by its data, not its position, since the number of formats before it depends on
// FFmpeg. Disabling works through the list's item model, because QComboBox has no call of its own
// for a single entry. If the chosen entry has to change, the encoder list's signal refills the
// other lists once list_formats has connected it.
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
    // Also switches the lists on again when the user leaves the copy entry for a format; the bit
    // rate list is then decided once more below.
    for (QComboBox* list : {bit_rate_list_, sample_rate_list_, channel_list_})
        list->setEnabled(!copy);
    if (copy) {
        preview_->setText(encoder_list_->currentText());
        // Clearing the sample rates reports index -1, which follow_sample_rate ignores, so the bit
        // rate list stays empty.
        for (QComboBox* list : {bit_rate_list_, sample_rate_list_, channel_list_}) list->clear();
        return;
    }
    const OutputFormatInfo& f = output_format(static_cast<OutputFormatId>(choice));
    preview_->setText(preview_text(f));
    // The sample rates go first because the bit rates offered depend on the chosen one. That fill
    // emits no signal, so follow_sample_rate does not run and the bit rates must be filled here.
    fill_sample_rate_list(sample_rate_list_, f, f.default_sample_rate);
    fill_bit_rate_list(bit_rate_list_, f, f.default_bit_rate, lossless_text_,
                       chosen_number(sample_rate_list_));
    // A lossless format keeps its single entry visible but leaves nothing to choose.
    bit_rate_list_->setEnabled(f.has_bit_rate());
    fill_channel_list(channel_list_, 2, mono_text_, stereo_text_);
}

// Writes the record before calling QDialog::accept, which ends the modal run, so whoever opened
// the dialog finds it complete. Cancel goes through reject and leaves the record untouched.
void MergeFormatDialog::accept() {
    const int choice = encoder_list_->currentData().toInt();
    merge_output_format.join_without_reencoding = choice == kCopyEntry;
    // Only the flag and the name change for a copy join; format, rates and channels keep their
    // earlier values, which such a join does not use.
    if (choice == kCopyEntry) {
        merge_output_format.encoder_name = encoder_list_->currentText().toStdString();
        QDialog::accept();
        return;
    }
    const OutputFormatInfo& f = output_format(static_cast<OutputFormatId>(choice));
    merge_output_format.format = f.id;
    merge_output_format.sample_rate = chosen_number(sample_rate_list_);
    // 0 means that no channel entry is chosen; the earlier count is then kept.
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
    // Lets the window be dragged by its own surface, not just the title bar. windowHandle() is
    // null until the native window exists, and the system takes over the drag once it has started.
    if (event->button() == Qt::LeftButton && windowHandle()) {
        windowHandle()->startSystemMove();
        event->accept();
        return;
    }
    QDialog::mousePressEvent(event);
}

}  // namespace tonvale

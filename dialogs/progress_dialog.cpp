/*
 * Shows a running job's progress in two text lines and two bars, updated through the set_ methods,
 * and passes the user's wishes back through the callbacks in owner_. Stopping has one path,
 * stop_clicked: the Stop button calls it directly, while a close request first saves the tick box.
 * Each showing loads the box and the texts again, so the dialog can be shown more than once.
 * discard ends it without asking for a stop.
 */
#include "dialogs/progress_dialog.h"

#include <algorithm>

#include <QCheckBox>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "controls/solid_label.h"
#include "dialogs/program_files.h"
#include "i18n/language.h"
#include "i18n/settings_file.h"
#include "platform/dialog_units.h"

namespace tonvale {

namespace {

QString text_of(const LanguageKey& key) { return QString::fromStdString(language_text(key)); }

QProgressBar* make_bar(QWidget* parent, const QRect& at) {
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    bar->setGeometry(at);
    return bar;
}

}  // namespace

ProgressDialog::ProgressDialog(QWidget* parent, std::string settings_file)
    : QDialog(parent), settings_file_(std::move(settings_file)) {
    setModal(true);
    const platform::DialogUnits du(font());
    setFixedSize(du.size(319, 90));

    file_label_ = new QLabel(this);
    file_label_->setGeometry(du.rect(14, 5, 60, 8));

    file_line_ = new SolidLabel(this);
    file_line_->setGeometry(du.rect(79, 5, 218, 8));
    file_line_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    input_bar_ = make_bar(this, du.rect(13, 17, 289, 14));

    count_label_ = new QLabel(this);
    count_label_->setGeometry(du.rect(13, 36, 64, 8));

    count_line_ = new SolidLabel(this);
    count_line_->setGeometry(du.rect(79, 36, 183, 8));
    count_line_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    overall_bar_ = make_bar(this, du.rect(13, 47, 289, 14));

    open_box_ = new QCheckBox(this);
    open_box_->setGeometry(du.rect(16, 66, 175, 13));
    // Uses clicked, not toggled: setChecked in initialise does not emit clicked, so loading the
    // saved state is not reported to the owner as a user's choice.
    connect(open_box_, &QCheckBox::clicked, this, [this](bool checked) {
        if (owner_.set_open_folder_when_done) owner_.set_open_folder_when_done(checked);
    });

    stop_button_ = new QPushButton(this);
    stop_button_->setGeometry(du.rect(253, 66, 50, 19));
    // Not a default button: Enter must not press it.
    stop_button_->setAutoDefault(false);
    stop_button_->setDefault(false);
    connect(stop_button_, &QPushButton::clicked, this, &ProgressDialog::stop_clicked);
}

void ProgressDialog::initialise() {
    open_box_->setChecked(read_open_folder_when_done(settings_file()));
    const QString open_folder = text_of(texts::progress_open_folder);
    const QString current_file = text_of(texts::progress_current_file);
    const QString overall = text_of(texts::progress_overall);
    const QString stop = text_of(texts::progress_stop);
    open_box_->setText(open_folder);
    file_label_->setText(current_file);
    count_label_->setText(overall);
    stop_button_->setText(stop);
    stop_button_->setToolTip(stop);
    setWindowTitle(text_of(texts::app_name));
}

void ProgressDialog::showEvent(QShowEvent* event) {
    // Left set from an earlier close, the flag would make the next close skip both the saving and
    // the stop.
    closing_ = false;
    initialise();
    QDialog::showEvent(event);
}

void ProgressDialog::set_file_line(const QString& name, const QString& progress) {
    const QFontMetrics metrics(file_line_->font());
    // The progress text is kept whole and the name gets what is left: with 400 pixels in all and
    // 60 for the progress, the name is cut to 340. Cutting in the middle keeps its beginning and
    // its extension; the tool tip holds the full name.
    const int room = file_line_->contentsRect().width() - metrics.horizontalAdvance(progress);
    const QString text = metrics.elidedText(name, Qt::ElideMiddle, std::max(room, 0)) + progress;
    // Unchanged text is not set again, which spares a repaint when updates come often.
    if (file_line_->text() != text) file_line_->setText(text);
    if (file_line_->toolTip() != name) file_line_->setToolTip(name);
}

void ProgressDialog::set_count_line(const QString& text) {
    if (count_line_->text() != text) count_line_->setText(text);
}

void ProgressDialog::set_input_progress(int percent) {
    // QProgressBar ignores a value outside the 0 to 100 given in make_bar, so such a percent
    // leaves the bar as it was.
    if (input_bar_->value() != percent) input_bar_->setValue(percent);
}

void ProgressDialog::set_overall_progress(int percent) {
    if (overall_bar_->value() != percent) overall_bar_->setValue(percent);
}

std::string ProgressDialog::settings_file() const {
    // Resolved at each use, so without a file of its own the dialog follows a later
    // set_program_files_folder.
    return settings_file_.empty() ? program_settings_path() : settings_file_;
}

QString ProgressDialog::file_line() const { return file_line_->text(); }

QString ProgressDialog::count_line() const { return count_line_->text(); }

void ProgressDialog::stop_clicked() {
    // Setting the flag and stopping the progress timer happen in one handler
    // on the UI thread, so no progress tick can run between them.
    if (owner_.request_stop) owner_.request_stop();
    if (owner_.stop_monitor_timer) owner_.stop_monitor_timer();
    done(QDialog::Accepted);
}

// Goes straight to done, so neither owner callback runs and the tick box is not saved here.
void ProgressDialog::discard() { done(QDialog::Rejected); }

void ProgressDialog::closeEvent(QCloseEvent* event) {
    event->accept();
    // A further close event in the same showing is accepted but must not save and stop a second
    // time.
    if (closing_) return;
    closing_ = true;
    write_open_folder_when_done(open_box_->isChecked(), settings_file());
    stop_clicked();
}

void ProgressDialog::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        // QDialog would turn Escape into reject, which closes this window and so stops the job;
        // the key is swallowed here to prevent that.
        case Qt::Key_Escape:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            event->accept();
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

// Any other request to reject the window (the platform's own close requests)
// takes the closing path.
void ProgressDialog::reject() { close(); }

}  // namespace tonvale

/*
 * Divides one file into parts and lets the user adjust them before accepting. Typed times, a fixed
 * interval, a cue sheet or a silence search each produce a part list, and a successful list goes
 * to set_parts, which stores it in parts_ and rebuilds the table from there. Table edits are
 * written to parts_ first, and a boundary edit then redraws the table. The silence search runs on
 * its own thread and shares a Scan record with the dialog, which polls it from a timer; that
 * thread must be joined before another search starts or the dialog is destroyed.
 */
#include "dialogs/split_dialog.h"

#include <cmath>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "dialogs/failure_text.h"
#include "dialogs/format_lists.h"
#include "engine/job/failure_cause.h"
#include "engine/split/cue_audio.h"
#include "engine/split/cue_sheet.h"
#include "engine/split/silence_detect.h"
#include "engine/time/time_code.h"
#include "engine/time/user_time.h"
#include "i18n/language.h"

namespace tonvale {

namespace {

QString text(const LanguageKey& key) { return QString::fromStdString(language_text(key)); }

// Seconds are rounded to the nearest millisecond, not truncated: 245.4996 s is formatted as 245500
// ms.
QString time_text(double seconds) {
    return QString::fromStdString(format_time_code(static_cast<int>(std::lround(seconds * 1000))));
}

// Both slash kinds count as separators, because a cue sheet may hold paths written on another
// system: "C:\music\a.flac" gives "a.flac". A path without a separator is returned whole.
QString file_name_of(const QString& path) {
    const auto slash = path.lastIndexOf(QRegularExpression(QStringLiteral("[/\\\\]")));
    return slash < 0 ? path : path.mid(slash + 1);
}

// Split points typed as "1:30, 4:05.5": times separated by commas. Returns
// false and names the piece that is no time.
bool read_times(const QString& typed, std::vector<double>& out, QString& bad) {
    // Splitting an empty field still yields one empty piece, so it goes to the parser instead of
    // counting as no times. A bad piece ends the loop with the earlier times already in `out`; the
    // caller must drop them on false.
    for (const QString& piece : typed.split(QLatin1Char(','))) {
        const QString one = piece.trimmed();
        const UserTime t = parse_user_time(one.toStdString());
        if (!t.ok()) {
            bad = one;
            return false;
        }
        // The floating-point divisor keeps the fraction: 90500 ms becomes 90.5 s.
        out.push_back(t.ms / 1000.0);
    }
    return true;
}

}  // namespace

// What the silence search thread and the dialog share: atomics, and the
// result, which the thread writes before it sets `done` (release).
struct SplitDialog::Scan {
    // Nonzero asks the search to end early. The dialog sets it and never clears it; each search
    // gets a new Scan instead.
    std::atomic<std::uint8_t> stop{0};
    std::atomic<int> percent{0};
    std::atomic<bool> done{false};
    SilenceScan result;
};

SplitDialog::SplitDialog(const QString& input_path, double length_s, QWidget* parent)
    : QDialog(parent), input_path_(input_path), length_s_(length_s) {
    // The look of the window's other dialogs: their font, plain controls.
    QFont font = this->font();
    font.setPointSize(8);
    setFont(font);
    setWindowTitle(text(texts::split_title) + QStringLiteral(" - ") + file_name_of(input_path));
    setSizeGripEnabled(true);

    create_source_controls();
    create_make_row();
    create_parts_table();
    create_output_controls();
    create_buttons();
    lay_out();
    connect_controls();
    choose_file_ = [this](const QStringList& files, const QString& loaded) {
        return ask_which_file(files, loaded);
    };
    resize(560, 420);
}

// The source list and one page of fields per source.
void SplitDialog::create_source_controls() {
    source_list_ = new QComboBox(this);
    // The order must match the Source enumeration and the order of the pages below, since the list
    // index is cast to Source and also used as the page index.
    source_list_->addItems({text(texts::split_by_times), text(texts::split_by_every),
                            text(texts::split_by_cue), text(texts::split_by_silence)});
    source_pages_ = new QStackedWidget(this);

    // Each call adds a page and points `form` at its layout, so the rows that follow land on the
    // newest page. Fields created without a parent get one when they are added to the layout.
    auto page = [this](QFormLayout*& form) {
        auto* w = new QWidget(source_pages_);
        form = new QFormLayout(w);
        form->setContentsMargins(0, 0, 0, 0);
        source_pages_->addWidget(w);
        return w;
    };
    QFormLayout* form = nullptr;
    page(form);
    times_edit_ = new QLineEdit;
    times_edit_->setPlaceholderText(QStringLiteral("1:30, 4:05.5, 12:00"));
    form->addRow(text(texts::split_times_label), times_edit_);
    page(form);
    every_edit_ = new QLineEdit;
    every_edit_->setPlaceholderText(QStringLiteral("10:00"));
    form->addRow(text(texts::split_every_label), every_edit_);
    page(form);
    cue_edit_ = new QLineEdit;
    browse_button_ = new QPushButton(text(texts::split_browse));
    auto* cue_row = new QHBoxLayout;
    cue_row->addWidget(cue_edit_, 1);
    cue_row->addWidget(browse_button_);
    form->addRow(text(texts::split_cue_label), cue_row);
    page(form);
    threshold_box_ = new QDoubleSpinBox;
    threshold_box_->setRange(-120.0, -1.0);
    threshold_box_->setDecimals(1);
    threshold_box_->setValue(-40.0);
    min_silence_box_ = new QDoubleSpinBox;
    min_silence_box_->setRange(0.1, 600.0);
    min_silence_box_->setDecimals(2);
    min_silence_box_->setSingleStep(0.1);
    min_silence_box_->setValue(0.8);
    form->addRow(text(texts::split_threshold_label), threshold_box_);
    form->addRow(text(texts::split_min_silence_label), min_silence_box_);
}

// The Make button with the silence search's progress, and the message line.
void SplitDialog::create_make_row() {
    make_button_ = new QPushButton(text(texts::split_make), this);
    progress_ = new QProgressBar(this);
    progress_->setRange(0, 100);
    // Shown only while a search runs; set_scanning switches it.
    progress_->setVisible(false);
    message_ = new QLabel(this);
    message_->setWordWrap(true);
}

// The parts: number, start, end, length, title (start, end and title editable).
void SplitDialog::create_parts_table() {
    table_ = new QTableWidget(0, 5, this);
    table_->setHorizontalHeaderLabels({text(texts::split_column_number), text(texts::column_start),
                                       text(texts::column_end), text(texts::split_column_length),
                                       text(texts::split_column_title)});
    table_->verticalHeader()->setVisible(false);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Overrides the mode just set for all columns, so the title takes the remaining width.
    table_->horizontalHeader()->setSectionResizeMode(kTitleColumn, QHeaderView::Stretch);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setTabKeyNavigation(false);  // Tab leaves the table, arrows move in it
    table_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
}

// Copy or re-encode, with the re-encoding's bit rate and sample rate.
void SplitDialog::create_output_controls() {
    output_list_ = new QComboBox(this);
    // reencode() tests for index 1, so the re-encode entry must stay second.
    output_list_->addItems({text(texts::split_copy), text(texts::split_reencode)});
    // A re-encoded part is written as the default format (EncodeParams).
    const OutputFormatInfo& format = output_format(kDefaultOutputFormat);
    sample_rate_list_ = new QComboBox(this);
    // Filled before the bit rate list, which is built for the sample rate chosen here.
    fill_sample_rate_list(sample_rate_list_, format, format.default_sample_rate);
    bit_rate_list_ = new QComboBox(this);
    fill_bit_rate_list(bit_rate_list_, format, format.default_bit_rate, {},
                       chosen_number(sample_rate_list_));
    follow_sample_rate(bit_rate_list_, sample_rate_list_,
                       [] { return &output_format(kDefaultOutputFormat); }, {});
    bit_rate_label_ = new QLabel(text(texts::bit_rate_label), this);
    sample_rate_label_ = new QLabel(text(texts::sample_rate_label), this);
    auto enable_encode = [this] {
        const bool on = reencode();
        for (QWidget* w :
             {static_cast<QWidget*>(bit_rate_list_), static_cast<QWidget*>(bit_rate_label_),
              static_cast<QWidget*>(sample_rate_list_), static_cast<QWidget*>(sample_rate_label_)})
            w->setEnabled(on);
    };
    connect(output_list_, &QComboBox::currentIndexChanged, this, enable_encode);
    // The signal reports only later changes, so the state for the initial choice is set by hand.
    enable_encode();
}

void SplitDialog::create_buttons() {
    ok_button_ = new QPushButton(text(texts::ok), this);
    cancel_button_ = new QPushButton(text(texts::cancel), this);
    // Enter is handled in keyPressEvent, so no button takes it by itself.
    for (QPushButton* b : {browse_button_, make_button_, ok_button_, cancel_button_}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    // Off until there are parts to accept; set_parts and set_scanning turn it on.
    ok_button_->setEnabled(false);
}

// The rows of the dialog, top to bottom, and the tab order.
void SplitDialog::lay_out() {
    // The file being split, by name (its folder in the tool tip).
    file_label_ = new QLabel(file_name_of(input_path_), this);
    // Without this a label guesses the format, and a file name containing markup would be drawn as
    // rich text.
    file_label_->setTextFormat(Qt::PlainText);
    file_label_->setToolTip(input_path_);
    auto* top = new QFormLayout;
    top->addRow(text(texts::split_file_label), file_label_);
    top->addRow(text(texts::split_by_label), source_list_);
    auto* make_row = new QHBoxLayout;
    make_row->addWidget(make_button_);
    make_row->addWidget(progress_, 1);
    make_row->addStretch();
    auto* output_row = new QHBoxLayout;
    output_row->addWidget(new QLabel(text(texts::split_write_label), this));
    output_row->addWidget(output_list_, 1);
    output_row->addWidget(bit_rate_label_);
    output_row->addWidget(bit_rate_list_);
    output_row->addWidget(sample_rate_label_);
    output_row->addWidget(sample_rate_list_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_button_);
    buttons->addWidget(cancel_button_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(source_pages_);
    layout->addLayout(make_row);
    layout->addWidget(message_);
    layout->addWidget(table_, 1);
    layout->addLayout(output_row);
    layout->addLayout(buttons);

    // Tab order: reading order, the source's own fields right after its list.
    QWidget* order[] = {source_list_,   times_edit_,    every_edit_,      cue_edit_,
                        browse_button_, threshold_box_, min_silence_box_, make_button_,
                        table_,         output_list_,   bit_rate_list_,   sample_rate_list_,
                        ok_button_,     cancel_button_};
    // Links neighbours in pairs, so 14 widgets take 13 calls; the condition i + 1 < size keeps
    // order[i + 1] inside the array. Fields on hidden pages are skipped by Tab, so one order
    // serves every source.
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
}

void SplitDialog::connect_controls() {
    // The pages stack without the height of the tallest one.
    auto show_page = [this](int index) {
        // A page with the Ignored vertical policy adds no height of its own, so only the selected
        // page counts in the stack's size. The policies must be set before the size is adjusted.
        for (int k = 0; k < source_pages_->count(); ++k)
            source_pages_->widget(k)->setSizePolicy(
                QSizePolicy::Preferred, k == index ? QSizePolicy::Preferred : QSizePolicy::Ignored);
        source_pages_->setCurrentIndex(index);
        source_pages_->adjustSize();
    };
    connect(source_list_, &QComboBox::currentIndexChanged, this, show_page);
    show_page(0);
    // One button starts and stops: set_scanning changes its text, and the running state decides
    // here what a click does.
    connect(make_button_, &QPushButton::clicked, this, [this] {
        if (scanning())
            stop_scan();
        else
            make_parts();
    });
    connect(browse_button_, &QPushButton::clicked, this, &SplitDialog::browse_cue);
    connect(ok_button_, &QPushButton::clicked, this, &SplitDialog::accept);
    connect(cancel_button_, &QPushButton::clicked, this, &SplitDialog::reject);
    connect(table_, &QTableWidget::cellChanged, this, &SplitDialog::cell_edited);

    scan_timer_ = new QTimer(this);
    // Progress and the end of a search are noticed up to about 50 ms late. The timer runs only
    // between start_scan and the end of the search or the closing of the dialog.
    scan_timer_->setInterval(50);
    connect(scan_timer_, &QTimer::timeout, this, &SplitDialog::poll_scan);
}

// Returns an index into `files`, or -1 when the user declines. A single entry needs only a yes or
// no; several are offered as a fixed list. If the same name occurs twice, the first one is
// returned.
int SplitDialog::ask_which_file(const QStringList& files, const QString& loaded) {
    if (files.size() == 1) {
        const auto answer = QMessageBox::question(
            this, windowTitle(), text(texts::split_cue_other_file).arg(files[0], loaded));
        return answer == QMessageBox::Yes ? 0 : -1;
    }
    bool ok = false;
    const QString picked = QInputDialog::getItem(
        this, windowTitle(), text(texts::split_cue_which_file), files, 0, false, &ok);
    return ok ? static_cast<int>(files.indexOf(picked)) : -1;
}

SplitDialog::~SplitDialog() {
    // The stop request must precede the join, or destruction would wait for the whole search. The
    // join itself is required, since destroying a joinable std::thread terminates the program.
    if (scan_) scan_->stop.store(1, std::memory_order_relaxed);
    if (scan_thread_.joinable()) scan_thread_.join();
}

bool SplitDialog::reencode() const { return output_list_->currentIndex() == 1; }

// Reads the lists whether or not re-encoding is selected, so a caller needs reencode() to know if
// the values apply.
EncodeParams SplitDialog::encode_params() const {
    EncodeParams p;
    p.bit_rate = chosen_number(bit_rate_list_);
    p.sample_rate = chosen_number(sample_rate_list_);
    p.channels = 2;
    return p;
}

void SplitDialog::show_message(const QString& message) { message_->setText(message); }

// Builds parts from the selected source. Times and intervals give a list at once, checked at the
// end; the other two sources return early because they call set_parts themselves, the silence
// search only after its thread has finished.
void SplitDialog::make_parts() {
    if (scanning()) return;
    PartList list;
    switch (static_cast<Source>(source_list_->currentIndex())) {
        case Source::Times: {
            std::vector<double> times;
            QString bad;
            if (!read_times(times_edit_->text(), times, bad)) {
                show_message(text(texts::split_bad_time).arg(bad));
                return;
            }
            list = parts_at_times(times, length_s_);
            break;
        }
        case Source::Every: {
            const UserTime t = parse_user_time(every_edit_->text().trimmed().toStdString());
            if (!t.ok()) {
                show_message(text(texts::split_bad_time).arg(every_edit_->text().trimmed()));
                return;
            }
            list = parts_every(t.ms / 1000.0, length_s_);
            break;
        }
        case Source::CueSheet:
            make_cue_parts();
            return;
        case Source::Silence:
            start_scan();
            return;
    }
    // A refused list changes only the message line: the earlier parts, if there are any, stay in
    // the table and can still be accepted.
    if (!list.ok()) {
        show_message(text(texts::split_cannot_make).arg(QString::fromStdString(list.error)));
        return;
    }
    set_parts(std::move(list.parts));
}

void SplitDialog::make_cue_parts() {
    const QString path = cue_edit_->text().trimmed();
    const CueSheet sheet = read_cue_sheet(path.toStdString());
    if (!sheet.ok()) {
        show_message(
            text(texts::split_cue_unreadable).arg(path, QString::fromStdString(sheet.error)));
        return;
    }
    // The entry named like the loaded file, else the user's choice.
    const QString loaded = file_name_of(input_path_);
    std::string entry;
    // Only the file names are compared, with case, so folders written in the sheet do not matter.
    // There is no early exit: if several entries match, the last one is used.
    for (const auto& f : sheet.files)
        if (file_name_of(QString::fromStdString(f)) == loaded) entry = f;
    // A sheet that names no files asks nothing and goes on with an empty entry.
    if (entry.empty() && !sheet.files.empty()) {
        QStringList files;
        for (const auto& f : sheet.files) files << QString::fromStdString(f);
        const int k = choose_file_(files, loaded);
        // The index comes through a replaceable function, so it is checked against the list before
        // use; -1 means the user declined.
        if (k < 0 || k >= static_cast<int>(sheet.files.size())) {
            show_message(text(texts::split_cue_not_used));
            return;
        }
        entry = sheet.files[static_cast<std::size_t>(k)];
    }
    use_cue_sheet(path, sheet, entry);
}

void SplitDialog::use_cue_sheet(const QString& cue_path, const CueSheet& sheet,
                                const std::string& file_entry) {
    // Changing the list also switches the page through its signal, so the dialog shows the cue
    // sheet fields even when another source was selected before.
    source_list_->setCurrentIndex(static_cast<int>(Source::CueSheet));
    cue_edit_->setText(cue_path);
    PartList list = cue_parts(sheet, length_s_, file_entry);
    if (!list.ok()) {
        show_message(text(texts::split_cannot_make).arg(QString::fromStdString(list.error)));
        return;
    }
    set_parts(std::move(list.parts));
}

void SplitDialog::browse_cue() {
    // Starts from the sheet already entered, or else from the folder of the file being split.
    const QString start =
        cue_edit_->text().isEmpty() ? QFileInfo(input_path_).absolutePath() : cue_edit_->text();
    const QString picked = QFileDialog::getOpenFileName(
        this, text(texts::split_cue_label), start,
        text(texts::split_cue_filter) + QStringLiteral(" (*.cue *.CUE)"));
    if (picked.isEmpty()) return;
    cue_edit_->setText(picked);
    // Choosing a sheet makes the parts at once, with no press of Make needed.
    make_cue_parts();
}

void SplitDialog::start_scan() {
    // A new record for each search, so an old stop request or `done` flag cannot affect this one.
    scan_ = std::make_shared<Scan>();
    auto scan = scan_;
    const std::string path = input_path_.toStdString();
    const double threshold = threshold_box_->value();
    const double min_length = min_silence_box_->value();
    // The thread owns a share of the record and copies of the settings, so it touches neither the
    // dialog nor its widgets. The previous thread must have been joined, because assigning to a
    // joinable std::thread terminates the program; make_parts ensures this by refusing to start
    // during a search.
    scan_thread_ = std::thread([scan, path, threshold, min_length] {
        scan->result = scan_silences(path, threshold, min_length, &scan->stop, &scan->percent);
        scan->done.store(true, std::memory_order_release);
    });
    set_scanning(true);
    show_message(text(texts::split_scanning).arg(0));
    scan_timer_->start();
}

// Only asks. The thread is still running on return, and poll_scan or reject does the joining.
void SplitDialog::stop_scan() {
    if (scan_) scan_->stop.store(1, std::memory_order_relaxed);
}

void SplitDialog::poll_scan() {
    if (!scan_) return;
    const int percent = scan_->percent.load(std::memory_order_relaxed);
    progress_->setValue(percent);
    // The acquire load pairs with the thread's release store: once `done` reads true, the result
    // is completely written and may be read here.
    if (!scan_->done.load(std::memory_order_acquire)) {
        show_message(text(texts::split_scanning).arg(percent));
        return;
    }
    scan_timer_->stop();
    // Returns almost at once, since setting `done` is the thread's last step.
    scan_thread_.join();
    const SilenceScan result = std::move(scan_->result);
    const bool stopped = scan_->stop.load(std::memory_order_relaxed) != 0;
    scan_.reset();
    set_scanning(false);
    // A stop that came too late, after the search had already succeeded, does not discard the
    // result; only a stop with an error counts as stopped.
    if (stopped && result.error < 0) {
        show_message(text(texts::split_scan_stopped));
        return;
    }
    if (result.error < 0) {
        show_message(text(texts::split_scan_failed)
                         .arg(failure_text(FailureCause{FailureStep::Decode, result.error})));
        return;
    }
    // The silences are judged against the length measured by the search when there is one. The
    // parts below prefer the length given to the dialog, so each length falls back on the other if
    // it is not positive.
    const double length = result.length_s > 0 ? result.length_s : length_s_;
    const auto points = silence_split_points(result.silences, length);
    if (points.empty()) {
        show_message(text(texts::split_no_silence));
        return;
    }
    PartList list = parts_at_times(points, length_s_ > 0 ? length_s_ : length);
    if (!list.ok()) {
        show_message(text(texts::split_cannot_make).arg(QString::fromStdString(list.error)));
        return;
    }
    set_parts(std::move(list.parts));
}

// Locks the source fields and the table during a search, so neither settings nor parts change
// under it. Afterwards OK comes back if earlier parts exist, even when the search failed or was
// stopped.
void SplitDialog::set_scanning(bool on) {
    make_button_->setText(on ? text(texts::progress_stop) : text(texts::split_make));
    progress_->setValue(0);
    progress_->setVisible(on);
    for (QWidget* w : {static_cast<QWidget*>(source_list_), static_cast<QWidget*>(source_pages_),
                       static_cast<QWidget*>(table_)})
        w->setEnabled(!on);
    ok_button_->setEnabled(!on && !parts_.empty());
}

void SplitDialog::set_parts(std::vector<SplitPart> parts) {
    parts_ = std::move(parts);
    // Parts without a track number get their position: the third part, index 2, becomes 3.
    // Positive numbers already present are kept.
    for (std::size_t k = 0; k < parts_.size(); ++k)
        if (parts_[k].track <= 0) parts_[k].track = static_cast<int>(k) + 1;
    fill_table();
    show_message(text(texts::split_part_count).arg(parts_.size()));
    ok_button_->setEnabled(!parts_.empty());
}

void SplitDialog::fill_table() {
    // Setting items also emits cellChanged; the flag makes cell_edited ignore these changes, which
    // are not the user's.
    filling_ = true;
    const int count = static_cast<int>(parts_.size());
    table_->setRowCount(count);
    for (int row = 0; row < count; ++row) {
        const SplitPart& p = parts_[static_cast<std::size_t>(row)];
        auto cell = [&](int column, const QString& value, bool editable) {
            auto* item = new QTableWidgetItem(value);
            Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
            if (editable) flags |= Qt::ItemIsEditable;
            item->setFlags(flags);
            table_->setItem(row, column, item);
        };
        // The first start and the last end are the file's own; the other
        // boundaries move both parts that meet there.
        cell(kNumberColumn, QString::number(p.track), false);
        cell(kStartColumn, time_text(p.start_s), row > 0);
        cell(kEndColumn, time_text(p.end_s), row + 1 < count);
        cell(kLengthColumn, time_text(p.end_s - p.start_s), false);
        cell(kTitleColumn, QString::fromStdString(p.title), true);
    }
    filling_ = false;
}

// Carries a user's edit into parts_. A title is stored trimmed and needs no redraw. A time moves
// the boundary shared by two parts, and a rejected time changes nothing in parts_, so the redraw
// brings back the old value.
void SplitDialog::cell_edited(int row, int column) {
    if (filling_ || row < 0 || row >= static_cast<int>(parts_.size())) return;
    const QString value = table_->item(row, column)->text();
    SplitPart& part = parts_[static_cast<std::size_t>(row)];
    if (column == kTitleColumn) {
        part.title = value.trimmed().toStdString();
        return;
    }
    if (column != kStartColumn && column != kEndColumn) return;
    // Boundary b lies between part b-1 and part b.
    const std::size_t b = static_cast<std::size_t>(column == kStartColumn ? row : row + 1);
    const UserTime t = parse_user_time(value.trimmed().toStdString());
    const double at = t.ms / 1000.0;
    // The index tests come before parts_ is read at b - 1 and b. Both comparisons are strict so
    // that neither part becomes empty: between parts 0 to 60 and 60 to 120, the new time must lie
    // above 0 and below 120.
    if (!t.ok() || b == 0 || b >= parts_.size() || !(at > parts_[b - 1].start_s) ||
        !(at < parts_[b].end_s)) {
        show_message(t.ok() ? text(texts::split_bad_edit) : text(texts::split_bad_time).arg(value));
    } else {
        parts_[b - 1].end_s = at;
        parts_[b].start_s = at;
        show_message(text(texts::split_part_count).arg(parts_.size()));
    }
    // Deferred: the table is inside its own edit here.
    QTimer::singleShot(0, this, [this] {
        // Saved because the redraw replaces the items; the selection is then put back on the same
        // row, and the length cells of both neighbours show the new times.
        const int current = table_->currentRow();
        fill_table();
        table_->setCurrentCell(current, table_->currentColumn());
    });
}

// Walks up the parents because the focus may be on a widget inside a field, such as the line edit
// of a spin box. A null widget gives false.
bool SplitDialog::in_source_field(const QWidget* w) const {
    for (; w; w = w->parentWidget())
        if (w == source_pages_ || w == make_button_) return true;
    return false;
}

void SplitDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        QWidget* focus = focusWidget();
        event->accept();
        // A focused button other than OK is clicked, so Enter on Cancel cancels. From a source
        // field Enter makes the parts, and from elsewhere it accepts if OK is enabled.
        if (auto* button = qobject_cast<QPushButton*>(focus); button && button != ok_button_) {
            button->click();
        } else if (in_source_field(focus)) {
            if (focus == browse_button_)
                browse_cue();
            else if (!scanning())
                make_parts();
        } else if (ok_button_->isEnabled()) {
            accept();
        }
        return;
    }
    // Other keys keep the standard handling, including Escape, which ends in reject().
    QDialog::keyPressEvent(event);
}

void SplitDialog::accept() {
    // Checked here as well as through the button's state, since accept() can be called without the
    // button.
    if (scanning() || parts_.empty()) return;
    QDialog::accept();
}

void SplitDialog::reject() {
    // Closing never waits for the file to be read to its end: the search
    // stops at its next packet.
    stop_scan();
    // Joining before the record is released leaves the dialog idle, so it can be shown again and a
    // new search started.
    if (scan_thread_.joinable()) scan_thread_.join();
    scan_timer_->stop();
    scan_.reset();
    set_scanning(false);
    QDialog::reject();
}

// Gives the message for a cue sheet whose audio file could not be settled, or an empty string when
// there was no refusal. Where a message has two places, both are filled by one arg call, so a "%1"
// or "%2" inside the path is not replaced in turn.
QString cue_audio_refusal_text(const QString& cue_path, const CueAudio& found) {
    switch (found.refusal) {
        case CueAudioRefusal::None:
            return {};
        case CueAudioRefusal::Unreadable:
            return text(texts::split_cue_unreadable)
                .arg(cue_path, QString::fromStdString(found.detail));
        case CueAudioRefusal::NoFile:
            return text(texts::split_cue_no_file).arg(cue_path);
        case CueAudioRefusal::SeveralFiles:
            return text(texts::split_cue_several_files)
                .arg(cue_path, QString::fromStdString(found.detail));
        case CueAudioRefusal::Missing:
            return text(texts::split_cue_missing_file)
                .arg(cue_path, QString::fromStdString(found.detail));
    }
    // Reached only by a value outside the enumeration; the switch has no default.
    return {};
}

}  // namespace tonvale

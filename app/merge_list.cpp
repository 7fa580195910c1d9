/*
 * Fills and reorders a tree widget used as a numbered table; the widget's own items are the only
 * store of the rows. Additions, edits and moves change those items, and the model's signals are
 * passed on as rows_changed, so no method here emits it itself. Reads go back to the items' texts,
 * check states and a mark in a custom data role, while rows() and set_rows() copy the whole table
 * out and in.
 */
#include "app/merge_list.h"

#include "controls/check_list.h"
#include "engine/time/time_code.h"

namespace tonvale {

namespace {

QString time_code(std::int64_t ms) {
    return QString::fromStdString(format_time_code(static_cast<int>(ms)));
}

// Marks a stretch row (on its number column, so it travels with the row).
constexpr int kStretchRole = Qt::UserRole + 1;

}  // namespace

MergeList::MergeList(CheckList* list, QObject* parent) : QObject(parent), list_(list) {
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setAllColumnsShowFocus(true);  // full-row selection
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setColumnCount(kColumns);
    // A width of 0 means hidden, so the format and millisecond columns keep their texts without
    // being shown.
    const int widths[kColumns] = {50, 351, 100, 100, 0, 50, 0};
    for (int c = 0; c < kColumns; ++c) {
        list_->setColumnWidth(c, widths[c]);
        list_->setColumnHidden(c, widths[c] == 0);
    }
    list_->headerItem()->setText(kDurationMs, QStringLiteral("Duration"));
    list_->set_up_header_check_box();
    QAbstractItemModel* model = list_->model();
    // One operation can emit rows_changed several times: move() takes a row out and puts it back,
    // and in between a listener sees the list one row short.
    connect(model, &QAbstractItemModel::rowsInserted, this, &MergeList::rows_changed);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &MergeList::rows_changed);
    connect(model, &QAbstractItemModel::modelReset, this, &MergeList::rows_changed);
    connect(model, &QAbstractItemModel::dataChanged, this, &MergeList::rows_changed);
}

void MergeList::set_headers(const QStringList& texts) {
    for (int c = 0; c < kDurationMs; ++c) list_->headerItem()->setText(c, texts.value(c));
}

void MergeList::append(const QString& path, std::int64_t start_us, std::int64_t duration_us,
                       const QString& format, const QString& status) {
    const int row = list_->topLevelItemCount();
    if (row > 0) list_->topLevelItem(0)->setSelected(false);
    list_->add_row(
        {QString::number(row + 1), path, time_code(start_us / 1000), time_code(duration_us / 1000),
         format, status, QString::number(duration_us / 1000)},
        true);
}

void MergeList::append_stretch(const QString& path, int start_ms, int end_ms, const QString& format,
                               const QString& status) {
    const int row = list_->topLevelItemCount();
    if (row > 0) list_->topLevelItem(0)->setSelected(false);
    QTreeWidgetItem* item =
        list_->add_row({QString::number(row + 1), path, time_code(start_ms), time_code(end_ms),
                        format, status, QString::number(end_ms - start_ms)},
                       true);
    // Storing the mark is a data change of its own, so rows_changed is emitted again once
    // is_stretch() can answer true.
    item->setData(kNumber, kStretchRole, true);
}

bool MergeList::is_stretch(int row) const {
    const QTreeWidgetItem* item = list_->topLevelItem(row);
    return item && item->data(kNumber, kStretchRole).toBool();
}

int MergeList::stretch_count() const {
    int count = 0;
    for (int r = 0; r < row_count(); ++r) count += is_stretch(r) ? 1 : 0;
    return count;
}

// Times are parsed back from the shown texts, so a row edited through set_text() counts with its
// new times. The path must match exactly, and a row whose end is not after its start is left out:
// 2000 to 5000 gives {2000, 5000}, 5000 to 5000 gives nothing.
std::vector<MergeList::Span> MergeList::stretches_of(const QString& path) const {
    std::vector<Span> spans;
    for (int r = 0; r < row_count(); ++r) {
        if (!is_stretch(r) || text(r, kPath) != path) continue;
        const int start = parse_time_code(text(r, kStart).toStdString());
        const int end = parse_time_code(text(r, kEnd).toStdString());
        if (end > start) spans.push_back({start, end});
    }
    return spans;
}

int MergeList::row_count() const { return list_->topLevelItemCount(); }

bool MergeList::checked(int row) const {
    const QTreeWidgetItem* item = list_->topLevelItem(row);
    return item && item->checkState(0) == Qt::Checked;
}

void MergeList::set_checked(int row, bool checked) {
    if (QTreeWidgetItem* item = list_->topLevelItem(row))
        item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

QString MergeList::text(int row, int column) const {
    const QTreeWidgetItem* item = list_->topLevelItem(row);
    return item ? item->text(column) : QString();
}

void MergeList::set_text(int row, int column, const QString& text) {
    QTreeWidgetItem* item = list_->topLevelItem(row);
    // Equal text is not written, so a listener that sets the same text again from rows_changed
    // does not set off another round.
    if (item && item->text(column) != text) item->setText(column, text);
}

std::vector<MergeList::Row> MergeList::rows() const {
    std::vector<Row> rows;
    for (int r = 0; r < row_count(); ++r) {
        Row row;
        for (int c = 0; c < kColumns; ++c) row.texts << text(r, c);
        row.checked = checked(r);
        row.stretch = is_stretch(r);
        rows.push_back(std::move(row));
    }
    return rows;
}

// The numbers come from the given texts and are not recomputed, so the rows must already read
// 1..n. rows_changed is emitted during the rebuild too, when listeners see the list empty or
// partly filled.
void MergeList::set_rows(const std::vector<Row>& rows, int selected) {
    list_->clear();
    for (const Row& row : rows) {
        QTreeWidgetItem* item = list_->add_row(row.texts, row.checked);
        if (row.stretch) item->setData(kNumber, kStretchRole, true);
    }
    list_->settle_header_image();
    if (selected >= 0 && selected < row_count()) select_row(selected);
}

int MergeList::first_selected_row() const {
    for (int r = 0; r < list_->topLevelItemCount(); ++r)
        if (list_->topLevelItem(r)->isSelected()) return r;
    return -1;
}

void MergeList::renumber(int from) {
    for (int r = from; r < list_->topLevelItemCount(); ++r)
        list_->topLevelItem(r)->setText(kNumber, QString::number(r + 1));
}

void MergeList::select_row(int row) {
    QTreeWidgetItem* item = list_->topLevelItem(row);
    if (!item) return;
    // Comes after the row check, so an index out of range leaves the old selection alone.
    list_->clearSelection();
    list_->setCurrentItem(item);
    item->setSelected(true);
    list_->setFocus();
}

void MergeList::remove_selected() {
    const int r = first_selected_row();
    if (r < 0) return;
    // takeTopLevelItem() hands ownership of the item to the caller, so it has to be deleted here.
    delete list_->takeTopLevelItem(r);
    renumber(r);
    list_->settle_header_image();
    const int count = list_->topLevelItemCount();
    // Of three rows, removing index 2 leaves two and selects index 1; removing index 0 selects the
    // new index 0.
    if (count > 0) select_row(r >= count ? count - 1 : r);
}

void MergeList::remove_all() {
    list_->clear();
    list_->settle_header_image();
}

// Both indexes must exist, which move_up() and move_down() check first; `to` counts places after
// the row is taken out.
void MergeList::move(int from, int to) {
    // Texts and the check box travel with the row; the numbers stay 1…n.
    QTreeWidgetItem* item = list_->takeTopLevelItem(from);
    list_->insertTopLevelItem(to, item);
    // Rows above the smaller index keep their numbers: moving 2 to 1 renumbers from index 1 on.
    renumber(std::min(from, to));
    select_row(to);
}

void MergeList::move_up() {
    const int r = first_selected_row();
    if (r < 1) return;
    move(r, r - 1);
}

void MergeList::move_down() {
    const int r = first_selected_row();
    if (r < 0 || r >= list_->topLevelItemCount() - 1) return;
    move(r, r + 1);
}

}  // namespace tonvale

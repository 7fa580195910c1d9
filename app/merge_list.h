#pragma once
// The merge mode's list of files: one row per file, numbered 1..n in column
// 0 (with its check box), then the path, the clip start and end, the format,
// the status and the duration in milliseconds (hidden). A row is a whole
// file (Add, drops) or a stretch of one (the cut mode's selection sent to
// the list); a stretch row keeps that mark when it moves. Rows are appended,
// removed, moved up and down with their texts and ticks; the numbers always
// read 1..n. The conversion launcher reads and writes rows through the
// window's LaunchHost calls, which come here.
//
// The list control belongs to the window (it places it); this object sets it
// up and keeps its rows. UI thread only.

#include <cstdint>
#include <vector>

#include <QObject>
#include <QString>
#include <QStringList>

namespace tonvale {

class CheckList;

class MergeList : public QObject {
    Q_OBJECT
  public:
    // Columns of a row.
    enum Column : int {
        kNumber = 0,
        kPath = 1,
        kStart = 2,
        kEnd = 3,
        kFormat = 4,
        kStatus = 5,
        kDurationMs = 6,
    };
    static constexpr int kColumns = 7;

    // Sets up the columns of `list` (full-row, extended selection, the
    // header's check box).
    explicit MergeList(CheckList* list, QObject* parent = nullptr);

    CheckList* list() const { return list_; }

    // The header texts of columns 0..5 (column 6 is always "Duration").
    void set_headers(const QStringList& texts);

    // A ticked row for a file starting at `start_us` and lasting `duration_us`.
    void append(const QString& path, std::int64_t start_us, std::int64_t duration_us,
                const QString& format, const QString& status);

    // A ticked row for the stretch [start_ms, end_ms) of the file `path`.
    void append_stretch(const QString& path, int start_ms, int end_ms, const QString& format,
                        const QString& status);

    // True for a row that append_stretch() made.
    bool is_stretch(int row) const;
    // The rows that are stretches, of any file.
    int stretch_count() const;
    // The stretches of `path` as the rows' start and end times say now (ms),
    // in list order.
    struct Span {
        std::int64_t start_ms = 0;
        std::int64_t end_ms = 0;
    };
    std::vector<Span> stretches_of(const QString& path) const;

    int row_count() const;
    bool checked(int row) const;
    void set_checked(int row, bool checked);
    QString text(int row, int column) const;
    void set_text(int row, int column, const QString& text);

    // A row as a value: its texts (every column), tick and stretch mark.
    struct Row {
        QStringList texts;
        bool checked = false;
        bool stretch = false;
        bool operator==(const Row&) const = default;
    };
    std::vector<Row> rows() const;
    // The list becomes `rows` (rows_changed is emitted), with `selected`
    // selected (none when out of range).
    void set_rows(const std::vector<Row>& rows, int selected);

    // The first selected row, or -1.
    int first_selected_row() const;
    // Selects `row` alone and gives the list the focus.
    void select_row(int row);

    // Removes the first selected row; the row now in its place (or the new
    // last row) is selected.
    void remove_selected();
    void remove_all();
    // Moves the first selected row one place up or down (it stays selected);
    // nothing at the list's ends.
    void move_up();
    void move_down();

  signals:
    // Rows were added, removed, moved or their texts changed.
    void rows_changed();

  private:
    void renumber(int from);
    void move(int from, int to);

    CheckList* list_;
};

}  // namespace tonvale

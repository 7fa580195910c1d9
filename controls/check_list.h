#pragma once
// CheckList: a report list (QTreeWidget without a tree) whose rows carry
// check boxes in column 0 and whose column-0 header carries a check box of its
// own, CheckHeader. The header box shows whether every row is checked;
// clicking it checks or unchecks every row. Header images come from bitmap 292
// (16-pixel images, magenta transparent): image 1 unchecked, image 2 checked.
// Threads: user-interface thread only.

#include <QHeaderView>
#include <QPixmap>
#include <QTreeWidget>
#include <QVector>

namespace tonvale {

class CheckHeader : public QHeaderView {
    Q_OBJECT
  public:
    explicit CheckHeader(QWidget* parent = nullptr);

    // Images cut from a strip of 16-pixel-wide pictures.
    void set_image_list(const QVector<QPixmap>& images);
    // The image shown on header item 0 (-1 = none).
    void set_header_image(int index);
    int header_image() const { return header_image_; }

    // Flips the header image (1 <-> 2, anything else -> 1) and sets every row
    // of the parent list to match. Runs on a click on section 0.
    void header_clicked(int logical_index);

  protected:
    void paintSection(QPainter* painter, const QRect& rect, int logical_index) const override;
    QSize sectionSizeFromContents(int logical_index) const override;

  private:
    QVector<QPixmap> images_;
    int header_image_ = -1;
};

class CheckList : public QTreeWidget {
    Q_OBJECT
  public:
    static constexpr int kUnchecked = 1;
    static constexpr int kChecked = 2;

    explicit CheckList(QWidget* parent = nullptr);

    // Once per control, after the columns exist: loads the header images and
    // shows the unchecked box. Returns true (also when already done).
    bool set_up_header_check_box();
    CheckHeader* header_ctrl() const { return header_; }

    // Header item 0's image from the rows: checked when no row is unchecked.
    void settle_header_image();

    // Adds a checkable row (column 0 text first).
    QTreeWidgetItem* add_row(const QStringList& texts, bool checked);

  private:
    bool header_ready_ = false;
    CheckHeader* header_ = nullptr;
};

}  // namespace tonvale

#include "controls/check_list.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>

#include "platform/resources.h"

namespace tonvale {

namespace {

// Cells keep their own text's direction: in a right-to-left list a path or a
// time reads left to right (the leading "/" of a path stays in front), at the
// cell's start all the same.
class CellDirection : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (option->direction != Qt::RightToLeft || option->text.isRightToLeft()) return;
        option->direction = Qt::LeftToRight;
        option->displayAlignment = Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter;
    }
};

constexpr int kImageWidth = 16;
constexpr int kImagePadding = 4;

QVector<QPixmap> cut_strip(const QImage& strip) {
    QVector<QPixmap> images;
    if (strip.isNull()) return images;
    QImage argb = strip.convertToFormat(QImage::Format_ARGB32);
    const QRgb magenta = qRgb(255, 0, 255) & 0x00ffffffu;
    for (int y = 0; y < argb.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(argb.scanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if ((line[x] & 0x00ffffffu) == magenta) line[x] = 0;
    }
    for (int x = 0; x + kImageWidth <= argb.width(); x += kImageWidth)
        images.append(QPixmap::fromImage(argb.copy(x, 0, kImageWidth, argb.height())));
    return images;
}
}  // namespace

CheckHeader::CheckHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setSectionsClickable(true);
    connect(this, &QHeaderView::sectionClicked, this, &CheckHeader::header_clicked);
}

void CheckHeader::set_image_list(const QVector<QPixmap>& images) {
    images_ = images;
    viewport()->update();
}

void CheckHeader::set_header_image(int index) {
    if (index == header_image_) return;
    header_image_ = index;
    updateSection(0);
}

void CheckHeader::header_clicked(int logical_index) {
    if (logical_index != 0) return;
    const int image = header_image_ == 1 ? 2 : 1;
    set_header_image(image);
    auto* list = qobject_cast<QTreeWidget*>(parentWidget());
    if (!list) return;
    const Qt::CheckState state = image == 2 ? Qt::Checked : Qt::Unchecked;
    for (int row = 0; row < list->topLevelItemCount(); ++row)
        list->topLevelItem(row)->setCheckState(0, state);  // each change settles the header
}

void CheckHeader::paintSection(QPainter* painter, const QRect& rect, int logical_index) const {
    if (logical_index != 0 || header_image_ < 0 || header_image_ >= images_.size()) {
        QHeaderView::paintSection(painter, rect, logical_index);
        return;
    }
    // The section's own look, with the box at its left and the caption after it.
    const QPixmap& box = images_[header_image_];
    const int box_area = box.width() + kImagePadding;
    QStyleOptionHeader opt;
    opt.initFrom(this);
    opt.rect = rect;
    opt.section = 0;
    opt.orientation = Qt::Horizontal;
    opt.position = QStyleOptionHeader::Beginning;
    painter->save();
    style()->drawControl(QStyle::CE_HeaderSection, &opt, painter, this);
    painter->restore();
    painter->save();
    QHeaderView::paintSection(painter, rect.adjusted(box_area, 0, 0, 0), logical_index);
    painter->restore();
    painter->drawPixmap(rect.left() + kImagePadding / 2,
                        rect.top() + (rect.height() - box.height()) / 2, box);
}

QSize CheckHeader::sectionSizeFromContents(int logical_index) const {
    QSize size = QHeaderView::sectionSizeFromContents(logical_index);
    if (logical_index == 0 && !images_.isEmpty())
        size.rwidth() += images_.front().width() + kImagePadding;
    return size;
}

CheckList::CheckList(QWidget* parent) : QTreeWidget(parent) {
    header_ = new CheckHeader(this);
    setHeader(header_);
    header_->setSectionsClickable(true);  // the view resets it when given a header
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setItemDelegate(new CellDirection(this));
    // Row check changes settle the header box. Rows added or removed change
    // "every row checked" too, so they settle it as well.
    connect(model(), &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
                if (roles.isEmpty() || roles.contains(Qt::CheckStateRole)) settle_header_image();
            });
    connect(model(), &QAbstractItemModel::rowsInserted, this, [this] { settle_header_image(); });
    connect(model(), &QAbstractItemModel::rowsRemoved, this, [this] { settle_header_image(); });
}

bool CheckList::set_up_header_check_box() {
    if (header_ready_) return true;
    header_->set_image_list(cut_strip(platform::bitmap_image(platform::Artwork::HeaderCheckBoxes)));
    header_->set_header_image(kUnchecked);
    header_ready_ = true;
    return true;
}

void CheckList::settle_header_image() {
    if (!header_ready_) return;
    bool all_checked = true;
    for (int row = 0; row < topLevelItemCount(); ++row) {
        const QVariant state = topLevelItem(row)->data(0, Qt::CheckStateRole);
        if (state.isValid() && state.toInt() == Qt::Unchecked) {
            all_checked = false;
            break;
        }
    }
    header_->set_header_image(all_checked ? kChecked : kUnchecked);
}

QTreeWidgetItem* CheckList::add_row(const QStringList& texts, bool checked) {
    auto* item = new QTreeWidgetItem(texts);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    addTopLevelItem(item);
    return item;
}

}  // namespace tonvale

/*
 * Paints the tab bar in layers. paintEvent first fills the background, then, depending on
 * paint_mode_, lets the style draw or calls the virtual hooks for frame, tabs and borders. The
 * hooks of the base class draw nothing; ModeTabBar overrides them with fills, icons, texts and
 * edge lines. Both paintEvent and the hooks shift tab rectangles by a pixel or two, so offsets on
 * the two sides have to be changed together.
 */
#include "controls/mode_tab_bar.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionTab>

namespace tonvale {

namespace {
// An enum class value can hold any int after a cast, so both ways of setting a mode check it here.
bool known(PaintedTabBar::PaintMode mode) {
    return mode == PaintedTabBar::PaintMode::Style || mode == PaintedTabBar::PaintMode::OwnTabs ||
           mode == PaintedTabBar::PaintMode::Everything;
}
}  // namespace

PaintedTabBar::PaintedTabBar(PaintMode paint_mode, QWidget* parent)
    : QTabBar(parent), paint_mode_(known(paint_mode) ? paint_mode : PaintMode::Style) {
    setDrawBase(false);
    setExpanding(false);
    setElideMode(Qt::ElideRight);
}

void PaintedTabBar::set_background_colour(const QColor& colour) {
    background_colour_ = colour;
    update();
}

bool PaintedTabBar::set_paint_mode(PaintMode mode) {
    if (!known(mode)) return false;
    paint_mode_ = mode;
    update();
    return true;
}

void PaintedTabBar::set_item_size(const QSize& size) {
    item_size_ = size;
    // Re-layout: QTabBar recomputes its tab sizes when the font changes.
    QEvent e(QEvent::FontChange);
    // item_size_ must be stored before this call, because the new layout asks tabSizeHint for it.
    changeEvent(&e);
    updateGeometry();
    update();
}

QSize PaintedTabBar::tabSizeHint(int index) const {
    // isEmpty is true when either side is zero or less, so 80 × 0 also falls back to the style's
    // size.
    if (item_size_.isValid() && !item_size_.isEmpty()) return item_size_;
    return QTabBar::tabSizeHint(index);
}

QColor PaintedTabBar::darken(const QColor& colour, double factor) {
    factor = qBound(0.0, factor, 1.0);
    // 240 with factor 0.9 gives 216. Only three channels are passed on, so the result is opaque
    // whatever the input's alpha.
    return QColor(static_cast<int>(colour.red() * factor),
                  static_cast<int>(colour.green() * factor),
                  static_cast<int>(colour.blue() * factor));
}

QColor PaintedTabBar::lighten(const QColor& colour, double factor) {
    factor = qMax(1.0, factor);
    auto channel = [factor](int c) {
        // With factor 1.5, 100 becomes 150, while 200 would become 300 and is held at 255.
        const int v = static_cast<int>(c * factor);
        return v > 254 ? 255 : v;
    };
    return QColor(channel(colour.red()), channel(colour.green()), channel(colour.blue()));
}

QColor PaintedTabBar::button_face() const { return palette().color(QPalette::Button); }
QColor PaintedTabBar::window_text() const { return palette().color(QPalette::WindowText); }

QColor PaintedTabBar::tab_colour(bool) const { return button_face(); }
QColor PaintedTabBar::tab_text_colour(bool) const { return window_text(); }
void PaintedTabBar::draw_tab(QPainter&, const QRect&, int, bool) {}
void PaintedTabBar::draw_frame(QPainter&, const QRect&) {}
void PaintedTabBar::draw_tab_border(QPainter&, const QRect&, bool) {}

QRect PaintedTabBar::frame_rect() const {
    QRect tabs;
    for (int i = 0; i < count(); ++i) tabs |= tabRect(i);
    QRect frame = rect();
    // bottom() is the last row inside the rectangle, so + 1 is the first row below the tabs: tabs
    // in rows 0 to 23 give a frame top of 22.
    frame.setTop(tabs.isNull() ? 0 : tabs.bottom() + 1 - 2);
    return frame;
}

void PaintedTabBar::erase_background(QPainter& p) {
    const QColor bg = background_colour_.isValid() ? background_colour_ : button_face();
    p.fillRect(rect(), palette().color(QPalette::Window));
    QRect u;
    for (int i = 0; i < count(); ++i) u |= tabRect(i);
    // Taken before u grows. With tabs 200 wide and 24 high at the origin, h is 24, u.top() + 3 is
    // 0 again, which leaves the upper band empty, and right_start is 204 - 2 = 202.
    const int h = u.height();
    u.adjust(-2, -3, 2, 3);
    const QRect client = rect();
    // Band above the tabs, the strip at the left, and everything right of them.
    p.fillRect(QRect(client.left(), client.top(), client.width(), u.top() + 3 - client.top()), bg);
    p.fillRect(QRect(client.left(), client.top(), 2, h + 2), bg);
    const int right_start = client.left() + u.width() - 2;
    p.fillRect(QRect(right_start, client.top(), client.right() + 1 - right_start, h + 2), bg);
}

void PaintedTabBar::paintEvent(QPaintEvent* event) {
    if (paint_mode_ == PaintMode::Style) {
        QPainter p(this);
        erase_background(p);
        // Only one painter may be active on a widget at a time, and QTabBar::paintEvent opens its
        // own.
        p.end();
        QTabBar::paintEvent(event);
        return;
    }
    QPainter p(this);
    p.setFont(font());
    erase_background(p);
    if (paint_mode_ == PaintMode::OwnTabs) {
        for (int i = 0; i < count(); ++i) draw_tab(p, tabRect(i), i, i == currentIndex());
        return;
    }
    draw_frame(p, frame_rect());
    const int selected = currentIndex();
    for (int i = count() - 1; i >= 0; --i) {
        if (i == selected) continue;
        const QRect r = tabRect(i).adjusted(0, 0, 0, -2);
        draw_tab(p, r, i, false);
        draw_tab_border(p, r, false);
    }
    if (selected >= 0) {
        // For a tab in rows 0 to 23 this gives rows -2 to 25, and draw_tab of ModeTabBar fills
        // down to 24. An unselected tab gets rows 0 to 21 and is filled down to 23.
        const QRect r = tabRect(selected).adjusted(0, -2, 0, 2);
        draw_tab(p, r, selected, true);
        draw_tab_border(p, r, true);
    }
}

ModeTabBar::ModeTabBar(QWidget* parent) : PaintedTabBar(PaintMode::Style, parent) {}

QColor ModeTabBar::tab_colour(bool selected) const {
    return selected ? button_face() : darken(button_face(), 0.9);
}

QColor ModeTabBar::tab_text_colour(bool selected) const {
    if (selected) return window_text();
    // Halfway between the text and the tab (grey on a light face, as
    // darken(face, 0.5) was; a lighter grey on a dark face).
    const QColor ink = window_text(), face = button_face();
    // Black ink on a face of 240 gives 120 in each channel.
    return QColor((ink.red() + face.red()) / 2, (ink.green() + face.green()) / 2,
                  (ink.blue() + face.blue()) / 2);
}

// The bottom moves exactly as in draw_tab, so keep the two in step. A selected tab arrives 2
// pixels higher and its text starts 1 pixel lower, so the text ends up 1 pixel above that of its
// neighbours.
QRect ModeTabBar::text_rect(const QRect& rect, bool selected) {
    QRect r = rect;
    r.setBottom(r.bottom() + (selected ? -1 : 2));
    return QRect(QPoint(r.left() + 3, r.top() + 3 + (selected ? 1 : 0)),
                 QPoint(r.right() - 3, r.bottom()));
}

QString ModeTabBar::fitted_text(int index, int width) const {
    // The cut to 99 characters comes first, so the ellipsis depends only on whether those fit the
    // width.
    const QString text = tabText(index).left(99);
    return QFontMetrics(font()).elidedText(text, Qt::ElideRight, qMax(0, width));
}

void ModeTabBar::draw_tab(QPainter& p, const QRect& rect, int index, bool selected) {
    QRect item = rect;
    item.setBottom(item.bottom() + (selected ? -1 : 2));
    p.fillRect(item, tab_colour(selected));
    QRect text_area = text_rect(rect, selected);
    const QIcon image = tabIcon(index);
    if (!image.isNull()) {
        const QSize size = iconSize();
        image.paint(&p, QRect(text_area.topLeft(), size));
        text_area.setLeft(text_area.left() + 19);
    }
    p.setPen(tab_text_colour(selected));
    p.drawText(text_area, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
               fitted_text(index, text_area.width()));
}

void ModeTabBar::draw_tab_border(QPainter& p, const QRect& rect, bool selected) {
    const QColor light = lighten(tab_colour(selected), 1.5);
    const QColor dark = darken(tab_colour(selected), 0.75);
    if (selected) {
        QRect r = rect;
        r.setBottom(r.bottom() - 1);
        p.setPen(light);
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.drawLine(r.topLeft(), r.topRight());
        p.setPen(dark);
        p.drawLine(r.topRight(), r.bottomRight());
    } else {
        // The left line lies one pixel outside the tab, in the last column of a left neighbour
        // that touches it. paintEvent draws from the last tab to the first, so that neighbour's
        // fill then covers it and its own right line takes the column.
        p.setPen(dark);
        p.drawLine(QPoint(rect.left() - 1, rect.top()), QPoint(rect.left() - 1, rect.bottom()));
        p.drawLine(rect.topRight(), rect.bottomRight());
    }
}

void ModeTabBar::draw_frame(QPainter& p, const QRect& rect) {
    const QColor base = tab_colour(false);
    const QColor light = lighten(base, 1.5);
    const QColor dark = darken(base, 0.75);
    p.setPen(light);
    p.drawLine(rect.topLeft(), rect.topRight());
    p.drawLine(rect.topLeft(), rect.bottomLeft());
    // Drawn after the light lines, so the two corners they share come out dark.
    p.setPen(dark);
    p.drawLine(rect.bottomLeft(), rect.bottomRight());
    p.drawLine(rect.topRight(), rect.bottomRight());
}

}  // namespace tonvale

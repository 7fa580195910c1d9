#include "controls/bitmap_slider.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include "controls/offscreen_surface.h"
#include "platform/control_id.h"
#include "platform/notify.h"
#include "platform/resources.h"

namespace tonvale {

BitmapSlider::BitmapSlider(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    width_ = width();
    height_ = height();
}

QImage BitmapSlider::keyed(const QImage& image, bool transparent, const QColor& colour, int x,
                           int y) {
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    if (!transparent || out.isNull()) return out;
    QRgb key;
    if (colour.isValid()) {
        key = colour.rgb();
    } else {
        key = out.valid(x, y) ? out.pixel(x, y) : out.pixel(0, 0);
    }
    key &= 0x00ffffffu;
    for (int row = 0; row < out.height(); ++row) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(row));
        for (int col = 0; col < out.width(); ++col)
            if ((line[col] & 0x00ffffffu) == key) line[col] = 0;
    }
    return out;
}

bool BitmapSlider::LoadChannelBitmaps(int channel_id, int second_channel_id, bool transparent,
                                      const QColor& transparent_colour, int x, int y) {
    channel_ = second_channel_ = QImage();
    if (channel_id == 0) {
        update();
        return true;
    }
    const QImage channel = platform::bitmap_image(channel_id);
    if (channel.isNull()) return false;
    QImage second;
    if (second_channel_id != 0) {
        second = platform::bitmap_image(second_channel_id);
        if (second.isNull()) return false;
    }
    channel_transparent_ = transparent;
    channel_ = keyed(channel, transparent, transparent_colour, x, y);
    if (!second.isNull()) second_channel_ = keyed(second, transparent, transparent_colour, x, y);
    width_ = channel_.width();
    height_ = channel_.height();
    resize(width_, height_);
    update();
    return true;
}

bool BitmapSlider::set_channel_images(const QImage& channel, const QImage& active) {
    channel_ = second_channel_ = QImage();
    channel_transparent_ = false;
    if (!channel.isNull()) {
        channel_ = channel.convertToFormat(QImage::Format_ARGB32);
        if (!active.isNull()) second_channel_ = active.convertToFormat(QImage::Format_ARGB32);
        width_ = channel_.width();
        height_ = channel_.height();
        resize(width_, height_);
    }
    update();
    return true;
}

bool BitmapSlider::LoadThumbBitmaps(int thumb_id, int second_thumb_id, bool transparent,
                                    const QColor& transparent_colour, int x, int y) {
    thumb_ = second_thumb_ = QImage();
    thumb_width_ = thumb_height_ = 0;
    if (thumb_id == 0) {
        update();
        return true;
    }
    const QImage thumb = platform::bitmap_image(thumb_id);
    if (thumb.isNull()) return false;
    QImage second;
    if (second_thumb_id != 0) {
        second = platform::bitmap_image(second_thumb_id);
        if (second.isNull()) return false;
    }
    thumb_transparent_ = transparent;
    thumb_ = keyed(thumb, transparent, transparent_colour, x, y);
    if (!second.isNull()) second_thumb_ = keyed(second, transparent, transparent_colour, x, y);
    thumb_width_ = thumb_.width();
    thumb_height_ = thumb_.height();
    if (channel_.isNull()) {
        width_ = width();
        height_ = height();
    }
    update();
    return true;
}

void BitmapSlider::SetLimits(int min, int max, bool redraw) {
    range_min_ = min;
    range_max_ = max;
    if (redraw) update();
}

void BitmapSlider::SetPosition(int p) {
    position_ = qBound(range_min_, p, qMax(range_min_, range_max_));
    update();
}

void BitmapSlider::SetSelectionStart(int p) {
    mark_start_ = qBound(range_min_, p, qMax(range_min_, range_max_));
    update();
}

void BitmapSlider::SetSelectionEnd(int p) {
    mark_end_ = qBound(range_min_, p, qMax(range_min_, range_max_));
    update();
}

void BitmapSlider::SetSelectionMode(int mode) {
    mark_mode_ = (mode < 0 || mode > 2) ? 0 : mode;
    update();
}

void BitmapSlider::SetMargins(int left, int top, int right, int bottom) {
    margin_left_ = left;
    margin_top_ = top;
    margin_right_ = right;
    margin_bottom_ = bottom;
}

void BitmapSlider::ShowFocusFrame(bool on, bool redraw) {
    show_focus_ = on;
    if (redraw) update();
}

int BitmapSlider::travel() const { return width_ - margin_left_ - margin_right_ - thumb_width_; }

int BitmapSlider::ThumbCentreX(int position) const {
    const int base = margin_left_ + thumb_width_ / 2;
    const int span = range_max_ - range_min_;
    if (span <= 0) return base;
    return base + static_cast<int>(static_cast<double>(position - range_min_) / span * travel());
}

int BitmapSlider::PositionFromX(int centre_x) const {
    const int t = travel();
    if (t <= 0) return range_min_;
    return range_min_ +
           static_cast<int>(static_cast<double>(centre_x - margin_left_ - thumb_width_ / 2) / t *
                            (range_max_ - range_min_));
}

void BitmapSlider::post(int message) {
    const int id = platform::control_id(this);
    platform::post_notify(parentWidget(), message, id, id, position_);
}

void BitmapSlider::DragTo(int pointer_x) {
    const int lo = margin_left_ + thumb_width_ / 2;
    const int hi = width_ - margin_right_ - thumb_width_ / 2;
    const int x = qBound(lo, pointer_x - drag_offset_, qMax(lo, hi));
    if (x != ThumbCentreX(position_)) {
        // The x -> position -> x round trip truncates, so an unchanged position
        // can follow a changed x; only a changed position is announced.
        const int before = position_;
        SetPosition(PositionFromX(x));
        if (position_ != before) post(kDragMessage);
    }
}

void BitmapSlider::mousePressEvent(QMouseEvent* event) {
    if (!isEnabled() || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    dragging_ = true;  // Qt grabs the mouse for the pressed widget until release
    const int px = event->position().toPoint().x();
    const int centre = ThumbCentreX(position_);
    drag_offset_ = std::abs(px - centre) > thumb_width_ / 2 ? 0 : px - centre;
    DragTo(px);
    update();
}

void BitmapSlider::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_ && isEnabled()) DragTo(event->position().toPoint().x());
}

void BitmapSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (!isEnabled() || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    if (!dragging_) return;
    dragging_ = false;
    update();
    post(kReleaseMessage);
}

void BitmapSlider::keyPressEvent(QKeyEvent* event) {
    if (!isEnabled()) return QWidget::keyPressEvent(event);
    switch (event->key()) {
        case Qt::Key_PageUp:
            SetPosition(position_ - page_);
            break;
        case Qt::Key_PageDown:
            SetPosition(position_ + page_);
            break;
        case Qt::Key_End:
            SetPosition(range_max_);
            break;
        case Qt::Key_Home:
            SetPosition(range_min_);
            break;
        case Qt::Key_Right:
        case Qt::Key_Down:
            SetPosition(position_ + 1);
            break;
        case Qt::Key_Left:
        case Qt::Key_Up:
            SetPosition(position_ - 1);
            break;
        default:
            return QWidget::keyPressEvent(event);
    }
    post(kReleaseMessage);
}

void BitmapSlider::focusInEvent(QFocusEvent* event) {
    has_focus_ = true;
    update();
    QWidget::focusInEvent(event);
}

void BitmapSlider::focusOutEvent(QFocusEvent* event) {
    has_focus_ = false;
    update();
    QWidget::focusOutEvent(event);
}

void BitmapSlider::resizeEvent(QResizeEvent* event) {
    if (channel_.isNull()) {
        width_ = width();
        height_ = height();
    }
    QWidget::resizeEvent(event);
}

void BitmapSlider::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        if (!isEnabled()) dragging_ = false;
        update();
    }
    QWidget::changeEvent(event);
}

void BitmapSlider::paintEvent(QPaintEvent*) {
    QPainter screen(this);
    const QRect client = rect();
    const bool input = isEnabled();
    OffscreenSurface mem(screen, client,
                         channel_transparent_ || channel_.isNull()
                             ? QColor(Qt::transparent)
                             : palette().color(QPalette::Window));
    QPainter& p = mem.painter();

    if (!channel_.isNull()) {
        // Copies the x range [x0, x1) of `image` to the same place.
        auto part = [&](const QImage& image, int x0, int x1) {
            x0 = qMax(0, x0);
            x1 = qMin(width_, x1);
            if (x1 > x0)
                p.drawImage(QRect(x0, 0, x1 - x0, height_), image, QRect(x0, 0, x1 - x0, height_));
        };
        if (second_channel_.isNull() || !input) {
            part(channel_, 0, width_);
        } else {
            const int start_x = mark_start_ != 0 ? ThumbCentreX(mark_start_) : 0;
            switch (mark_mode_) {
                case 0:
                    part(second_channel_, 0, width_);
                    break;
                case 1:
                    part(channel_, 0, start_x);
                    part(second_channel_, start_x, width_);
                    break;
                default:
                    part(channel_, 0, start_x);
                    if (mark_end_ == range_max_) {
                        part(second_channel_, start_x, width_);
                    } else {
                        const int end_x = ThumbCentreX(mark_end_);
                        part(channel_, end_x, width_);
                        part(second_channel_, start_x, end_x);
                    }
                    break;
            }
        }
    }

    if (!thumb_.isNull() && input) {
        const QImage& thumb = dragging_ && !second_thumb_.isNull() ? second_thumb_ : thumb_;
        p.drawImage(QPoint(ThumbCentreX(position_) - thumb_width_ / 2, margin_top_), thumb);
    }

    if (show_focus_ && has_focus_ && input) {
        QStyleOptionFocusRect opt;
        opt.initFrom(this);
        opt.rect = client;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &opt, &p, this);
    }
}

}  // namespace tonvale

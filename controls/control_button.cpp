#include "controls/control_button.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include "platform/resources.h"

namespace tonvale {

namespace {
// The hover notification the button asks for on the first mouse move.
const QEvent::Type kHoverNotify = static_cast<QEvent::Type>(QEvent::registerEventType());
}  // namespace

ControlButton::ControlButton(QWidget* parent) : QAbstractButton(parent) {
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

QSize ControlButton::sizeHint() const {
    return normal_image_.isNull() ? QSize(32, 32) : normal_image_.size();
}

void ControlButton::SetImages(int hover_id, int normal_id, int pressed_id, int spare_id) {
    normal_image_ = platform::bitmap(normal_id);
    pressed_image_ = platform::bitmap(pressed_id);
    spare_image_ = platform::bitmap(spare_id);
    hover_image_ = platform::bitmap(hover_id);
}

void ControlButton::set_images(const QPixmap& hover, const QPixmap& normal,
                               const QPixmap& pressed) {
    hover_image_ = hover;
    normal_image_ = normal;
    pressed_image_ = pressed;
}

bool ControlButton::SetShapeFromImage(int bitmap_id, int apply) {
    return set_shape_from_pixmap(platform::bitmap(bitmap_id), apply == 1);
}

bool ControlButton::set_shape_from_pixmap(const QPixmap& pixmap, bool apply) {
    if (pixmap.isNull()) return false;
    shape_ = platform::region_from_bitmap(pixmap, Qt::white);
    if (apply) {
        setMask(shape_);
        update();
    }
    return true;
}

void ControlButton::SetShapeImage(int bitmap_id, int flag) {
    shape_image_ = platform::bitmap(bitmap_id);
    use_shape_ = flag != 0;
}

bool ControlButton::hitButton(const QPoint& pos) const {
    return mask().isEmpty() ? rect().contains(pos) : mask().contains(pos);
}

void ControlButton::mouseMoveEvent(QMouseEvent* event) {
    if (!tracking_) {
        QCoreApplication::postEvent(this, new QEvent(kHoverNotify));
        tracking_ = true;
    }
    QAbstractButton::mouseMoveEvent(event);
}

void ControlButton::customEvent(QEvent* event) {
    if (event->type() == kHoverNotify) {
        if (tracking_) {  // a leave may have come first
            hovering_ = true;
            update();
        }
        return;
    }
    QAbstractButton::customEvent(event);
}

void ControlButton::leaveEvent(QEvent* event) {
    hovering_ = false;
    tracking_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ControlButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    focused_ = hasFocus() || isDown();
    const QRect r = rect();
    const QPixmap& base = hovering_ ? hover_image_ : normal_image_;
    if (!base.isNull()) p.drawPixmap(r.topLeft(), base, QRect(QPoint(0, 0), r.size()));
    if (isDown() && !pressed_image_.isNull())
        p.drawPixmap(r.topLeft(), pressed_image_, QRect(QPoint(0, 0), r.size()));
}

}  // namespace tonvale

#include "controls/control_button.h"

#include <algorithm>

#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "platform/resources.h"

namespace tonvale {

namespace {
// The hover notification the button asks for on the first mouse move.
const QEvent::Type kHoverNotify = static_cast<QEvent::Type>(QEvent::registerEventType());

// The pictures with words, their icon-only counterparts (drawn by
// tools/make_artwork.cpp) and the caption's box.
constexpr QRect kLargeCaption(44, 6, 63, 40);
using platform::Artwork;
const ButtonCaptionFace kFaces[] = {
    {Artwork::AddButton, Artwork::AddButtonIcon, kLargeCaption, 15, false},
    {Artwork::AddButtonHover, Artwork::AddButtonHoverIcon, kLargeCaption, 15, true},
    {Artwork::RemoveButton, Artwork::RemoveButtonIcon, kLargeCaption, 15, false},
    {Artwork::RemoveButtonHover, Artwork::RemoveButtonHoverIcon, kLargeCaption, 15, true},
    {Artwork::AboutButton, Artwork::AboutButtonIcon, kLargeCaption, 15, false},
    {Artwork::AboutButtonHover, Artwork::AboutButtonHoverIcon, kLargeCaption, 15, true},
    {Artwork::SettingsButton, Artwork::SettingsButtonIcon, kLargeCaption, 15, false},
    {Artwork::SettingsButtonHover, Artwork::SettingsButtonHoverIcon, kLargeCaption, 15, true},
    {Artwork::ClearButton, Artwork::ClearButtonIcon, kLargeCaption, 15, false},
    {Artwork::ClearButtonHover, Artwork::ClearButtonHoverIcon, kLargeCaption, 15, true},
    {Artwork::UpButton, Artwork::UpButtonIcon, kLargeCaption, 15, false},
    {Artwork::UpButtonHover, Artwork::UpButtonHoverIcon, kLargeCaption, 15, true},
    {Artwork::DownButton, Artwork::DownButtonIcon, kLargeCaption, 15, false},
    {Artwork::DownButtonHover, Artwork::DownButtonHoverIcon, kLargeCaption, 15, true},
    {Artwork::StartButton, Artwork::StartButtonIcon, QRect(4, 58, 82, 26), 17, false},
    {Artwork::StartButtonHover, Artwork::StartButtonHoverIcon, QRect(4, 58, 82, 26), 17, true},
    {Artwork::OpenFolderButton, Artwork::OpenFolderButtonIcon, QRect(33, 4, 57, 27), 12, false},
    {Artwork::OpenFolderButtonHover, Artwork::OpenFolderButtonHoverIcon, QRect(33, 4, 57, 27), 12,
     true},
};
constexpr int kMinCaptionPixels = 7;
}  // namespace

const ButtonCaptionFace* button_caption_face(platform::Artwork picture) {
    for (const ButtonCaptionFace& f : kFaces)
        if (f.picture == picture) return &f;
    return nullptr;
}

QColor ControlButton::caption_ink(bool hover) {
    return hover ? QColor(0xFE, 0xFE, 0xFE) : QColor(0x0D, 0x47, 0xA1);
}

QColor ControlButton::focus_mark_colour() { return QColor(0xE6, 0x51, 0x00); }

ControlButton::ControlButton(QWidget* parent) : QAbstractButton(parent) {
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

QSize ControlButton::sizeHint() const {
    return normal_image_.isNull() ? QSize(32, 32) : normal_image_.size();
}

void ControlButton::set_images(platform::Artwork hover, platform::Artwork normal,
                               platform::Artwork pressed, platform::Artwork spare) {
    hover_id_ = hover;
    normal_id_ = normal;
    pressed_id_ = pressed;
    normal_image_ = platform::bitmap(normal);
    pressed_image_ = platform::bitmap(pressed);
    spare_image_ = platform::bitmap(spare);
    hover_image_ = platform::bitmap(hover);
}

void ControlButton::set_images(const QPixmap& hover, const QPixmap& normal,
                               const QPixmap& pressed) {
    hover_image_ = hover;
    normal_image_ = normal;
    pressed_image_ = pressed;
    hover_id_ = normal_id_ = pressed_id_ = platform::Artwork::None;
}

void ControlButton::set_caption(const QString& caption) {
    caption_ = caption;
    setText(caption);
    update();
}

bool ControlButton::draws_caption() const {
    return !caption_.isEmpty() && button_caption_face(normal_id_) != nullptr;
}

void ControlButton::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && isEnabled() &&
        event->modifiers() == Qt::NoModifier) {
        click();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);  // Space: pressed on the key, clicked on its release
}

void ControlButton::focusInEvent(QFocusEvent* event) {
    keyboard_focus_ = event->reason() != Qt::MouseFocusReason;
    update();
    QAbstractButton::focusInEvent(event);
}

void ControlButton::focusOutEvent(QFocusEvent* event) {
    keyboard_focus_ = false;
    update();
    QAbstractButton::focusOutEvent(event);
}

void ControlButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LayoutDirectionChange) update();
    QAbstractButton::changeEvent(event);
}

void ControlButton::draw_face(QPainter& p, const QPixmap& picture, platform::Artwork picture_id) {
    const QRect r = rect();
    const qreal ratio = devicePixelRatioF();
    // A picture drawn at its own size; on a 2× screen its 2× drawing when there is one.
    auto draw = [&](const QPixmap& pm) {
        if (pm.isNull()) return;
        const QSizeF size = pm.deviceIndependentSize();
        const QRectF part(0, 0, std::min<qreal>(size.width(), r.width()),
                          std::min<qreal>(size.height(), r.height()));
        const qreal dpr = pm.devicePixelRatio();
        p.drawPixmap(QRectF(r.topLeft(), part.size()), pm,
                     QRectF(0, 0, part.width() * dpr, part.height() * dpr));
    };
    const ButtonCaptionFace* face = caption_.isEmpty() ? nullptr : button_caption_face(picture_id);
    const QPixmap icon_only = face ? platform::bitmap_for_ratio(face->icon_only, ratio) : QPixmap();
    if (icon_only.isNull()) {
        const QPixmap sharp = ratio > 1.0 && picture_id != platform::Artwork::None
                                  ? platform::bitmap_for_ratio(picture_id, ratio)
                                  : QPixmap();
        draw(sharp.isNull() ? picture : sharp);
        return;
    }
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QPixmap shown = icon_only;
    if (rtl) {
        shown = QPixmap::fromImage(icon_only.toImage().mirrored(true, false));
        shown.setDevicePixelRatio(icon_only.devicePixelRatio());
    }
    draw(shown);
    QRect box = face->caption;
    if (rtl)
        box.moveLeft(static_cast<int>(icon_only.deviceIndependentSize().width()) - box.right() - 1);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    int px = face->max_pixel_size;
    for (; px > kMinCaptionPixels; --px) {
        font.setPixelSize(px);
        const QFontMetrics m(font);
        if (m.horizontalAdvance(caption_) <= box.width() && m.height() <= box.height()) break;
    }
    font.setPixelSize(px);
    caption_px_ = px;
    p.setFont(font);
    p.setPen(caption_ink(face->hover));
    p.setRenderHint(QPainter::TextAntialiasing);
    // The caption's own direction places its neutral marks ("…" after an
    // Arabic word goes to its left), whatever the window's direction.
    p.setLayoutDirection(caption_.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, caption_);
}

bool ControlButton::set_shape_from_image(platform::Artwork picture, int apply) {
    return set_shape_from_pixmap(platform::bitmap(picture), apply == 1);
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

void ControlButton::set_shape_image(platform::Artwork picture, int flag) {
    shape_image_ = platform::bitmap(picture);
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
    draw_face(p, base, hovering_ ? hover_id_ : normal_id_);
    if (isDown() && !pressed_image_.isNull()) draw_face(p, pressed_image_, pressed_id_);
    if (shows_focus_mark()) {
        // A dotted outline inside the button's edge, in an ink that shows on
        // the normal and the hover look alike.
        QPen pen(focus_mark_colour(), 2, Qt::DotLine);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const QRectF inner = QRectF(r).adjusted(5, 5, -5, -5);
        const qreal radius = std::min(inner.width(), inner.height()) / 4;
        p.drawRoundedRect(inner, radius, radius);
    }
}

}  // namespace tonvale

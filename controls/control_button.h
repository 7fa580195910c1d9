#pragma once
// ControlButton: a push button drawn only from pictures: the normal picture
// (or the hover picture while the mouse hovers over it) and, while pressed, the
// pressed picture over it. Captions are kept for accessibility but never drawn.
// The window region can be the non-white pixels of a picture: clicks outside
// that shape do not reach the button (they fall to the window below).
//
// Hover: the first mouse move over the button asks for a hover notification,
// which arrives through the event queue (as the system's hover message does),
// so the hover look shows after that notification, not at the move itself.
// Threads: user-interface thread only.

#include <QAbstractButton>
#include <QPixmap>
#include <QRegion>

namespace tonvale {

class ControlButton : public QAbstractButton {
    Q_OBJECT
  public:
    explicit ControlButton(QWidget* parent = nullptr);

    // Replaces the four pictures by bitmap ids (a missing id leaves that slot
    // empty). The caller redraws.
    void SetImages(int hover_id, int normal_id, int pressed_id, int spare_id);
    // The same from pictures (for tests and generated looks).
    void set_images(const QPixmap& hover, const QPixmap& normal, const QPixmap& pressed);
    // Makes the region of the bitmap's non-white pixels the button's shape when
    // `apply` is 1. Returns false when the bitmap is missing.
    bool SetShapeFromImage(int bitmap_id, int apply);
    bool set_shape_from_pixmap(const QPixmap& pixmap, bool apply);
    void SetShapeImage(int bitmap_id, int flag);

    bool hovering() const { return hovering_; }
    bool tracking() const { return tracking_; }
    bool focused() const { return focused_; }
    QRegion shape() const { return shape_; }

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void customEvent(QEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

  private:
    QPixmap normal_image_, pressed_image_, hover_image_, spare_image_, shape_image_;
    bool use_shape_ = false;
    QRegion shape_;
    bool hovering_ = false;
    bool tracking_ = false;
    bool focused_ = false;
};

}  // namespace tonvale

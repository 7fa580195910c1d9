#pragma once
// ControlButton: a push button drawn from pictures: the normal picture (or the
// hover picture while the mouse hovers over it) and, while pressed, the
// pressed picture over it.
//
// Captions: set_caption(text) draws the text at run time over the icon-only
// counterpart of the button's pictures (see button_caption_face), in the
// look's own ink, the font shrinking until the text fits its box; under a
// right-to-left layout direction the picture is mirrored (the icon on the
// right) and the text set right to left. Calling it again (a language
// switch) redraws. Without a caption, or for pictures without an icon-only
// counterpart, the pictures are drawn as they are (their words included).
// The caption is also the button's text() (what screen readers read unless
// setAccessibleName gives a name); tooltips and accessible name and
// description are Qt's own properties (setToolTip, setAccessibleName,
// setAccessibleDescription).
//
// Keyboard: the button takes the focus with Tab and shows a focus mark (a
// dotted outline inside its edge) while it has the keyboard focus; Space,
// Enter and Return press it (clicked() as for a mouse click).
//
// Colours: everything it draws comes from its pictures and the fixed inks
// below, never from the palette, so a dark system theme changes nothing.
// The window region can be the non-white pixels of a picture: clicks outside
// that shape do not reach the button (they fall to the window below).
//
// Hover: the first mouse move over the button asks for a hover notification,
// which arrives through the event queue (as the system's hover message does),
// so the hover look shows after that notification, not at the move itself.
// Threads: user-interface thread only.

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>
#include <QRect>
#include <QRegion>

#include "platform/artwork.h"

namespace tonvale {

// Where a button picture with words has its icon-only counterpart and where
// its caption goes. One table entry per picture (normal and hover alike).
struct ButtonCaptionFace {
    platform::Artwork picture = platform::Artwork::None;    // the picture with its words
    platform::Artwork icon_only = platform::Artwork::None;  // the same picture without them
    QRect caption;  // the caption's box in the picture, left-to-right
    int max_pixel_size = 0;
    bool hover = false;  // the hover look (light ink)
};
// The entry of `picture`, or nullptr when it has no words.
const ButtonCaptionFace* button_caption_face(platform::Artwork picture);

class ControlButton : public QAbstractButton {
    Q_OBJECT
  public:
    explicit ControlButton(QWidget* parent = nullptr);

    // Replaces the four pictures (a missing one leaves that slot empty). The
    // caller redraws.
    void set_images(platform::Artwork hover, platform::Artwork normal, platform::Artwork pressed,
                    platform::Artwork spare);
    // The same from pictures (for tests and generated looks).
    void set_images(const QPixmap& hover, const QPixmap& normal, const QPixmap& pressed);
    // Makes the region of the picture's non-white pixels the button's shape when
    // `apply` is 1. Returns false when the picture is missing.
    bool set_shape_from_image(platform::Artwork picture, int apply);
    bool set_shape_from_pixmap(const QPixmap& pixmap, bool apply);
    void set_shape_image(platform::Artwork picture, int flag);

    // The caption drawn over the icon-only pictures; empty = the pictures as
    // they are. Also sets text().
    void set_caption(const QString& caption);
    QString caption() const { return caption_; }
    // True when the caption is drawn (the pictures have icon-only counterparts).
    bool draws_caption() const;
    // The pixel size the caption was last drawn at (0 = not drawn).
    int caption_pixel_size() const { return caption_px_; }

    // The inks of the caption and of the focus mark.
    static QColor caption_ink(bool hover);
    static QColor focus_mark_colour();

    bool hovering() const { return hovering_; }
    bool tracking() const { return tracking_; }
    bool focused() const { return focused_; }
    // True while the focus mark shows (keyboard focus).
    bool shows_focus_mark() const { return hasFocus() && keyboard_focus_; }
    QRegion shape() const { return shape_; }

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void customEvent(QEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    QPixmap normal_image_, pressed_image_, hover_image_, spare_image_, shape_image_;
    bool use_shape_ = false;
    QRegion shape_;
    bool hovering_ = false;
    bool tracking_ = false;
    bool focused_ = false;
    bool keyboard_focus_ = false;
    platform::Artwork normal_id_ = platform::Artwork::None, hover_id_ = platform::Artwork::None,
                      pressed_id_ = platform::Artwork::None;
    QString caption_;
    int caption_px_ = 0;

    void draw_face(QPainter& p, const QPixmap& picture, platform::Artwork picture_id);
};

}  // namespace tonvale

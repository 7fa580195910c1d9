#pragma once
// OffscreenSurface: an off-screen surface for one repaint. Drawing goes into a pixmap
// the size of `rect`; the destructor copies the finished picture onto the
// target painter in one block, so the screen never shows a half-drawn control.
// Threads: user-interface thread.

#include <QColor>
#include <QPainter>
#include <QPixmap>
#include <QRect>

namespace tonvale {

class OffscreenSurface {
  public:
    // `background`: the colour the surface starts with; Qt::transparent lets
    // what lies under the control show through (the "copy the background" mode).
    OffscreenSurface(QPainter& target, const QRect& rect, const QColor& background);
    ~OffscreenSurface();
    OffscreenSurface(const OffscreenSurface&) = delete;
    OffscreenSurface& operator=(const OffscreenSurface&) = delete;

    // Painter on the surface, in the target's coordinates (origin moved to rect).
    QPainter& painter() { return painter_; }

  private:
    QPainter& target_;
    QRect rect_;
    QPixmap surface_;
    QPainter painter_;
};

}  // namespace tonvale

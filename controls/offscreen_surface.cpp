#include "controls/offscreen_surface.h"

#include <QPaintEngine>

namespace tonvale {

OffscreenSurface::OffscreenSurface(QPainter& target, const QRect& rect, const QColor& background)
    : target_(target), rect_(rect) {
    // Drawn at the target's pixel density, so nothing is scaled up on a
    // high-density screen.
    // The engine's device is where the pixels land (the window's backing
    // store, or the image a control is rendered into).
    const QPaintDevice* device = target.paintEngine() && target.paintEngine()->paintDevice()
                                     ? target.paintEngine()->paintDevice()
                                     : target.device();
    const qreal ratio = device ? device->devicePixelRatioF() : 1.0;
    surface_ = QPixmap(rect.size().expandedTo(QSize(1, 1)) * ratio);
    surface_.setDevicePixelRatio(ratio);
    surface_.fill(background);
    painter_.begin(&surface_);
    painter_.translate(-rect_.topLeft());
}

OffscreenSurface::~OffscreenSurface() {
    painter_.end();
    target_.drawPixmap(rect_.topLeft(), surface_);
}

}  // namespace tonvale

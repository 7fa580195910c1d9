#include "controls/offscreen_surface.h"

namespace tonvale {

OffscreenSurface::OffscreenSurface(QPainter& target, const QRect& rect, const QColor& background)
    : target_(target), rect_(rect), surface_(rect.size().expandedTo(QSize(1, 1))) {
    surface_.fill(background);
    painter_.begin(&surface_);
    painter_.translate(-rect_.topLeft());
}

OffscreenSurface::~OffscreenSurface() {
    painter_.end();
    target_.drawPixmap(rect_.topLeft(), surface_);
}

}  // namespace tonvale

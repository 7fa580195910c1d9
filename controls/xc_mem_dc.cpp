/*
 * Draws into an off-screen pixmap, using the target's coordinates, and copies the whole picture to
 * the target when the object is destroyed.
 */
#include "controls/xc_mem_dc.h"

namespace tonvale {

XCMemDC::XCMemDC(QPainter& target, const QRect& rect, const QColor& background)
    : target_(target), rect_(rect), surface_(rect.size().expandedTo(QSize(1, 1))) {
    surface_.fill(background);
    painter_.begin(&surface_);
    painter_.translate(-rect_.topLeft());
}

XCMemDC::~XCMemDC() {
    // The painter has to let go of the pixmap before the pixmap is drawn elsewhere.
    painter_.end();
    target_.drawPixmap(rect_.topLeft(), surface_);
}

}  // namespace tonvale

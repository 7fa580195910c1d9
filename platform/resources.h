#pragma once
// The program's compiled-in bitmaps and icons, by the numeric ids of the
// resource table (a bitmap id N is the resource ":/artwork/N.png"), regions
// from bitmaps and the hand cursor. Threads: user-interface thread (QPixmap).

#include <QColor>
#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QRegion>

namespace tonvale::platform {

// The bitmap with this id; a null pixmap/image when there is none.
QPixmap bitmap(int id);
QImage bitmap_image(int id);

// The bitmap for a screen of device pixel ratio `ratio`: above 1, its
// picture drawn at twice the pixels (<id>@2x) when there is one, with the
// pixmap's device pixel ratio set to 2 (the same size in device-independent
// pixels); else bitmap(id).
QPixmap bitmap_for_ratio(int id, qreal ratio);

// The icon with this id; a null icon when there is none.
QIcon icon(int id);

// The region of the pixels whose colour is not `transparent` (alpha ignored),
// made through a mask. An empty region for a null pixmap.
QRegion region_from_bitmap(const QPixmap& pixmap, const QColor& transparent = Qt::white);
QRegion region_from_image(const QImage& image, const QColor& transparent = Qt::white);

// A 1-bit mask image: bits set where `image` does NOT have the colour
// `transparent` (the visible pixels).
QImage visible_mask(const QImage& image, const QColor& transparent);

QCursor hand_cursor();

}  // namespace tonvale::platform

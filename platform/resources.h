#pragma once
// The program's compiled-in pictures and icons, by their names in the
// artwork table (platform/artwork.h), regions from pictures and the hand
// cursor. Threads: user-interface thread (QPixmap).

#include <QColor>
#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QRegion>

#include "platform/artwork.h"

namespace tonvale::platform {

// The picture; a null pixmap/image when there is none (Artwork::None).
QPixmap bitmap(Artwork picture);
QImage bitmap_image(Artwork picture);

// The bitmap for a screen of device pixel ratio `ratio`: above 1, its
// picture drawn at twice the pixels when there is one, with the pixmap's
// device pixel ratio set to 2 (the same size in device-independent pixels);
// else bitmap(picture).
QPixmap bitmap_for_ratio(Artwork picture, qreal ratio);

// The picture as an icon; a null icon when there is none.
QIcon icon(Artwork picture);

// The region of the pixels whose colour is not `transparent` (alpha ignored),
// made through a mask. An empty region for a null pixmap.
QRegion region_from_bitmap(const QPixmap& pixmap, const QColor& transparent = Qt::white);
QRegion region_from_image(const QImage& image, const QColor& transparent = Qt::white);

// A 1-bit mask image: bits set where `image` does NOT have the colour
// `transparent` (the visible pixels).
QImage visible_mask(const QImage& image, const QColor& transparent);

QCursor hand_cursor();

}  // namespace tonvale::platform

#include "platform/resources.h"

#include <QBitmap>
#include <QFile>
#include <QString>

// The artwork is compiled into the object library tonvale_res as the Qt
// resource "artwork"; making sure it is registered lets a static link drop no
// part of it.
static void ensure_artwork_registered() {
    static const bool done = [] {
        Q_INIT_RESOURCE(artwork);
        return true;
    }();
    (void)done;
}

namespace tonvale::platform {

namespace {
QString resource_path(int id) { return QStringLiteral(":/artwork/%1.png").arg(id); }
}  // namespace

QImage bitmap_image(int id) {
    ensure_artwork_registered();
    const QString path = resource_path(id);
    if (id <= 0 || !QFile::exists(path)) return {};
    return QImage(path);
}

QPixmap bitmap(int id) {
    const QImage image = bitmap_image(id);
    return image.isNull() ? QPixmap{} : QPixmap::fromImage(image);
}

QPixmap bitmap_for_ratio(int id, qreal ratio) {
    if (ratio > 1.0 && id > 0) {
        ensure_artwork_registered();
        const QString path = QStringLiteral(":/artwork/%1@2x.png").arg(id);
        if (QFile::exists(path)) {
            QPixmap sharp = QPixmap::fromImage(QImage(path));
            if (!sharp.isNull()) {
                sharp.setDevicePixelRatio(2.0);
                return sharp;
            }
        }
    }
    return bitmap(id);
}

QIcon icon(int id) {
    const QPixmap pixmap = bitmap(id);
    return pixmap.isNull() ? QIcon{} : QIcon(pixmap);
}

QImage visible_mask(const QImage& image, const QColor& transparent) {
    // createMaskFromColor sets bits where the colour matches (MaskInColor);
    // MaskOutColor sets the others.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    return rgb.createMaskFromColor(transparent.rgb() | 0xff000000u, Qt::MaskOutColor);
}

QRegion region_from_image(const QImage& image, const QColor& transparent) {
    if (image.isNull()) return {};
    // One-pixel-high rectangles for every run of visible pixels, united row by
    // row through QRegion::setRects (which sorts and merges them).
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const QRgb key = transparent.rgb() & 0x00ffffffu;
    QList<QRect> runs;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        int x = 0;
        while (x < rgb.width()) {
            while (x < rgb.width() && (row[x] & 0x00ffffffu) == key) ++x;
            const int start = x;
            while (x < rgb.width() && (row[x] & 0x00ffffffu) != key) ++x;
            if (x > start) runs.append(QRect(start, y, x - start, 1));
        }
    }
    QRegion region;
    region.setRects(runs.constData(), static_cast<int>(runs.size()));
    return region;
}

QRegion region_from_bitmap(const QPixmap& pixmap, const QColor& transparent) {
    if (pixmap.isNull()) return {};
    return region_from_image(pixmap.toImage(), transparent);
}

QCursor hand_cursor() { return QCursor(Qt::PointingHandCursor); }

}  // namespace tonvale::platform

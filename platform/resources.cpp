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
QString resource_path(Artwork picture, const char* suffix = "") {
    return QStringLiteral(":/artwork/%1%2.png")
        .arg(artwork_number(picture))
        .arg(QLatin1String(suffix));
}
}  // namespace

QImage bitmap_image(Artwork picture) {
    ensure_artwork_registered();
    const QString path = resource_path(picture);
    if (artwork_number(picture) <= 0 || !QFile::exists(path)) return {};
    return QImage(path);
}

QPixmap bitmap(Artwork picture) {
    const QImage image = bitmap_image(picture);
    return image.isNull() ? QPixmap{} : QPixmap::fromImage(image);
}

QPixmap bitmap_for_ratio(Artwork picture, qreal ratio) {
    if (ratio > 1.0 && artwork_number(picture) > 0) {
        ensure_artwork_registered();
        const QString path = resource_path(picture, "@2x");
        if (QFile::exists(path)) {
            QPixmap sharp = QPixmap::fromImage(QImage(path));
            if (!sharp.isNull()) {
                sharp.setDevicePixelRatio(2.0);
                return sharp;
            }
        }
    }
    return bitmap(picture);
}

QIcon icon(Artwork picture) {
    const QPixmap pixmap = bitmap(picture);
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

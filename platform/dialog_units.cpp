#include "platform/dialog_units.h"

#include <QFontMetrics>
#include <QString>
#include <cmath>

namespace tonvale::platform {

namespace {
// a * b / c rounded half away from zero, as the window system's MulDiv.
int mul_div(int a, int b, int c) {
    return static_cast<int>(std::lround(static_cast<double>(a) * b / c));
}
}  // namespace

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics fm(font);
    const int width = fm.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    base_x_ = (width / 26 + 1) / 2;
    base_y_ = fm.height();
    if (base_x_ < 1) base_x_ = 1;
    if (base_y_ < 1) base_y_ = 1;
}

int DialogUnits::x(int dialog_units) const { return mul_div(dialog_units, base_x_, 4); }

int DialogUnits::y(int dialog_units) const { return mul_div(dialog_units, base_y_, 8); }

QRect DialogUnits::rect(int x0, int y0, int w, int h) const {
    // Edges are converted, not sizes, so neighbouring controls stay flush.
    const int left = x(x0);
    const int top = y(y0);
    return QRect(left, top, x(x0 + w) - left, y(y0 + h) - top);
}

QSize DialogUnits::size(int w, int h) const { return QSize(x(w), y(h)); }

}  // namespace tonvale::platform

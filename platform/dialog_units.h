#pragma once
// Dialog units to pixels for a font, as the window system converts dialog
// templates: the horizontal base is the average width of "A".."Z" "a".."z"
// (rounded as (width / 26 + 1) / 2), the vertical base the font's height;
// x pixels = x * base_x / 4 and y pixels = y * base_y / 8, rounded.
// Threads: user-interface thread (font metrics).

#include <QFont>
#include <QRect>

namespace tonvale::platform {

class DialogUnits {
  public:
    explicit DialogUnits(const QFont& font);

    int base_x() const { return base_x_; }
    int base_y() const { return base_y_; }

    int x(int dialog_units) const;
    int y(int dialog_units) const;
    QRect rect(int x, int y, int w, int h) const;
    QSize size(int w, int h) const;

  private:
    int base_x_;
    int base_y_;
};

}  // namespace tonvale::platform

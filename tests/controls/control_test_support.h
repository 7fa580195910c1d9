#pragma once
// Shared by the control tests: a parent widget that records the position and
// time signals of the controls it watches, pixel helpers and printers for Qt
// colours.

#include <ostream>
#include <vector>

#include <QColor>
#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

#include "controls/bitmap_slider.h"
#include "controls/time_edit.h"
#include "tests/support/qt_app.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QColor& c, std::ostream* os) { *os << c.name().toStdString(); }
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace tonvale::test {

// A test fixture's first base: the QApplication exists before any member widget.
struct WithQtApp {
    WithQtApp() { qt_app(); }
};

struct Notice {
    enum Kind { PositionDragged, PositionReleased, TimeChanged };
    Kind kind;
    qint64 ms;  // what the signal carried
};

class NotifyRecorder : public QWidget {
  public:
    std::vector<Notice> seen;

    // Records the signals of a control (usually a child of this widget).
    void watch(BitmapSlider* slider) {
        QObject::connect(slider, &BitmapSlider::position_dragged, this, [this](qint64 ms) {
            seen.push_back({Notice::PositionDragged, ms});
        });
        QObject::connect(slider, &BitmapSlider::position_released, this, [this](qint64 ms) {
            seen.push_back({Notice::PositionReleased, ms});
        });
    }
    void watch(TimeEdit* time) {
        QObject::connect(time, &TimeEdit::time_changed, this, [this](qint64 ms) {
            seen.push_back({Notice::TimeChanged, ms});
        });
    }

    // Delivers what is queued and returns what was recorded, clearing the record.
    std::vector<Notice> take() {
        drain_events();
        std::vector<Notice> out;
        out.swap(seen);
        return out;
    }
};

inline QColor pixel(const QImage& image, int x, int y) { return QColor(image.pixel(x, y)); }

inline QImage render(QWidget& w) {
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Counts the pixels of `colour` inside `area` of the image.
inline int count_colour(const QImage& image, const QColor& colour, QRect area = QRect()) {
    if (area.isNull()) area = image.rect();
    area &= image.rect();
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if ((image.pixel(x, y) & 0xffffff) == (colour.rgb() & 0xffffff)) ++n;
    return n;
}

}  // namespace tonvale::test

// Shows the main window with a file loaded and a stretch selected, and the
// output settings dialog beside it, under a light or a dark desktop palette,
// for screenshots of both skin schemes (not a test):
//   tonvale-window-scheme light|dark FILE IDS_FILE HOLD_MS
// Writes the X window ids of the window and the dialog to IDS_FILE ("window
// ID" and "dialog ID" lines) once both are drawn, then keeps them up for
// HOLD_MS. Runs beside the built program (its setting.ini and languages/) on
// a real display (Xvfb); scripts/scheme-shots.sh captures them with xwd.
// The dark palette is the one a dark desktop theme hands Qt applications.

#include <cstdio>

#include <QApplication>
#include <QFile>
#include <QPalette>
#include <QTextStream>

#include "app/main_window.h"
#include "controls/bitmap_slider.h"
#include "dialogs/merge_format_dialog.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_services.h"

using tonvale::test::run_events_for;

namespace {

QPalette dark_desktop_palette() {
    const QColor window(0x35, 0x35, 0x35), base(0x2A, 0x2A, 0x2A), text(0xEE, 0xEE, 0xEE);
    QPalette p(window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(0x40, 0x40, 0x40));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, QColor(0x3D, 0xAE, 0xE9));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::PlaceholderText, QColor(0x99, 0x99, 0x99));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s light|dark FILE IDS_FILE HOLD_MS\n", argv[0]);
        return 2;
    }
    if (QString::fromLocal8Bit(argv[1]) == QStringLiteral("dark"))
        QApplication::setPalette(dark_desktop_palette());
    const QString file = QString::fromLocal8Bit(argv[2]);

    tonvale::platform::TestServices services;
    tonvale::platform::ScopedServices scoped(services);
    tonvale::MainWindow window;
    window.move(0, 0);
    window.show();
    services.file_answers.enqueue({file});
    window.add_files();
    run_events_for(1500);
    if (window.playback().state() == tonvale::PlaybackController::State::Playing)
        window.toggle_playback();
    tonvale::BitmapSlider* slider = window.position_slider();
    const auto length = static_cast<double>(slider->duration_ms());
    emit slider->selection_edited(static_cast<qint64>(0.2 * length),
                                  static_cast<qint64>(0.6 * length), true);

    tonvale::MergeFormatDialog dialog(&window);
    dialog.move(window.frameGeometry().right() + 12, 0);
    dialog.show();
    run_events_for(800);

    QFile ids(QString::fromLocal8Bit(argv[3]));
    if (!ids.open(QIODevice::WriteOnly | QIODevice::Text)) return 1;
    QTextStream(&ids) << "window " << window.winId() << "\ndialog " << dialog.winId() << "\n";
    ids.close();
    run_events_for(QString::fromLocal8Bit(argv[4]).toInt());
    return 0;
}

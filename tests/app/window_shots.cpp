// Renders the main window in its main states to PNG files, for looking at
// the layout in every language (not a test):
//   tonvale-window-shots OUT_DIR FILE1 FILE2 FILE3 [LANGUAGE_POSITION...]
// Runs beside the built program (its setting.ini and languages/). Run it on a
// real display (Xvfb) or on Qt's offscreen platform.

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QTreeWidget>
#include <cstdio>

#include "app/brellix_dlg.h"
#include "controls/check_list_ctrl.h"
#include "controls/en_tab_ctrl.h"
#include "platform/test_services.h"

namespace {

void pump(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s OUT_DIR FILE1 FILE2 FILE3 [LANGUAGE_POSITION...]\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    const QStringList files = {QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                               QString::fromLocal8Bit(argv[4])};
    QList<int> languages;
    for (int i = 5; i < argc; ++i) languages << QString::fromLocal8Bit(argv[i]).toInt();
    if (languages.isEmpty()) languages << 0;

    tonvale::platform::TestServices services;
    tonvale::platform::ScopedServices scoped(services);
    tonvale::CBrellixDlg window;
    window.move(20, 20);
    window.show();
    pump(300);

    // Cut mode with the first file loaded and playing.
    services.file_answers.enqueue({files[0]});
    window.add_files();
    pump(1500);
    // Merge mode with three files.
    window.mode_tab()->setCurrentIndex(1);
    services.file_answers.enqueue(files);
    window.add_files();
    window.file_list()->topLevelItem(1)->setSelected(true);
    window.mode_tab()->setCurrentIndex(0);
    window.Play();

    for (int position : languages) {
        window.switch_language(position);
        auto* combo = static_cast<QComboBox*>(window.control(tonvale::CBrellixDlg::kLanguageCombo));
        combo->setCurrentIndex(position);
        const QString tag = QStringLiteral("lang%1").arg(position, 2, 10, QLatin1Char('0'));
        window.mode_tab()->setCurrentIndex(0);
        if (window.play_button_state() == QLatin1String("PLAY")) window.Play();
        pump(900);
        window.grab().save(out + QStringLiteral("/cut_") + tag + QStringLiteral(".png"));
        window.mode_tab()->setCurrentIndex(1);
        pump(300);
        window.grab().save(out + QStringLiteral("/merge_") + tag + QStringLiteral(".png"));
    }
    for (const auto& m : services.messages) std::fprintf(stderr, "message: %s\n", qPrintable(m.text));
    window.mode_tab()->setCurrentIndex(0);
    window.Play();
    pump(600);
    return 0;
}

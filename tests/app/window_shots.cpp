// Renders the main window in its main states to PNG files, for looking at
// the layout in every language (not a test):
//   tonvale-window-shots OUT_DIR FILE1 FILE2 FILE3 [LANGUAGE_POSITION...]
// Runs beside the built program (its setting.ini and languages/). Run it on a
// real display (Xvfb) or on Qt's offscreen platform; QT_SCALE_FACTOR=2 gives
// the shots at twice the size. scripts/window-shots.sh makes the README's
// shots (both modes, 1x and 2x, English, Japanese and Arabic).

#include <cstdio>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QTreeWidget>

#include "app/main_window.h"
#include "controls/bitmap_slider.h"
#include "controls/check_list.h"
#include "controls/mode_tab_bar.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_services.h"

using tonvale::test::run_events_for;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s OUT_DIR FILE1 FILE2 FILE3 [LANGUAGE_POSITION...]\n",
                     argv[0]);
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
    tonvale::MainWindow window;
    // The default size, whatever size the settings kept.
    window.setWindowState(Qt::WindowNoState);
    window.resize(window.default_size());
    window.move(20, 20);
    window.show();
    run_events_for(300);

    // Three files in the merge list, then the first one loaded in the cut mode.
    window.mode_tab()->setCurrentIndex(1);
    services.file_answers.enqueue(files);
    window.add_files();
    if (window.file_list()->topLevelItemCount() > 1)
        window.file_list()->topLevelItem(1)->setSelected(true);
    window.mode_tab()->setCurrentIndex(0);
    services.file_answers.enqueue({files[0]});
    window.add_files();
    run_events_for(1500);
    // A selection as a drag on the waveform makes it (through the clip editor).
    const auto select = [&](double from, double to) {
        tonvale::BitmapSlider* slider = window.position_slider();
        const auto length = static_cast<double>(slider->duration_ms());
        emit slider->selection_edited(static_cast<qint64>(from * length),
                                      static_cast<qint64>(to * length), true);
    };
    select(0.18, 0.62);

    auto choose = [&](int position) {
        window.switch_language(position);
        auto* combo = static_cast<QComboBox*>(window.control(tonvale::MainWindow::kLanguageCombo));
        combo->setCurrentIndex(position);
        return QStringLiteral("lang%1").arg(position, 2, 10, QLatin1Char('0'));
    };
    // The cut mode first: the merge mode empties the file name text.
    for (int position : languages) {
        const QString tag = choose(position);
        if (window.playback().state() != tonvale::PlaybackController::State::Playing)
            window.toggle_playback();
        run_events_for(300);
        select(0.18, 0.62);
        run_events_for(900);
        window.grab().save(out + QStringLiteral("/cut_") + tag + QStringLiteral(".png"));
    }
    window.mode_tab()->setCurrentIndex(1);
    for (int position : languages) {
        const QString tag = choose(position);
        // Rows added in this language (their status texts are the language's).
        window.remove_all_rows();
        services.file_answers.enqueue(files);
        window.add_files();
        if (window.file_list()->topLevelItemCount() > 1)
            window.file_list()->topLevelItem(1)->setSelected(true);
        run_events_for(300);
        window.grab().save(out + QStringLiteral("/merge_") + tag + QStringLiteral(".png"));
    }
    // The window grown by 300 × 200 pixels, in the first language: the
    // waveform and the merge list take the room.
    choose(languages.first());
    window.resize(window.default_size() + QSize(300, 200));
    run_events_for(300);
    window.grab().save(out + QStringLiteral("/merge_grown.png"));
    window.mode_tab()->setCurrentIndex(0);
    run_events_for(900);
    window.grab().save(out + QStringLiteral("/cut_grown.png"));
    window.resize(window.default_size());
    for (const auto& m : services.messages)
        std::fprintf(stderr, "message: %s\n", qPrintable(m.text));
    // TONVALE_SHOTS_HOLD_MS keeps the window up in the cut mode, in the first
    // language, for a screenshot of the whole screen.
    const int hold_ms = qEnvironmentVariableIntValue("TONVALE_SHOTS_HOLD_MS");
    if (hold_ms > 0) {
        choose(languages.first());
        window.mode_tab()->setCurrentIndex(0);
        services.file_answers.enqueue({files[1]});
        window.add_files();
        run_events_for(300);
        select(0.25, 0.60);
        run_events_for(hold_ms);
    }
    return 0;
}

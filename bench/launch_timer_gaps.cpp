// Responsiveness of the window while a merge runs: drives a merge through
// the real launches, worker and progress window (over a stand-in main
// window whose monitor timer has the program's 500 ms period) and reports the
// longest gap between two monitor-timer ticks, and between two ticks of a 10 ms
// heartbeat timer (finer: any stall of the event loop shows there).
//
//   launch_timer_gaps [--window] OUTPUT_FOLDER INPUT... [--shot PNG] [--settings-shot PNG]
//
// With --window the merge runs in the real main window (its list, its Merge
// button, its monitor timer); its ticks are then read off the window's
// timer object (the Qt timer whose ticks come about 500 ms apart).
// With --shot, the progress window is saved as PNG once it shows the first
// input finished; with --settings-shot, the encode settings dialog. Messages are recorded, not
// shown.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTimer>

#include "app/conversion_launcher.h"
#include "app/main_window.h"
#include "controls/mode_tab_bar.h"
#include "dialogs/output_format.h"
#include "dialogs/progress_dialog.h"
#include "dialogs/reencode_dialog.h"
#include "engine/input/probe.h"
#include "engine/time/time_code.h"
#include "i18n/language.h"
#include "tests/launch/stand_in_host.h"
#include "tests/support/test_services.h"

namespace {

struct Gaps {
    QElapsedTimer clock;
    qint64 last = -1;
    qint64 longest = 0;
    int ticks = 0;
    void tick() {
        const qint64 now = clock.elapsed();
        if (last >= 0) longest = std::max(longest, now - last);
        last = now;
        ++ticks;
    }
};

int duration_ms(const std::string& path) {
    const tonvale::ProbeResult found = tonvale::probe(path);
    if (found.code < 0) return 0;
    return static_cast<int>(found.duration_us / 1000);
}

// Records the timer events of every QTimer (the window's among them), by Qt timer id.
class TimerTaps : public QObject {
  public:
    QElapsedTimer clock;
    std::map<int, std::vector<qint64>> times;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Timer && qobject_cast<QTimer*>(watched))
            times[static_cast<QTimerEvent*>(event)->timerId()].push_back(clock.elapsed());
        return false;
    }
    // The longest gap of the timer whose median gap is nearest `period_ms`.
    Gaps gaps_of_period(qint64 period_ms) const {
        Gaps best;
        qint64 best_distance = -1;
        for (const auto& [id, t] : times) {
            if (t.size() < 3) continue;
            std::vector<qint64> d;
            for (std::size_t i = 1; i < t.size(); ++i) d.push_back(t[i] - t[i - 1]);
            std::vector<qint64> sorted = d;
            std::sort(sorted.begin(), sorted.end());
            const qint64 distance = std::abs(sorted[sorted.size() / 2] - period_ms);
            if (best_distance >= 0 && distance >= best_distance) continue;
            best_distance = distance;
            best = Gaps{};
            best.ticks = static_cast<int>(t.size());
            best.longest = *std::max_element(d.begin(), d.end());
        }
        return best;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER INPUT INPUT... [--shot PNG]\n", argv[0]);
        return 1;
    }
    const bool in_window = std::strcmp(argv[1], "--window") == 0;
    if (in_window) {
        --argc;
        ++argv;
    }
    QApplication app(argc, argv);
    // TONVALE_LANGUAGE picks another shipped language file for the screenshots.
    const char* language = std::getenv("TONVALE_LANGUAGE");
    tonvale::load_language(language && *language ? language : "english.ini");
    tonvale::merge_output_format = tonvale::OutputFormat{"MP3", 128000, 44100, 2};

    const QString folder = QString::fromLocal8Bit(argv[1]);
    QString shot;
    tonvale::test::StandInHost host;
    host.monitor_timer.setInterval(500);
    host.cut = false;
    host.folder_text = folder;
    int total_ms = 0;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--shot") == 0 && i + 1 < argc) {
            shot = QString::fromLocal8Bit(argv[++i]);
            continue;
        }
        if (std::strcmp(argv[i], "--settings-shot") == 0 && i + 1 < argc) {
            tonvale::ReencodeDialog settings;
            settings.show();
            QApplication::processEvents();
            settings.grab().save(QString::fromLocal8Bit(argv[++i]));
            continue;
        }
        tonvale::test::MergeRow row;
        row.path = QString::fromLocal8Bit(argv[i]);
        const int ms = duration_ms(argv[i]);
        total_ms += ms;
        row.clip_end = QString::fromStdString(tonvale::format_time_code(ms));
        host.rows.push_back(row);
    }

    tonvale::platform::TestServices services;
    tonvale::platform::ScopedServices scope(services);
    std::unique_ptr<tonvale::MainWindow> window;
    TimerTaps taps;
    if (in_window) {
        using W = tonvale::MainWindow;
        window = std::make_unique<W>();
        window->show();
        static_cast<QComboBox*>(window->control(W::kOutputBox))->setEditText(folder);
        window->mode_tab()->setCurrentIndex(1);
        QStringList paths;
        for (const auto& row : host.rows) paths << row.path;
        services.file_answers.enqueue(paths);
        window->add_files();
        taps.clock.start();
        app.installEventFilter(&taps);
    }
    QWidget& owner = in_window ? static_cast<QWidget&>(*window) : host.widget;

    Gaps timer1;
    Gaps heartbeat;
    timer1.clock.start();
    heartbeat.clock.start();
    // Counted alongside the monitor: the launcher's own connection runs first.
    QObject::connect(&host.monitor_timer, &QTimer::timeout, [&] { timer1.tick(); });
    QTimer beat;
    beat.setInterval(10);
    QObject::connect(&beat, &QTimer::timeout, [&] { heartbeat.tick(); });
    beat.start();

    bool shot_taken = false;
    QTimer shooter;
    shooter.setInterval(100);
    QObject::connect(&shooter, &QTimer::timeout, [&] {
        if (shot.isEmpty() || shot_taken) return;
        auto* dlg = owner.findChild<tonvale::ProgressDialog*>();
        if (!dlg || !dlg->isVisible()) return;
        if (!dlg->count_line().startsWith(QStringLiteral("1 "))) return;
        shot_taken = dlg->grab().save(shot);
    });
    shooter.start();

    QElapsedTimer run;
    run.start();
    if (in_window) {
        static_cast<QAbstractButton*>(window->control(tonvale::MainWindow::kMerge))->click();
        while (window->launcher().running()) QApplication::processEvents(QEventLoop::AllEvents, 20);
        timer1 = taps.gaps_of_period(500);
    } else {
        host.launcher->launch_merge();
        host.wait_until_idle();
    }
    const double seconds = run.elapsed() / 1000.0;

    std::printf("%s: merge of %zu inputs, %.1f min of audio, in %.1f s\n",
                in_window ? "main window" : "stand-in window", host.rows.size(), total_ms / 60000.0,
                seconds);
    std::printf("timer 1 (500 ms): %d ticks, longest gap %lld ms (%lld ms beyond the period)\n",
                timer1.ticks, static_cast<long long>(timer1.longest),
                static_cast<long long>(std::max<qint64>(0, timer1.longest - 500)));
    std::printf("heartbeat (10 ms): %d ticks, longest gap %lld ms\n", heartbeat.ticks,
                static_cast<long long>(heartbeat.longest));
    for (const auto& m : services.messages)
        std::printf("message: %s\n", m.text.toUtf8().constData());
    if (!shot.isEmpty()) std::printf("screenshot: %s\n", shot_taken ? "saved" : "not taken");
    return services.messages.size() == 1 ? 0 : 2;
}

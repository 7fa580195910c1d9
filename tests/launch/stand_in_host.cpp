/*
 * Plays the main window's part for a ConversionLauncher: it answers the launcher's reads and
 * writes from plain fields and counts the calls that come back, so a test sets the fields, starts
 * a launch and reads the counters. The timer calls monitor_conversion() about every 10 ms once
 * started, but only while an event loop runs, which wait_until_idle() provides. The two free
 * functions write and load a language file of marked texts and build the same mark for comparison.
 */
#include "tests/launch/stand_in_host.h"

#include <fstream>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include "i18n/language.h"

namespace tonvale::test {

StandInHost::StandInHost() {
    monitor_timer.setInterval(10);
    launcher = std::make_unique<ConversionLauncher>(*this);
    QObject::connect(&monitor_timer, &QTimer::timeout, [this] {
        ++timer_ticks;
        launcher->monitor_conversion();
    });
}

// The launcher works on this host by reference, so it goes first, while the widget, job and timer
// it can reach still exist.
StandInHost::~StandInHost() { launcher.reset(); }

QString StandInHost::merge_row_text(int row, int column) const {
    // at() throws for a row outside the list, a negative one included.
    const MergeRow& r = rows.at(row);
    switch (column) {
        case 1:
            return r.path;
        case 2:
            return r.clip_start;
        case 3:
            return r.clip_end;
        case 5:
            return r.status;
        default:
            return QString();
    }
}

void StandInHost::set_merge_row_text(int row, int column, const QString& text) {
    MergeRow& r = rows.at(row);
    switch (column) {
        case 1:
            r.path = text;
            break;
        case 2:
            r.clip_start = text;
            break;
        case 3:
            r.clip_end = text;
            break;
        case 5:
            r.status = text;
            break;
        default:
            break;
    }
}

void StandInHost::start_monitor_timer() {
    ++timer_starts;
    monitor_timer.start();
}

void StandInHost::stop_monitor_timer() { monitor_timer.stop(); }

void StandInHost::job_ended() {
    ++ends;
    if (QThread::currentThread() != widget.thread()) every_end_on_window_thread = false;
}

void StandInHost::wait_until_idle() {
    QElapsedTimer clock;
    clock.start();
    while (launcher->running() && clock.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

void load_marked_language(const std::string& folder) {
    const std::string path = folder + "/marked.ini";
    std::ofstream out(path);
    const char* sections[] = {"APPLICATION", "JIEMIAN", "TISHI"};
    for (const char* section : sections) {
        out << "[" << section << "]\n";
        for (const auto& k : kLanguageKeys) {
            // One pass per section keeps each key under its own header.
            if (k.section != section) continue;
            // Texts that take the file name and the cause keep their places.
            const char* places = k.english.find("%2") != std::string_view::npos   ? " %1 %2"
                                 : k.english.find("%1") != std::string_view::npos ? " %1"
                                                                                  : "";
            out << k.key << "=[" << section << "/" << k.key << "]" << places << "\n";
        }
    }
    // Closing flushes the stream; the loader opens the file by its path and could otherwise miss
    // buffered lines.
    out.close();
    load_language_path(path);
}

QString marked(const char* section, const char* key) {
    return QStringLiteral("[%1/%2]").arg(QLatin1String(section), QLatin1String(key));
}

}  // namespace tonvale::test

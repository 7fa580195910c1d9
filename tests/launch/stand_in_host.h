#pragma once
// A stand-in for the main window: the fields the launches read and write,
// timer 1 as a real Qt timer (short period, so the tests run fast), and a
// language file of marked texts so every message can be told apart.

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include "app/conversion_launcher.h"
#include "app/launch_host.h"
#include "engine/job/conversion_job.h"

// Failing checks print Qt strings as text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << "[" << l.join(QStringLiteral(" | ")).toStdString() << "]";
}

namespace tonvale::test {

struct MergeRow {
    QString path;
    QString clip_start = QStringLiteral("00:00:00.000");
    QString clip_end;
    QString status;
    bool checked = true;
};

class StandInHost : public LaunchHost {
  public:
    StandInHost();
    ~StandInHost() override;

    QWidget* host_widget() override { return &widget; }
    ConversionJob& job() override { return job_; }
    bool cut_mode() const override { return cut; }
    QString current_file() const override { return file; }
    void set_current_file(const QString& path) override { file = path; }
    int clip_start_ms() const override { return start_ms; }
    int clip_end_ms() const override { return end_ms; }
    int merge_row_count() const override { return static_cast<int>(rows.size()); }
    bool merge_row_checked(int row) const override { return rows.at(row).checked; }
    void set_merge_row_checked(int row, bool checked) override { rows.at(row).checked = checked; }
    QString merge_row_text(int row, int column) const override;
    void set_merge_row_text(int row, int column, const QString& text) override;
    QString output_folder_text() const override { return folder_text; }
    void set_output_folder(const QString& folder) override { output_folder = folder; }
    bool open_folder_when_done() const override { return open_when_done; }
    void set_open_folder_when_done(bool open) override { open_when_done = open; }
    void stop_player() override { ++player_stops; }
    void start_monitor_timer() override;
    void stop_monitor_timer() override;
    // Counts the ends and whether each came on the window's (this) thread.
    void job_ended() override;

    // Lets the event loop run until the launcher has seen the end of its job
    // (or a generous limit passes, which fails the caller's checks).
    void wait_until_idle();

    QWidget widget;
    ConversionJob job_;
    bool cut = true;
    QString file;
    int start_ms = 0;
    int end_ms = 0;
    std::vector<MergeRow> rows;
    QString folder_text;
    QString output_folder;
    bool open_when_done = false;
    int player_stops = 0;
    int timer_starts = 0;
    int timer_ticks = 0;  // progress timer ticks since the host was made
    int ends = 0;         // job_ended() calls
    bool every_end_on_window_thread = true;
    QTimer monitor_timer;
    std::unique_ptr<ConversionLauncher> launcher;
};

// Writes a language file whose every text needed by the launches is its own
// key in brackets ("[TISHI/jqcg]") and loads it.
void load_marked_language(const std::string& folder);

// "[SECTION/key]" as the marked language file gives it.
QString marked(const char* section, const char* key);

}  // namespace tonvale::test

// Play, Stop, Play Selection and slider seeks as the window shows them, and
// the position timer. The playback itself is the PlaybackController's.

#include <algorithm>

#include "app/clip_editor.h"
#include "app/main_window.h"
#include "app/playback_controller.h"
#include "controls/bitmap_slider.h"
#include "controls/control_button.h"
#include "engine/time/time_code.h"
#include "platform/logical_timer.h"

namespace tonvale {

namespace {

QString time_code(double ms) {
    return QString::fromStdString(format_time_code(static_cast<int>(ms)));
}

}  // namespace

double MainWindow::playback_position_ms() const { return playback_->position_ms(); }

bool MainWindow::playback_active() const { return playback_->active(); }

bool MainWindow::playback_start_pending() const { return playback_->start_pending(); }

int MainWindow::playbacks_started() const { return playback_->started(); }

void MainWindow::playback_state_changed(PlaybackController::State state) {
    if (state == PlaybackController::State::Playing) {
        set_pause_look();
    } else {
        set_play_look();
    }
}

void MainWindow::start_position_timer() {
    timers_->start(kPositionTimer, 100);
    player_timer_ = kPositionTimer;
}

void MainWindow::stop_position_timer() {
    if (player_timer_ != 0) {
        timers_->kill(player_timer_);
        player_timer_ = 0;
    }
}

void MainWindow::show_whole_file_clip() {
    clip_->show_whole_file();
    set_text_if_changed(kFileEnd, QStringLiteral(" / ") + time_code(current_duration_us_ / 1000));
}

void MainWindow::Play() {
    if (!playback_->play_pause(current_file_)) return;
    // A new playback of the whole file.
    show_whole_file_clip();
    start_position_timer();
    position_slider_->setEnabled(true);
}

void MainWindow::Stop() {
    stop_position_timer();
    playback_->stop();
    position_slider_->setEnabled(false);
    position_slider_->SetPosition(0);
    set_text_if_changed(kPosition, QStringLiteral("00:00:00.000"));
}

void MainWindow::PlaySelection() {
    if (current_file_.isEmpty()) return;
    stop_position_timer();
    playback_->play_selection(current_file_, clip_start_ms());
    position_slider_->setEnabled(true);
    start_position_timer();
}

void MainWindow::slider_moving(int control_id) {
    playback_->set_selection_playing(false);
    if (control_id != kSlider) return;
    playback_->seek_permille(position_slider_->GetPosition());
}

void MainWindow::seek_to_ms(double ms) {
    if (current_file_.isEmpty() || current_duration_us_ <= 0) return;
    const double duration_ms = double(current_duration_us_) / 1000.0;
    ms = std::clamp(ms, 0.0, duration_ms);
    playback_->set_selection_playing(false);
    playback_->seek_ms(ms);
    playback_->set_position_ms(ms);
    position_slider_->setEnabled(true);
    position_slider_->SetPosition(static_cast<int>(ms * 1000.0 / duration_ms));
    set_text_if_changed(kPosition, time_code(ms));
}

void MainWindow::position_timer_tick() {
    if (!playback_->tick()) return;
    const double position = playback_->position_ms();
    set_text_if_changed(kPosition, time_code(position));
    if (current_duration_us_ > 0) {
        const int slider = static_cast<int>(position * 1000000.0 / double(current_duration_us_));
        if (position_slider_->GetPosition() != slider) position_slider_->SetPosition(slider);
    }
    if (playback_->ended()) Stop();
    if (playback_->selection_playing()) {
        const int end_ms = clip_end_ms();
        if (end_ms <= playback_->position_ms()) {
            Stop();
            playback_->set_position_ms(0);
            set_text_if_changed(kPosition, QStringLiteral("00:00:00.000 / "));
            set_text_if_changed(kFileEnd, QStringLiteral("00:00:00.000"));
            position_slider_->SetPosition(0);
        }
    }
}

}  // namespace tonvale

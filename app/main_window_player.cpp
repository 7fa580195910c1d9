// Play, Stop, Play Selection, slider seeks and the position timer.
//
// Only one playback runs at a time: a new one is started once the previous
// one has closed, which the position timer polls (start_pending_), so the
// window never waits. Requests made before the start (a seek, a pause) are
// applied when it starts.

#include <QLineEdit>
#include <QTimer>

#include "app/main_window.h"
#include "app/playback_link.h"
#include "controls/bitmap_slider.h"
#include "controls/control_button.h"
#include "controls/time_edit.h"
#include "engine/time_code.h"
#include "platform/logical_timer.h"

namespace tonvale {

namespace {

// Seeks while the slider is dragged are at least this far apart; the last
// position of a drag is always sought.
constexpr int kSeekIntervalMs = 120;

QString time_code(double ms) {
    return QString::fromStdString(format_time_code(static_cast<int>(ms)));
}

}  // namespace

double MainWindow::playback_position_ms() const {
    return playback_->position_ms();
}

bool MainWindow::playback_active() const {
    return start_pending_ || !playback_->closed();
}

std::int64_t MainWindow::media_duration_us() const {
    return current_duration_us_;
}

void MainWindow::launch_pending_playback() {
    if (!start_pending_ || !playback_->closed()) return;
    start_pending_ = false;
    const int rc = playback_->start(current_file_);
    ++playbacks_started_;
    if (rc != 0) {
        // Nothing plays: the next tick returns the controls to Idle.
        playback_->set_ended();
        return;
    }
    if (seek_pending_) {
        seek_pending_ = false;
        playback_->seek_ms(pending_seek_ms_);
    }
    if (paused_) playback_->toggle_pause();
}

void MainWindow::start_playback() {
    start_pending_ = true;
    seek_pending_ = false;
    launch_pending_playback();
}

void MainWindow::Play() {
    playback_->set_selection_playing(false);
    playback_->clear_ended();
    if (current_file_.isEmpty()) return;
    if (play_button_state_ == QLatin1String("PLAY")) {
        stopped_ = false;
        if (paused_) {
            paused_ = false;
            playback_->toggle_pause();
        } else {
            start_playback();
            const std::int64_t start_ms = current_start_us_ / 1000;
            const std::int64_t end_ms = current_duration_us_ / 1000;
            if (end_ms > 0) {
                position_slider_->SetSelectionStart(static_cast<int>(start_ms * 1000 / end_ms));
                position_slider_->SetSelectionEnd(static_cast<int>(end_ms * 1000 / end_ms));
            }
            clip_start_text_->setText(time_code(start_ms));
            clip_end_text_->setText(time_code(end_ms));
            set_text_if_changed(kClipLength, time_code(end_ms - start_ms));
            set_text_if_changed(kFileEnd, QStringLiteral(" / ") + time_code(end_ms));
            const int end = static_cast<int>(end_ms);
            for (TimeEdit* t : {start_time_control_, end_time_control_}) {
                t->setEnabled(true);
                t->SetMinimum(0, 0, 0, 0);
                t->SetMaximum(end / 3600000, end / 60000 % 60, end / 1000 % 60, end % 1000);
            }
            set_time_control_ms(start_time_control_, static_cast<int>(start_ms));
            set_time_control_ms(end_time_control_, end);
            timers_->start(kPositionTimer, 100);
            player_timer_ = kPositionTimer;
            position_slider_->setEnabled(true);
        }
        play_button_state_ = QStringLiteral("PAUSE");
        set_pause_look();
    } else {
        paused_ = true;
        playback_->toggle_pause();
        play_button_state_ = QStringLiteral("PLAY");
        set_play_look();
    }
}

void MainWindow::Stop() {
    paused_ = false;
    stopped_ = true;
    playback_->set_selection_playing(false);
    if (player_timer_ != 0) {
        timers_->kill(player_timer_);
        player_timer_ = 0;
    }
    start_pending_ = false;
    seek_pending_ = false;
    playback_->request_stop();
    position_slider_->setEnabled(false);
    play_button_state_ = QStringLiteral("PLAY");
    set_play_look();
    position_slider_->SetPosition(0);
    playback_->set_position_ms(0);
    set_text_if_changed(kPosition, QStringLiteral("00:00:00.000"));
}

void MainWindow::PlaySelection() {
    if (current_file_.isEmpty()) return;
    const int start_ms = clip_start_ms();
    if (player_timer_ != 0) {
        timers_->kill(player_timer_);
        player_timer_ = 0;
    }
    playback_->set_position_ms(start_ms);
    if (stopped_ || (!start_pending_ && playback_->closed())) {
        start_playback();
        stopped_ = false;
    }
    if (start_pending_) {
        seek_pending_ = true;
        pending_seek_ms_ = start_ms;
    } else {
        playback_->seek_ms(start_ms);
    }
    playback_->set_selection_playing(true);
    position_slider_->setEnabled(true);
    play_button_state_ = QStringLiteral("PAUSE");
    set_pause_look();
    timers_->start(kPositionTimer, 100);
    player_timer_ = kPositionTimer;
}

void MainWindow::slider_moving(int control_id) {
    playback_->set_selection_playing(false);
    if (control_id != kSlider) return;
    const int pos = position_slider_->GetPosition();
    if (!seek_cooldown_) {
        seek_cooldown_ = new QTimer(this);
        seek_cooldown_->setSingleShot(true);
        seek_cooldown_->setInterval(kSeekIntervalMs);
        connect(seek_cooldown_, &QTimer::timeout, this, [this] { seek_cooldown_over(); });
    }
    if (seek_cooldown_->isActive()) {
        wanted_seek_permille_ = pos;
        return;
    }
    playback_->seek_permille(pos);
    last_seek_permille_ = pos;
    wanted_seek_permille_ = -1;
    seek_cooldown_->start();
}

void MainWindow::seek_cooldown_over() {
    if (wanted_seek_permille_ < 0 || wanted_seek_permille_ == last_seek_permille_) return;
    playback_->seek_permille(wanted_seek_permille_);
    last_seek_permille_ = wanted_seek_permille_;
    wanted_seek_permille_ = -1;
    seek_cooldown_->start();
}

void MainWindow::position_timer_tick() {
    if (start_pending_) {
        launch_pending_playback();
        if (start_pending_) return;
    }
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

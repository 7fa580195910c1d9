// Play, Stop, Play Selection and slider seeks as the window shows them, and
// the position timer. The playback itself is the PlaybackController's.

#include <algorithm>

#include "app/clip_editor.h"
#include "app/main_window.h"
#include "app/playback_controller.h"
#include "controls/bitmap_slider.h"
#include "controls/control_button.h"
#include "engine/time/time_code.h"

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

void MainWindow::start_position_timer() { position_timer_.start(); }

void MainWindow::stop_position_timer() { position_timer_.stop(); }

void MainWindow::show_whole_file_clip() {
    clip_->show_whole_file();
    set_text_if_changed(kFileEnd, QStringLiteral(" / ") + time_code(current_duration_us_ / 1000));
}

void MainWindow::toggle_playback() {
    if (!cut_file_or_tell()) return;
    // A new playback starts at the playhead (0 after Stop, or where a click
    // on the waveform put it); the clip stays as the user marked it.
    if (!playback_->play_pause(current_file_, playback_->position_ms())) return;
    start_position_timer();
}

void MainWindow::stop() {
    stop_position_timer();
    playback_->stop();
    position_slider_->set_position(0);
    set_text_if_changed(kPosition, QStringLiteral("00:00:00.000"));
}

void MainWindow::play_selection() {
    if (!cut_file_or_tell()) return;
    stop_position_timer();
    playback_->play_selection(current_file_, clip_start_ms());
    start_position_timer();
}

void MainWindow::slider_dragged() {
    playback_->set_selection_playing(false);
    if (current_file_.isEmpty()) return;
    // Zoomed, the slider hands the exact time over (seek_requested); its
    // positions are coarser than a pixel then.
    if (position_slider_->zoomed()) return;
    const int position = position_slider_->position();
    seek_to_ms(static_cast<double>(position_slider_->ms_of_position(position)));
    // The thumb stays where the pointer put it.
    position_slider_->set_position(position);
}

void MainWindow::seek_to_ms(double ms) {
    if (!cut_file_or_tell() || current_duration_us_ <= 0) return;
    const double duration_ms = double(current_duration_us_) / 1000.0;
    ms = std::clamp(ms, 0.0, duration_ms);
    playback_->set_selection_playing(false);
    playback_->seek_ms(ms);
    playback_->set_position_ms(ms);
    position_slider_->set_position(static_cast<int>(ms * 1000.0 / duration_ms));
    set_text_if_changed(kPosition, time_code(ms));
}

void MainWindow::position_follows(int ms) {
    playback_->set_position_ms(ms);
    set_text_if_changed(kPosition, time_code(ms));
}

void MainWindow::position_timer_tick() {
    if (!playback_->tick()) return;
    const double position = playback_->position_ms();
    set_text_if_changed(kPosition, time_code(position));
    if (current_duration_us_ > 0) {
        const int slider = static_cast<int>(position * 1000000.0 / double(current_duration_us_));
        if (position_slider_->position() != slider) position_slider_->set_position(slider);
    }
    if (playback_->state() == PlaybackController::State::Playing) page_view_to(position);
    if (playback_->ended()) stop();
    // The selection played to its end point stops as Stop does; the file's
    // end stays shown.
    if (playback_->selection_playing() && clip_end_ms() <= playback_->position_ms()) stop();
}

void MainWindow::note_view_change() {
    if (!paging_view_) user_view_change_.start();
}

void MainWindow::page_view_to(double position_ms) {
    BitmapSlider* s = position_slider_;
    if (!s->zoomed() || s->pointer_busy()) return;
    // The user's own scrolling or zooming is left alone for a while.
    if (user_view_change_.isValid() && user_view_change_.elapsed() < kViewFollowPauseMs) return;
    const auto at = static_cast<qint64>(position_ms);
    const qint64 start = s->view_start_ms(), end = s->view_end_ms();
    if (at >= start && at < end) return;
    // The next page begins at the playhead (a jump back lands a page on it too).
    const qint64 length = end - start;
    paging_view_ = true;
    s->set_view(at, at + length);
    paging_view_ = false;
}

}  // namespace tonvale

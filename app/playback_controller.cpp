/*
 * Turns play, pause, stop and seek commands into calls on one player session that may still be
 * closing. A start is first recorded as pending and tried at once; if the session is not closed
 * yet, each tick() tries again, and a seek asked for meanwhile is kept beside it. Seeks from the
 * slider and keys share a single-shot timer, which holds back the newest request until it runs
 * out.
 */
#include "app/playback_controller.h"

#include <QTimer>

namespace tonvale {

PlaybackController::PlaybackController(QObject* parent) : QObject(parent) {}

PlaybackController::~PlaybackController() = default;

void PlaybackController::set_state(State state) {
    state_ = state;
    emit state_changed(state);
}

void PlaybackController::launch_pending() {
    if (!start_pending_ || !session_.closed()) return;
    // Cleared before the start, so a failed start is not tried again by the next tick.
    start_pending_ = false;
    const int rc = session_.start(path_);
    ++started_;
    if (rc != 0) {
        // Nothing plays: the next tick returns the controls to Idle.
        session_.set_ended();
        return;
    }
    if (seek_pending_) {
        seek_pending_ = false;
        session_.seek_ms(pending_seek_ms_);
    }
    // The user paused while the start was still waiting; the new playback begins running, so one
    // toggle brings it in line with the state.
    if (state_ == State::Paused) session_.toggle_pause();
}

void PlaybackController::begin() {
    start_pending_ = true;
    seek_pending_ = false;
    launch_pending();
}

bool PlaybackController::play_pause(const QString& path, double from_ms) {
    session_.set_selection_playing(false);
    session_.clear_ended();
    if (path.isEmpty()) return false;
    switch (state_) {
        case State::Idle:
            path_ = path;
            begin();
            if (from_ms > 0) {
                session_.set_position_ms(from_ms);
                // begin() may have started the playback already. Only if it is still waiting is
                // the seek stored, and that must follow begin(), which clears any stored seek.
                if (start_pending_) {
                    seek_pending_ = true;
                    pending_seek_ms_ = from_ms;
                } else {
                    session_.seek_ms(from_ms);
                }
            }
            set_state(State::Playing);
            return true;
        case State::Paused:
            session_.toggle_pause();
            set_state(State::Playing);
            return false;
        case State::Playing:
            session_.toggle_pause();
            set_state(State::Paused);
            return false;
    }
    return false;
}

void PlaybackController::stop() {
    session_.set_selection_playing(false);
    // Without this, a start still waiting would go ahead on a later tick, after the stop.
    start_pending_ = false;
    seek_pending_ = false;
    session_.request_stop();
    session_.set_position_ms(0);
    set_state(State::Idle);
}

void PlaybackController::play_selection(const QString& path, int start_ms) {
    session_.set_position_ms(start_ms);
    // The second case is a playback that closed by itself while the state is not yet Idle; a start
    // already waiting is left to go ahead.
    if (state_ == State::Idle || (!start_pending_ && session_.closed())) {
        path_ = path;
        begin();
    }
    if (start_pending_) {
        seek_pending_ = true;
        pending_seek_ms_ = start_ms;
    } else {
        session_.seek_ms(start_ms);
    }
    session_.set_selection_playing(true);
    set_state(State::Playing);
}

bool PlaybackController::seek_cooling() {
    if (!seek_cooldown_) {
        seek_cooldown_ = new QTimer(this);
        seek_cooldown_->setSingleShot(true);
        seek_cooldown_->setInterval(kSeekIntervalMs);
        connect(seek_cooldown_, &QTimer::timeout, this, [this] { seek_cooldown_over(); });
    }
    return seek_cooldown_->isActive();
}

void PlaybackController::seek_permille(int permille) {
    if (seek_cooling()) {
        wanted_seek_permille_ = permille;
        wanted_seek_ms_ = -1;
        return;
    }
    session_.seek_permille(permille);
    last_seek_permille_ = permille;
    wanted_seek_permille_ = -1;
    seek_cooldown_->start();
}

void PlaybackController::seek_ms(double ms) {
    if (seek_cooling()) {
        wanted_seek_ms_ = ms;
        wanted_seek_permille_ = -1;
        return;
    }
    session_.seek_ms(ms);
    last_seek_permille_ = -1;
    wanted_seek_ms_ = -1;
    seek_cooldown_->start();
}

// Makes the newest seek held back by the timer, then starts the timer again. With slider seeks to
// 100, 200 and 300 inside one interval, 100 is made at once, 300 here, and 200 is dropped.
void PlaybackController::seek_cooldown_over() {
    if (wanted_seek_ms_ >= 0) {
        session_.seek_ms(wanted_seek_ms_);
        last_seek_permille_ = -1;
        wanted_seek_ms_ = -1;
        seek_cooldown_->start();
        return;
    }
    // A slider seek to the place last sought is skipped; an exact seek resets that memory to -1,
    // so the same place can be sought again after it.
    if (wanted_seek_permille_ < 0 || wanted_seek_permille_ == last_seek_permille_) return;
    session_.seek_permille(wanted_seek_permille_);
    last_seek_permille_ = wanted_seek_permille_;
    wanted_seek_permille_ = -1;
    seek_cooldown_->start();
}

bool PlaybackController::tick() {
    launch_pending();
    return !start_pending_;
}

}  // namespace tonvale

#pragma once
// The preview playback as the window sees it: one player session, its state
// (Idle, Playing, Paused), the position it reports and the selection being
// played. The window sends the user's commands here and follows
// state_changed() for its Play button; it polls tick() on its position timer.
//
// Only one playback runs at a time: a new one starts once the previous one
// has closed, which tick() polls, so the window never waits. Requests made
// before the start (a seek, a pause) are applied when it starts. Slider seeks
// are spaced at least kSeekIntervalMs apart; the last one of a drag is always
// made. UI thread only; the session's record is written by the player's
// threads (atomics).

#include <QObject>
#include <QString>

#include "app/playback_link.h"

class QTimer;

namespace tonvale {

class PlaybackController : public QObject {
    Q_OBJECT
  public:
    enum class State { Idle, Playing, Paused };
    static constexpr int kSeekIntervalMs = 120;

    explicit PlaybackController(QObject* parent = nullptr);
    // Stops a running playback and waits for it to close.
    ~PlaybackController() override;

    State state() const { return state_; }

    // The Play/Pause button. With no `path` nothing happens. From Idle a new
    // playback of `path` starts at `from_ms` (its beginning by default) and
    // true is returned; from Playing it pauses, from Paused it resumes.
    bool play_pause(const QString& path, double from_ms = 0);
    // Stops the playback (it closes in the background) and returns to Idle
    // with the position at 0.
    void stop();
    // Plays `path` from `start_ms` as a selection (selection_playing() until
    // stop()); starts a new playback when none is running.
    void play_selection(const QString& path, int start_ms);
    // A seek from the position slider, in thousandths of the file.
    void seek_permille(int permille);
    // An exact seek to `ms` (keys, a click while zoomed), throttled as the
    // slider's seeks are; the later of the two kinds wins.
    void seek_ms(double ms);
    // The position timer's poll: starts a playback waiting for the previous
    // one to close. False while it still waits.
    bool tick();

    double position_ms() const { return session_.position_ms(); }
    void set_position_ms(double ms) { session_.set_position_ms(ms); }
    bool ended() const { return session_.ended(); }
    void clear_ended() { session_.clear_ended(); }
    bool selection_playing() const { return session_.selection_playing(); }
    void set_selection_playing(bool on) { session_.set_selection_playing(on); }
    // True while a playback runs or is still closing.
    bool active() const { return start_pending_ || !session_.closed(); }
    // True while a new playback waits for the previous one to close.
    bool start_pending() const { return start_pending_; }
    // The playbacks started (each start from Idle or of a selection).
    int started() const { return started_; }

  signals:
    void state_changed(tonvale::PlaybackController::State state);

  private:
    void set_state(State state);
    void begin();
    void launch_pending();
    void seek_cooldown_over();
    // The cooldown timer (made on the first seek); true while it runs.
    bool seek_cooling();

    PlaybackLink session_;
    State state_ = State::Idle;
    QString path_;
    bool start_pending_ = false;  // a playback waits for the previous one to close
    bool seek_pending_ = false;   // seek pending_seek_ms_ once the playback has opened
    double pending_seek_ms_ = 0;
    int started_ = 0;
    QTimer* seek_cooldown_ = nullptr;  // throttles seeks while the slider is dragged
    int last_seek_permille_ = -1;
    int wanted_seek_permille_ = -1;
    double wanted_seek_ms_ = -1;  // an exact seek waiting for the cooldown
};

}  // namespace tonvale

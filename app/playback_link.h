#pragma once
// The window's handle on the preview player: the owner record the running
// playback reports into, and the requests the window makes. UI thread only;
// the owner record is written by the player's threads (atomics).

#include <QString>

#include "player/player.h"

namespace tonvale {

class PlaybackLink {
  public:
    PlaybackLink() = default;
    // Stops a running playback and waits for it to close: the owner record
    // must outlive it.
    ~PlaybackLink();
    PlaybackLink(const PlaybackLink&) = delete;
    PlaybackLink& operator=(const PlaybackLink&) = delete;

    // True when no playback runs or is closing (a new one may start).
    bool closed() const { return player_closed(); }
    // Starts a playback of `path`; 0, or a negative code when nothing started
    // (the previous playback still closing, a path the player refuses).
    int start(const QString& path);
    void request_stop() { player_request_stop(); }
    void toggle_pause() { on_pause(); }
    void seek_ms(double ms) { player_seek_ms(ms); }
    void seek_permille(int pos) { player_seek_permille(pos); }

    double position_ms() const { return owner_.playback_position_ms.load(); }
    void set_position_ms(double ms) { owner_.playback_position_ms.store(ms); }
    bool ended() const { return owner_.playback_ended.load() == 1; }
    void set_ended() { owner_.playback_ended.store(1); }
    void clear_ended() { owner_.playback_ended.store(0); }
    bool selection_playing() const { return tonvale::selection_playing.load() == 1; }
    void set_selection_playing(bool on) { tonvale::selection_playing.store(on ? 1 : 0); }

  private:
    PlayerOwner owner_;
};

}  // namespace tonvale

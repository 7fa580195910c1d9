#pragma once
// The preview player: plays one file at a time through the default audio
// device, with pause, seek and stop. One player per process; at most one
// playback (one opening of one file, from player_start until it has closed)
// runs at a time.
//
// Threads. The requests below (player_start, on_pause, player_request_stop,
// player_seek_ms, player_seek_permille, player_stop_at_ms) are made by one
// controlling thread: the window's user-interface thread, or the command
// line's main thread. They only store atomics and never wait, except
// player_wait_closed. player_closed, player_paused and player_duration_ms may
// be called from any thread. The player reports back only through the
// PlayerOwner record of the running playback.

#include <atomic>
#include <string>

namespace tonvale {

// What a playback reports to whoever started it. Every field is written by
// the player's threads and read by the owner's thread without a lock. The
// record must outlive the playback (until player_closed() is true).
struct PlayerOwner {
    // Position in ms from the start of the file of the audio handed to the
    // device so far (it runs up to one device buffer, ~93 ms, ahead of what is
    // heard). Written by the audio callback; the owner may reset it.
    std::atomic<double> playback_position_ms{0.0};
    // Set to 1 once per playback when it has run out: every decoded sample
    // was handed to the device, or the file or the device could not be
    // opened. The player never clears it; the owner does before a new Play.
    std::atomic<int> playback_ended{0};
    // 0 while all is well; a negative FFmpeg error code when the file could
    // not be opened, AVERROR(EIO) when the audio device could not be opened.
    std::atomic<int> open_result{0};
};

// Longest path, in bytes of UTF-8, that the player accepts.
inline constexpr std::size_t kPlayerMaxPathBytes = 1023;

// 1 while a playback plays the selected stretch and must stop at its end
// point. The player never reads it; the window and the command line keep it.
extern std::atomic<int> selection_playing;

// Starts a playback of `path_utf8` on a worker thread of the player and
// returns at once. The previous playback must have closed: while it has not
// (player_closed() is false) nothing starts and AVERROR(EBUSY) is returned.
// Returns AVERROR(EINVAL) for an empty path or one holding a NUL byte and
// AVERROR(ENAMETOOLONG) for a path longer than kPlayerMaxPathBytes; nothing
// starts then either. On 0 the owner's fields are reset, the playback starts
// playing, and requests made from now on (pause, seek, stop) apply to it even
// while it is still opening the file.
int player_start(PlayerOwner& owner, const std::string& path_utf8);

// True when no playback runs or is closing, so player_start can start one.
// Non-blocking; a window polls it from its timer.
bool player_closed();
// Blocks until player_closed() is true.
void player_wait_closed();

// Pauses a playing playback (the device plays silence at once and the clock
// holds) or resumes a paused one. Logs "# on_pause status=%d" with the state
// before the change (1 playing, 2 paused). Returns 0.
int on_pause();
// True while the output is held silent: paused, or a seek not yet carried out.
bool player_paused();

// Asks the running playback to finish; it closes by itself shortly after.
// Does not wait. A stop asked while a playback is still opening is kept.
void player_request_stop();

// Seeks the running playback to `ms` from the start of the file; it lands at
// or just before the target. Output is silent until the seek is carried out,
// then plays (a paused playback resumes). Several requests before the first
// is carried out: the last one wins. With no playback this only silences.
void player_seek_ms(double ms);
// Seeks to `pos` thousandths (0..1000) of the file's duration. A file of
// unknown or zero duration seeks to its start.
void player_seek_permille(int pos);

// Ends the running playback, like the end of the file, once the position
// reaches `ms`: no sample past it is handed to the device. A negative value
// clears the limit. Applies to the running or starting playback only.
void player_stop_at_ms(double ms);

// Duration of the running playback's file in ms, 0 when unknown or when no
// playback has opened a file.
double player_duration_ms();

// The body of the worker thread that player_start creates: opens the file,
// runs the read and audio threads, waits for them and closes everything.
// Returns 0, or 1 when a thread could not be created. Not to be called
// otherwise.
int player_run(PlayerOwner& owner, const std::string& path_utf8);

}  // namespace tonvale

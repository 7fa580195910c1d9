#pragma once
// The player's one state record and the steps of a playback. Internal to
// player/; the window and the command line use player/player.h.
//
// Threads of a playback: the worker (player_run) opens and closes; the read
// thread demuxes into audio_queue; the audio thread decodes into sample_fifo;
// SDL's device thread runs audio_callback. Comments name who writes each field.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include <SDL2/SDL.h>

#include "engine/input/av_input.h"
#include "engine/input/av_ptr.h"
#include "player/packet_queue.h"
#include "player/player.h"

namespace tonvale {

// The output format: signed 16-bit interleaved stereo at 44100 Hz.
inline constexpr int kOutputRate = 44100;
inline constexpr int kOutputChannels = 2;
inline constexpr int kOutputFrameBytes = 4;
inline constexpr int kDeviceBufferFrames = 4096;
inline constexpr int kFifoInitialFrames = 409600;
inline constexpr double kQueueSecondsMax = 10.0;
inline constexpr double kFifoSecondsMax = 5.0;
// Backstop for files whose packets carry no duration.
inline constexpr std::int64_t kQueueBytesMax = 16 << 20;

enum PauseState : int { kPlaying = 1, kPaused = 2 };
enum RunState : int { kClosed = 0, kStarting = 1, kRunning = 2, kClosing = 3 };

struct PlayerState {
    // --- Set by player_run before the read and audio threads start, and by
    // player_close after they have ended; read-only while they run. ---
    std::array<char, 1024> file_name{};  // UTF-8, NUL-terminated; empty: no file
    InputFormatPtr format_context;
    int audio_stream_index = -1;
    AVRational audio_time_base{0, 1};
    double start_ms = 0.0;  // the file's start time on its own time line
    PlayerOwner* owner = nullptr;
    InterruptSource interrupt;  // wired to `quit`
    bool sdl_audio_up = false;  // SDL's audio subsystem initialised by audio_open

    // --- Read thread only. ---
    PacketPtr packet;

    // --- Audio thread only (created by stream_open). ---
    CodecContextPtr decoder_context;
    SwrPtr resampler;
    FramePtr decode_frame;

    // --- Shared; the queue and the FIFO have their own locks. ---
    PacketQueue audio_queue;
    AudioFifoPtr sample_fifo;  // pointer set before and cleared after the threads
    std::mutex fifo_lock;      // guards every read, write and reset of sample_fifo

    // --- Shared flags, atomics without a lock. ---
    std::atomic<bool> quit{false};  // set by stop, end of playback; cleared by player_start
    std::atomic<int> eof{0};        // read thread: reading failed since start or last seek
    std::atomic<int> pause_state{kPlaying};  // controller, read thread (after a seek)
    std::atomic<int> seek_request{0};        // controller sets, read thread clears
    std::atomic<double> seek_target_seconds{0.0};
    std::atomic<int> clock_resync{0};           // read thread
    std::atomic<double> clock_ms{0.0};          // callback adds, read thread sets after a seek
    std::atomic<double> stop_at_ms{-1.0};       // controller; < 0: no limit
    std::atomic<double> duration_seconds{0.0};  // worker, after opening
    // Flush markers put and not yet taken by the audio thread. Changed only
    // while fifo_lock is held, so the audio thread can tell, under that lock,
    // that samples it decoded before a seek must be dropped.
    std::atomic<int> pending_flushes{0};
    // Audio thread: every packet read before eof was decoded and its samples
    // written to the FIFO. Cleared by a seek (under fifo_lock).
    std::atomic<int> audio_drained{0};
    std::atomic<int> end_reported{0};  // callback: the end was reported to the owner
    // The output device: opened and started by the audio thread once the
    // first device buffer of samples is ready (or the stream has ended);
    // paused by the worker once the read thread has ended, closed once the
    // audio thread has too.
    std::atomic<int> device_opening{0};
    std::atomic<SDL_AudioDeviceID> device_id{0};
    SDL_AudioSpec obtained_spec{};  // written by the audio thread on opening
    std::atomic<int> run_state{kClosed};

    // Sleeps of the read and audio threads end early on a stop or seek request.
    std::mutex wake_lock;
    std::condition_variable wake;
    // Signalled when run_state becomes kClosed.
    std::mutex closed_lock;
    std::condition_variable closed;

    // The worker thread of the last playback; joined by the next player_start
    // and when the process ends (stopping a playback that still runs).
    std::thread worker;

    PlayerState() = default;
    ~PlayerState();
    PlayerState(const PlayerState&) = delete;
    PlayerState& operator=(const PlayerState&) = delete;
};

PlayerState& player_state();

// Sleeps `ms` milliseconds, or less once `quit` is set (and, when
// `on_seek`, once a seek is requested).
void nap(PlayerState& ps, int ms, bool on_seek = false);
void wake_threads(PlayerState& ps);
// Sets `quit`, tells the owner once that the playback ended (when `ended`).
void finish_playback(PlayerState& ps, bool ended);

// Held while SDL is brought up or taken down for a playback, and while the
// UI thread logs through SDL: SDL_Quit frees the log's own lock, so a log
// call must never overlap it. Any thread; held only briefly.
std::mutex& sdl_lifecycle_lock();

// Decoder setup for the audio stream `stream_index` of the open file: fills
// decoder_context and resampler. Returns the result of opening the decoder;
// on a stream with 0 channels gives the stream up (audio_stream_index = -1).
int open_audio_decoder(PlayerState& ps, int stream_index);

// Steps of a playback (see player_control.cpp for the order).
int stream_open(PlayerState& ps);
int audio_open(PlayerState& ps);
// Opens the output device and starts it; audio thread only, once per playback.
// A device that cannot be opened ends the playback (reported to the owner).
void open_device(PlayerState& ps);
int read_thread(PlayerState& ps);
void do_pending_seek(PlayerState& ps);
int audio_thread(PlayerState& ps);
void audio_callback(void* user_data, Uint8* stream, int len);
int player_open(PlayerState& ps);
void player_close(PlayerState& ps);

}  // namespace tonvale

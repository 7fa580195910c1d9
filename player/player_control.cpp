// A playback from start to close, and the requests of the controlling thread.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <pthread.h>
#include <system_error>

#include "player/player_state.h"

namespace tonvale {

std::atomic<int> selection_playing{0};

PlayerState& player_state() {
    static PlayerState state;
    return state;
}

PlayerState::~PlayerState() {
    // The process is ending: a playback that still runs is stopped and closed
    // before the state it uses goes away.
    quit = true;
    wake_threads(*this);
    if (worker.joinable()) worker.join();
}

void nap(PlayerState& ps, int ms, bool on_seek) {
    std::unique_lock<std::mutex> g(ps.wake_lock);
    ps.wake.wait_for(g, std::chrono::milliseconds(ms),
                     [&] { return ps.quit.load() || (on_seek && ps.seek_request.load() != 0); });
}

void wake_threads(PlayerState& ps) {
    { std::lock_guard<std::mutex> g(ps.wake_lock); }
    ps.wake.notify_all();
}

void finish_playback(PlayerState& ps, bool ended) {
    ps.quit = true;
    if (ended && ps.end_reported.exchange(1) == 0 && ps.owner) ps.owner->playback_ended = 1;
    wake_threads(ps);
}

std::mutex& sdl_lifecycle_lock() {
    static std::mutex lock;
    return lock;
}

int player_open(PlayerState& ps) {
    if (ps.file_name[0] == '\0') return -1;
    int ret = stream_open(ps);
    if (!ps.format_context) return ret < 0 ? ret : AVERROR(EINVAL);
    ret = audio_open(ps);
    return ret < 0 ? ret : 0;
}

void player_close(PlayerState& ps) {
    if (const SDL_AudioDeviceID id = ps.device_id.exchange(0); id != 0)
        SDL_CloseAudioDevice(id);  // waits for a running callback
    if (ps.sdl_audio_up) {
        std::lock_guard<std::mutex> sdl(sdl_lifecycle_lock());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        ps.sdl_audio_up = false;
        // When the player was SDL's only user (the command line), SDL's
        // remaining globals go too; a program that set SDL up itself keeps it.
        if (SDL_WasInit(0) == 0) SDL_Quit();
    }
    ps.resampler.reset();
    ps.decode_frame.reset();
    ps.sample_fifo.reset();
    ps.decoder_context.reset();
    ps.format_context.reset();
    ps.packet.reset();
    ps.clock_ms = 0.0;
    ps.clock_resync = 0;
    ps.audio_queue.destroy();
    ps.audio_stream_index = -1;
    ps.duration_seconds = 0.0;
    ps.file_name.fill('\0');
    ps.owner = nullptr;
}

namespace {

template <typename Body>
std::thread named_thread(const char* name, Body body) {
    return std::thread([name, body] {
        pthread_setname_np(pthread_self(), name);
        body();
        // SDL keeps per-thread error state for any thread that called into it
        // and frees it only in SDL_Quit; give it back when the thread ends.
        SDL_TLSCleanup();
    });
}

}  // namespace

int player_run(PlayerOwner& owner, const std::string& path_utf8) {
    PlayerState& ps = player_state();
    ps.owner = &owner;
    ps.file_name.fill('\0');
    std::memcpy(ps.file_name.data(), path_utf8.data(),
                std::min(path_utf8.size(), kPlayerMaxPathBytes));

    int result = 0;
    const int opened = player_open(ps);
    if (opened < 0) {
        // A stop asked while opening is not a failure to report.
        if (!ps.quit) {
            owner.open_result = opened;
            finish_playback(ps, true);
        }
    } else if (!ps.quit) {
        ps.run_state = kRunning;
        std::thread reader, decoder;
        try {
            reader = named_thread("read_thread", [&ps] { read_thread(ps); });
            if (ps.audio_stream_index >= 0)
                decoder = named_thread("audio_thread", [&ps] { audio_thread(ps); });
        } catch (const std::system_error&) {
            result = 1;
            finish_playback(ps, true);
        }
        if (reader.joinable()) reader.join();
        // Silence at once; the device is closed when the audio thread is done.
        if (const SDL_AudioDeviceID id = ps.device_id.load(); id != 0) SDL_PauseAudioDevice(id, 1);
        if (decoder.joinable()) decoder.join();
    }

    ps.run_state = kClosing;
    player_close(ps);
    {
        std::lock_guard<std::mutex> g(ps.closed_lock);
        ps.run_state = kClosed;
    }
    ps.closed.notify_all();
    return result;
}

int player_start(PlayerOwner& owner, const std::string& path_utf8) {
    if (path_utf8.empty() || path_utf8.find('\0') != std::string::npos) return AVERROR(EINVAL);
    if (path_utf8.size() > kPlayerMaxPathBytes) return AVERROR(ENAMETOOLONG);
    PlayerState& ps = player_state();
    int expected = kClosed;
    if (!ps.run_state.compare_exchange_strong(expected, kStarting)) return AVERROR(EBUSY);
    if (ps.worker.joinable()) ps.worker.join();  // it has closed; only its return is left

    // Requests made from here on belong to the new playback.
    ps.quit = false;
    ps.eof = 0;
    ps.pause_state = kPlaying;
    ps.seek_request = 0;
    ps.clock_resync = 0;
    ps.stop_at_ms = -1.0;
    ps.pending_flushes = 0;
    ps.audio_drained = 0;
    ps.end_reported = 0;
    ps.device_opening = 0;
    ps.duration_seconds = 0.0;
    ps.interrupt = InterruptSource{};
    ps.interrupt.stop_bool = &ps.quit;
    owner.playback_position_ms = 0.0;
    owner.playback_ended = 0;
    owner.open_result = 0;

    try {
        ps.worker = named_thread("player", [&owner, path_utf8] { player_run(owner, path_utf8); });
    } catch (const std::system_error&) {
        {
            std::lock_guard<std::mutex> g(ps.closed_lock);
            ps.run_state = kClosed;
        }
        ps.closed.notify_all();
        return AVERROR(EAGAIN);
    }
    return 0;
}

bool player_closed() { return player_state().run_state.load() == kClosed; }

void player_wait_closed() {
    PlayerState& ps = player_state();
    std::unique_lock<std::mutex> g(ps.closed_lock);
    ps.closed.wait(g, [&] { return ps.run_state.load() == kClosed; });
}

int on_pause() {
    PlayerState& ps = player_state();
    const int status = ps.pause_state.load();
    {
        std::lock_guard<std::mutex> sdl(sdl_lifecycle_lock());
        SDL_Log("# on_pause status=%d", status);
    }
    ps.pause_state = status == kPlaying ? kPaused : kPlaying;
    return 0;
}

bool player_paused() { return player_state().pause_state.load() == kPaused; }

void player_request_stop() {
    PlayerState& ps = player_state();
    ps.quit = true;
    wake_threads(ps);
}

void player_seek_ms(double ms) {
    PlayerState& ps = player_state();
    ps.pause_state = kPaused;
    if (ps.run_state.load() == kClosed) return;
    ps.seek_target_seconds = std::isfinite(ms) ? std::max(0.0, ms) / 1000.0 : 0.0;
    ps.seek_request = 1;
    wake_threads(ps);
}

void player_seek_permille(int pos) {
    PlayerState& ps = player_state();
    ps.pause_state = kPaused;
    if (ps.run_state.load() == kClosed) return;
    const double duration = ps.duration_seconds.load();
    ps.seek_target_seconds = std::clamp(pos, 0, 1000) / 1000.0 * duration;
    ps.seek_request = 1;
    wake_threads(ps);
}

void player_stop_at_ms(double ms) {
    PlayerState& ps = player_state();
    if (ps.run_state.load() == kClosed) return;
    ps.stop_at_ms = std::isfinite(ms) ? ms : -1.0;
}

double player_duration_ms() { return player_state().duration_seconds.load() * 1000.0; }

}  // namespace tonvale

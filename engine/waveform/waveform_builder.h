#pragma once
// The waveform (engine/waveform/): the peaks of a file reduced to columns
// (waveform_peaks.h) and their builder on a worker thread (this header).
//
// Builds the waveform of an audio file on a worker thread: decodes the best
// audio stream in whatever sample format its decoder gives (no resampling)
// and reduces it to WaveformPeaks, publishing columns as they are done.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/waveform/waveform_peaks.h"

namespace tonvale {

// Decodes `path_utf8` into `peaks` on the calling thread, stopping as soon as
// `stop` reads true (also inside blocking FFmpeg calls). Sets the final status
// of `peaks` before it returns. The file is opened with open_input_file().
void build_waveform(const std::string& path_utf8, WaveformPeaks& peaks,
                    const std::atomic<bool>& stop);

// The same for the stretch [start_us, end_us) of the file (times from its
// first sample): seeks there and decodes only that stretch, which the columns
// of `peaks` then span; duration_us() reports the stretch's length. An end
// of 0 means the whole file, as build_waveform.
void build_waveform_range(const std::string& path_utf8, WaveformPeaks& peaks, std::int64_t start_us,
                          std::int64_t end_us, const std::atomic<bool>& stop);

// Builds the finer peaks of a stretch (a zoomed view) without ever waiting:
// start() asks the running build to stop and begins the new one at once; a
// stopped build's thread is joined by a later reap() once it has released
// everything (so a join never waits on decoding or closing), or by the
// destructor.
// Every member is called from one thread (the window's).
class WaveformRangeBuilder {
  public:
    WaveformRangeBuilder() = default;
    ~WaveformRangeBuilder();
    WaveformRangeBuilder(const WaveformRangeBuilder&) = delete;
    WaveformRangeBuilder& operator=(const WaveformRangeBuilder&) = delete;

    std::shared_ptr<const WaveformPeaks> start(const std::string& path_utf8, std::int64_t start_us,
                                               std::int64_t end_us, int columns);
    // Asks every build to stop; returns at once.
    void abandon();
    // Joins the threads of builds that have ended.
    void reap();
    // Builds whose threads are not joined yet.
    int threads() const { return static_cast<int>(retired_.size()); }

  private:
    struct Build {
        std::thread worker;
        std::shared_ptr<std::atomic<bool>> stop;
        std::shared_ptr<WaveformPeaks> peaks;
        std::shared_ptr<std::atomic<bool>> exited;  // set as the thread's last act
    };
    std::vector<Build> retired_;  // every build not yet joined, the current one included
    std::shared_ptr<const WaveformPeaks> current_;
};

// Owns at most one build at a time. Every member is called from one thread
// (the window's); the build itself runs on a thread of its own.
class WaveformBuilder {
  public:
    WaveformBuilder() = default;
    ~WaveformBuilder();
    WaveformBuilder(const WaveformBuilder&) = delete;
    WaveformBuilder& operator=(const WaveformBuilder&) = delete;

    // Cancels any running build, then starts one of `columns` columns. The
    // returned peaks fill while the caller polls them.
    std::shared_ptr<const WaveformPeaks> start(const std::string& path_utf8, int columns);

    // Stops the running build, if any, and returns once its thread has ended
    // (its peaks then report Cancelled unless they had already finished).
    void cancel();

    // True while a build's thread has not been joined and its peaks are not final.
    bool running() const;

  private:
    std::thread worker_;
    std::shared_ptr<std::atomic<bool>> stop_;
    std::shared_ptr<WaveformPeaks> peaks_;
};

}  // namespace tonvale

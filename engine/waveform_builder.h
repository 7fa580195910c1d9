#pragma once
// Builds the waveform of an audio file on a worker thread: decodes the best
// audio stream in whatever sample format its decoder gives (no resampling)
// and reduces it to WaveformPeaks, publishing columns as they are done.

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "engine/waveform_peaks.h"

namespace tonvale {

// Decodes `path_utf8` into `peaks` on the calling thread, stopping as soon as
// `stop` reads true (also inside blocking FFmpeg calls). Sets the final status
// of `peaks` before it returns. The file is opened with open_input_file().
void build_waveform(const std::string& path_utf8, WaveformPeaks& peaks,
                    const std::atomic<bool>& stop);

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

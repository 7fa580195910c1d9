#pragma once
// Finding silences: stretches where every channel stays quieter than a
// threshold (dBFS) for at least a minimum length. The scanner is fed decoded
// samples and keeps only counters (and the list of silences found), so a
// file of any length is scanned in flat memory.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace tonvale {

struct Silence {
    double start_s = 0.0;
    double end_s = 0.0;
    double middle_s() const { return (start_s + end_s) / 2.0; }
};

class SilenceScanner {
  public:
    SilenceScanner(int sample_rate, double threshold_db, double min_length_s);

    // `count` sample frames, one float array per channel (values in -1..1).
    void feed_planar(const float* const* planes, int channels, int count);
    // `count` sample frames of `channels` interleaved floats.
    void feed_interleaved(const float* samples, int channels, int count);
    // Marks the end of the audio: a silence running to the end is closed.
    void finish();

    const std::vector<Silence>& silences() const { return silences_; }
    std::int64_t samples_seen() const { return position_; }
    int sample_rate() const { return rate_; }

  private:
    void quiet_run(std::int64_t first, std::int64_t end);
    void loud_at(std::int64_t sample);

    int rate_;
    float level_;  // linear amplitude of the threshold
    std::int64_t min_samples_;
    std::int64_t position_ = 0;
    std::int64_t quiet_since_ = -1;  // first sample of the running quiet stretch, -1: none
    std::vector<Silence> silences_;
};

struct SilenceScan {
    std::vector<Silence> silences;
    double length_s = 0.0;  // of the audio decoded
    int error = 0;          // negative FFmpeg code when the scan failed; AVERROR_EXIT: stopped
    std::string what;       // the step that failed
};

// Decodes the first audio stream of `path` from start to end and scans it.
// `stop` (may be null) ends the scan early with AVERROR_EXIT; `percent`
// (may be null) is set to how much of the file has been read, 0..100.
SilenceScan scan_silences(const std::string& path, double threshold_db, double min_length_s,
                          const std::atomic<std::uint8_t>* stop = nullptr,
                          std::atomic<int>* percent = nullptr);

// The middles of the silences that lie between two stretches of sound: a
// silence that starts the input or ends it (within a millisecond) is no
// place to split.
std::vector<double> silence_split_points(const std::vector<Silence>& silences, double length_s);

}  // namespace tonvale

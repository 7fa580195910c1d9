#pragma once
// The waveform of one audio file reduced to a fixed number of columns, and
// the reduction itself. No FFmpeg, no Qt: plain data that the builder's worker
// thread fills and the window's thread reads while it is being filled.

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace tonvale {

// One column: the extremes and the RMS of every sample of every channel that
// falls into its stretch of time. Amplitudes are full scale = 1.0.
struct WaveformColumn {
    float min = 0.0f;
    float max = 0.0f;
    float rms = 0.0f;
};

enum class WaveformStatus : int {
    Opening,    // the worker is opening the file; nothing is known yet
    Decoding,   // duration known; columns fill from the left
    Done,       // every column is final (a damaged tail may have left flat columns)
    Failed,     // nothing usable could be decoded; error() says why
    Cancelled,  // stopped on request; the columns done so far stay valid
};

// The columns of one build. Memory is proportional to the column count and
// never to the file's length.
//
// Threads: exactly one writer (the builder's worker) and any number of
// readers. Column i is written once, before columns_done() rises above i
// (release/acquire on done_), so a reader may read columns [0, columns_done())
// without a lock while the worker goes on with the others. duration_us is
// stored before the status leaves Opening.
class WaveformPeaks {
  public:
    explicit WaveformPeaks(int columns)
        : columns_(static_cast<std::size_t>(columns > 0 ? columns : 1)) {}

    int columns() const { return static_cast<int>(columns_.size()); }
    int columns_done() const { return done_.load(std::memory_order_acquire); }
    WaveformStatus status() const {
        return static_cast<WaveformStatus>(status_.load(std::memory_order_acquire));
    }
    bool finished() const {
        const auto s = status();
        return s == WaveformStatus::Done || s == WaveformStatus::Failed ||
               s == WaveformStatus::Cancelled;
    }
    // Negative FFmpeg error code when Failed (or when a damaged file ended the
    // decode early but left columns), else 0.
    int error() const { return error_.load(std::memory_order_acquire); }
    // Length of the file in microseconds as its container reports it (the
    // length the position slider spans); 0 while Opening.
    std::int64_t duration_us() const { return duration_us_.load(std::memory_order_acquire); }

    // The finished columns; stays valid while this object lives.
    std::span<const WaveformColumn> done_columns() const {
        return {columns_.data(), static_cast<std::size_t>(columns_done())};
    }

    // Writer side: the builder's worker thread only.
    WaveformColumn* column_storage() { return columns_.data(); }
    void publish_columns(int done) { done_.store(done, std::memory_order_release); }
    void set_duration_us(std::int64_t us) { duration_us_.store(us, std::memory_order_release); }
    void set_error(int code) { error_.store(code, std::memory_order_release); }
    void set_status(WaveformStatus s) {
        status_.store(static_cast<int>(s), std::memory_order_release);
    }

  private:
    std::vector<WaveformColumn> columns_;
    std::atomic<int> done_{0};
    std::atomic<int> status_{static_cast<int>(WaveformStatus::Opening)};
    std::atomic<int> error_{0};
    std::atomic<std::int64_t> duration_us_{0};
};

// Reduces a stream of samples to columns. Frame n (one sample per channel)
// belongs to column n × columns ÷ expected_frames; frames past the expected
// count go into the last column. A column is written to `out` when the first
// frame of a later column arrives, or at finish().
//
// Single-threaded; `out` must hold `columns` entries and outlive the reducer.
class PeakReducer {
  public:
    PeakReducer(WaveformColumn* out, int columns, std::int64_t expected_frames);

    // `planes` points to `channels` planes of `frames` samples each (planar),
    // or to one plane of frames × channels interleaved samples. T is one of
    // uint8_t (offset 128), int16_t, int32_t, int64_t, float, double.
    template <typename T>
    void add(const void* const* planes, bool planar, int channels, int frames);

    // Closes the current column and marks every later column as silent.
    void finish();

    // Columns whose values are final.
    int columns_done() const { return done_; }

  private:
    void close_column();
    template <typename T>
    void scan(const void* const* planes, bool planar, int channels, int first, int count);

    WaveformColumn* out_;
    int columns_;
    std::int64_t expected_;
    std::int64_t frame_ = 0;          // frames added so far
    int current_ = 0;                 // column being accumulated
    std::int64_t next_boundary_ = 0;  // first frame of column current_ + 1
    int done_ = 0;
    float min_ = 0.0f, max_ = 0.0f;
    double sum_sq_ = 0.0;
    std::int64_t samples_ = 0;  // samples (frames × channels) in the current column
    bool any_ = false;
};

}  // namespace tonvale

#pragma once
// Puts the waveform of the cut mode's file into the position slider's
// channel: starts a build when a file is loaded, repaints the channel from
// the left as columns arrive, and keeps finished waveforms for instant
// reloading. Lives on the window's thread; every member is called there.

#include <functional>
#include <list>
#include <memory>
#include <span>
#include <vector>

#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QTimer>

#include "controls/bitmap_slider.h"
#include "controls/waveform_renderer.h"
#include "engine/waveform/waveform_builder.h"

namespace tonvale {

// The builder's columns as the plain data the renderer draws.
std::vector<PeakColumn> peak_columns(std::span<const WaveformColumn> columns);

class WaveformPresenter : public QObject {
    Q_OBJECT
  public:
    // Where the pictures go. `show` receives the normal and selected looks
    // (the slider's set_channel_images); `restore_artwork` puts the channel
    // artwork back when a file has no waveform to show; `geometry`, when
    // set, is asked at each load (else the constructor's geometry stays).
    struct Target {
        std::function<void(const QImage& channel, const QImage& active)> show;
        std::function<void()> restore_artwork;
        std::function<WaveformGeometry()> geometry;
        // Optional: the pictures of a zoomed view [start_ms, end_ms) (the
        // slider's set_view_images), and the file's length once known.
        std::function<void(const QImage& channel, const QImage& active, qint64 start_ms,
                           qint64 end_ms)>
            show_view;
        std::function<void(qint64 duration_ms)> duration_known;
        std::function<void()> show_whole;  // a new file starts unzoomed
        // Optional: the channel is to take this size (pixels) from now on;
        // `geometry` and `restore_artwork` then answer for that size.
        std::function<void(QSize size)> channel_size;
    };

    WaveformPresenter(const WaveformGeometry& geometry, Target target, QObject* parent = nullptr);
    ~WaveformPresenter() override;

    // A presenter that feeds `slider`'s channel, owned by the slider. The
    // waveform spans the thumb's travel; the artwork is the slider's channel
    // bitmaps 306 and 307.
    static WaveformPresenter* for_slider(BitmapSlider* slider);

    // A view that stays this long (ms) gets its own finer peaks.
    static constexpr int kViewSettle_ms = 40;
    // How often a running build is looked at, milliseconds.
    static constexpr int kPollInterval_ms = 30;
    // Finished waveforms kept for reloading (a few kilobytes each).
    static constexpr int kCacheEntries = 32;
    // A channel size that stays this long (ms) gets a waveform of its width.
    static constexpr int kSharpenSettle_ms = 300;

    // True while the channel shows a waveform (whole or partial) rather than the artwork.
    bool showing_waveform() const { return showing_waveform_; }
    // The build that feeds the channel now, if any (finished or not).
    std::shared_ptr<const WaveformPeaks> current() const { return current_; }

  public slots:
    // A file became the cut mode's file: show its waveform (at once when
    // cached, else as it is decoded). Cancels the build of the previous file.
    void load(const QString& path);
    // A conversion starts or the window closes: stop decoding at once. What
    // is already drawn stays.
    void cancel();
    // The slider shows [start_ms, end_ms) of the file: once the view settles,
    // the peaks of just that stretch are decoded in the background (the one
    // before is dropped at once) and handed to show_view. The whole file
    // (or no file) drops any such build.
    void view_changed(qint64 start_ms, qint64 end_ms);

    // The window gives the channel another size (pixels): the waveform, or
    // the artwork, is drawn again at once at that size from the peaks at
    // hand (a build of another width fills the same span), and a zoomed view
    // gets its peaks again for the new width. Once the size has stayed
    // kSharpenSettle_ms, a waveform built with fewer columns than the new
    // width is built again at that width in the background and then shown.
    void set_channel_size(QSize size);

  public:
    // The peaks of the zoomed view being built or shown, if any.
    std::shared_ptr<const WaveformPeaks> view_peaks() const { return view_peaks_; }

  signals:
    // The pictures of a zoomed view were handed to show_view.
    void view_ready(qint64 start_ms, qint64 end_ms);

    // The build for the loaded file ended: `ok` when the whole waveform is on
    // the channel, false when it failed (artwork shown) or was cancelled.
    void build_finished(bool ok);

  private:
    struct CacheKey {
        QString path;
        qint64 size = -1;
        QDateTime modified;
        bool operator==(const CacheKey&) const = default;
    };
    struct CacheEntry {
        CacheKey key;
        std::shared_ptr<const WaveformPeaks> peaks;
    };

    void poll();
    void start_view_build();
    void poll_view();
    void draw(const WaveformPeaks& peaks);
    // A finished waveform narrower than the channel: built again at its width.
    void sharpen_later();
    void start_sharper();
    void poll_sharper();
    void drop_sharper();
    void show_artwork();
    std::shared_ptr<const WaveformPeaks> cached(const CacheKey& key);
    void remember(const CacheKey& key, std::shared_ptr<const WaveformPeaks> peaks);

    WaveformGeometry geometry_;
    Target target_;
    WaveformBuilder builder_;
    QTimer poll_timer_;
    std::shared_ptr<const WaveformPeaks> current_;
    CacheKey current_key_;
    int drawn_columns_ = -1;               // columns of current_ drawn into images_; −1 = none
    WaveformImages images_;                // the pictures of current_, grown column by column
    std::vector<PeakColumn> drawn_peaks_;  // the columns of current_ handed to the renderer
    bool showing_waveform_ = false;
    std::list<CacheEntry> cache_;  // most recently used first
    QString path_;                 // the loaded file
    WaveformRangeBuilder view_builder_;
    QTimer view_settle_, view_poll_;
    qint64 view_start_ms_ = 0, view_end_ms_ = 0;  // equal: whole file
    std::shared_ptr<const WaveformPeaks> view_peaks_;
    bool view_drawn_ = false;  // view_peaks_ went to show_view (or failed)
    // The same file's waveform built again for a wider channel.
    WaveformBuilder sharper_builder_;
    std::shared_ptr<const WaveformPeaks> sharper_;
    QTimer sharpen_settle_, sharpen_poll_;
};

}  // namespace tonvale

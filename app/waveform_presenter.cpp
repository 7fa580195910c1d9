/*
 * Decodes peaks in background builders and paints them into channel pictures, with timers on the
 * window's thread looking at the builders' progress. The whole file goes through load, poll and
 * draw. A zoomed stretch goes through view_changed, start_view_build and poll_view, and a rebuild
 * for a wider channel through sharpen_later, start_sharper and poll_sharper; both wait for a
 * settle timer first. The paths share path_ and geometry_, while the whole-file and wider builds
 * also share current_ and the cache. Pictures leave through the callbacks in target_, each tested
 * before use because it may be unset.
 */
#include "app/waveform_presenter.h"

#include <algorithm>

#include <QFile>
#include <QFileInfo>

#include "platform/resources.h"

namespace tonvale {

std::vector<PeakColumn> peak_columns(std::span<const WaveformColumn> columns) {
    std::vector<PeakColumn> out;
    out.reserve(columns.size());
    for (const WaveformColumn& c : columns) out.push_back({c.min, c.max, c.rms});
    return out;
}

// The settle timers fire once and are restarted by each change, so a burst of changes leads to one
// build. The poll timers repeat until stopped. None of them runs yet.
WaveformPresenter::WaveformPresenter(const WaveformGeometry& geometry, Target target,
                                     QObject* parent)
    : QObject(parent), geometry_(geometry), target_(std::move(target)) {
    poll_timer_.setInterval(kPollInterval_ms);
    connect(&poll_timer_, &QTimer::timeout, this, &WaveformPresenter::poll);
    view_settle_.setSingleShot(true);
    view_settle_.setInterval(kViewSettle_ms);
    connect(&view_settle_, &QTimer::timeout, this, &WaveformPresenter::start_view_build);
    view_poll_.setInterval(kPollInterval_ms);
    connect(&view_poll_, &QTimer::timeout, this, &WaveformPresenter::poll_view);
    sharpen_settle_.setSingleShot(true);
    sharpen_settle_.setInterval(kSharpenSettle_ms);
    connect(&sharpen_settle_, &QTimer::timeout, this, &WaveformPresenter::start_sharper);
    sharpen_poll_.setInterval(kPollInterval_ms);
    connect(&sharpen_poll_, &QTimer::timeout, this, &WaveformPresenter::poll_sharper);
}

// Calls none of the target's callbacks: when the owning slider deletes its children, its own
// derived part is already destroyed.
WaveformPresenter::~WaveformPresenter() {
    builder_.cancel();
    sharper_builder_.cancel();
}

WaveformPresenter* WaveformPresenter::for_slider(BitmapSlider* slider) {
    Target target;
    // The size the window gives the channel; empty: the artwork's own.
    auto wanted = std::make_shared<QSize>();
    // The three callbacks that deal with size share `wanted`, so a size stored here is what later
    // geometry and artwork calls answer for.
    target.channel_size = [wanted](QSize size) { *wanted = size; };
    target.show = [slider](const QImage& channel, const QImage& active) {
        slider->set_channel_images(channel, active);
    };
    target.restore_artwork = [slider, wanted] {
        slider->load_channel_bitmaps(platform::Artwork::SliderChannel,
                                     platform::Artwork::SliderChannelSelected, false, QColor(), 0,
                                     0);
        // Without a wanted size, or with one equal to the slider's, the bitmaps just loaded are
        // left unscaled.
        if (wanted->isEmpty() || *wanted == slider->size()) return;
        // The artwork stretched to the size the window gives the channel.
        const auto stretched = [&](platform::Artwork id) {
            return platform::bitmap_image(id).scaled(*wanted, Qt::IgnoreAspectRatio,
                                                     Qt::SmoothTransformation);
        };
        slider->set_channel_images(stretched(platform::Artwork::SliderChannel),
                                   stretched(platform::Artwork::SliderChannelSelected));
    };
    target.geometry = [slider, wanted] {
        const QSize size =
            wanted->isEmpty() ? QSize(slider->channel_width(), slider->channel_height()) : *wanted;
        WaveformGeometry g = WaveformGeometry::for_slider(size.width(), size.height(), 0, 0, 0);
        g.first_x = slider->thumb_centre_x(slider->range_min());
        // The thumb's travel in a channel of the wanted width (the slider
        // takes that width once it is given the pictures).
        g.columns = std::max(1, slider->thumb_centre_x(slider->range_max()) - g.first_x +
                                    size.width() - slider->channel_width());
        g.ratio = std::max(1.0, slider->devicePixelRatioF());
        g.dark = slider->palette().color(QPalette::Window).lightness() < 128;  // the skin's scheme
        return g;
    };
    target.show_view = [slider](const QImage& channel, const QImage& active, qint64 start_ms,
                                qint64 end_ms) {
        slider->set_view_images(channel, active, start_ms, end_ms);
    };
    target.show_whole = [slider] { slider->show_whole(); };
    target.duration_known = [slider](qint64 ms) {
        // draw reports the length with every picture it makes, so an unchanged length is not set
        // again.
        if (slider->duration_ms() != ms) slider->set_duration_ms(ms);
    };
    // Asked before target is moved into the presenter, after which the local copy can no longer be
    // called.
    const WaveformGeometry now = target.geometry();
    slider->set_ruler_strip(now.ruler_height);
    auto* presenter = new WaveformPresenter(now, std::move(target), slider);
    connect(slider, &BitmapSlider::view_changed, presenter, &WaveformPresenter::view_changed);
    return presenter;
}

void WaveformPresenter::load(const QString& path) {
    // Comes before any member changes, because cancel may still draw the previous file's last
    // columns and report its end.
    cancel();
    drop_sharper();
    path_ = path;
    view_changed(0, 0);
    if (target_.show_whole) target_.show_whole();
    current_.reset();
    drawn_columns_ = -1;
    images_ = {};
    if (target_.geometry) geometry_ = target_.geometry();

    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    // Size and modification time belong to the key, so a file changed on disk misses the cache.
    // The canonical path lets links to one file share an entry; it is empty for a file that does
    // not exist, hence the absolute path.
    current_key_ = CacheKey{canonical.isEmpty() ? info.absoluteFilePath() : canonical, info.size(),
                            info.lastModified()};
    if (auto hit = cached(current_key_)) {
        current_ = hit;
        draw(*hit);
        emit build_finished(true);
        return;
    }
    // The previous file's waveform must not stand for this one while it decodes.
    show_artwork();
    current_ = builder_.start(QFile::encodeName(path).toStdString(), device_columns(geometry_));
    poll_timer_.start();
}

void WaveformPresenter::set_channel_size(QSize size) {
    if (!target_.channel_size) return;
    // The size must be stored first, since the geometry asked for next is computed from it.
    target_.channel_size(size);
    if (target_.geometry) geometry_ = target_.geometry();
    if (showing_waveform_ && current_) {
        drawn_columns_ = -1;  // every column again, onto pictures of the new size
        draw(*current_);
    } else if (target_.restore_artwork) {
        target_.restore_artwork();
    }
    if (view_end_ms_ > view_start_ms_) {
        // The zoomed view's pictures were drawn for the old width.
        if (target_.show_view) target_.show_view(QImage(), QImage(), 0, 0);
        view_changed(view_start_ms_, view_end_ms_);
    }
    sharpen_later();
}

// Each call drops the earlier wait or rebuild, so resizing continuously keeps postponing the new
// one. A whole-file build still running is left alone; poll calls this again once it succeeds.
void WaveformPresenter::sharpen_later() {
    drop_sharper();
    if (!current_ || !current_->finished() || current_->status() != WaveformStatus::Done) return;
    // Peaks of 800 columns are rebuilt for a channel of 1000, while peaks of 1200 already suffice.
    if (current_->columns() >= device_columns(geometry_)) return;
    sharpen_settle_.start();
}

void WaveformPresenter::start_sharper() {
    if (path_.isEmpty()) return;
    sharper_ =
        sharper_builder_.start(QFile::encodeName(path_).toStdString(), device_columns(geometry_));
    sharpen_poll_.start();
}

void WaveformPresenter::poll_sharper() {
    if (!sharper_ || !sharper_->finished()) return;
    // Keeps the peaks alive, as drop_sharper clears sharper_.
    const auto peaks = sharper_;
    drop_sharper();  // joins the thread, which has ended
    // A failed rebuild changes nothing: the narrower waveform stays on the channel and in the
    // cache.
    if (peaks->status() != WaveformStatus::Done || !showing_waveform_) return;
    current_ = peaks;
    remember(current_key_, peaks);
    drawn_columns_ = -1;
    draw(*current_);
}

void WaveformPresenter::drop_sharper() {
    sharpen_settle_.stop();
    sharpen_poll_.stop();
    sharper_builder_.cancel();
    sharper_.reset();
}

// Each change discards the previous stretch and restarts the settle wait, so scrolling does not
// start a build at every step.
void WaveformPresenter::view_changed(qint64 start_ms, qint64 end_ms) {
    view_settle_.stop();
    view_poll_.stop();
    view_builder_.abandon();
    view_peaks_.reset();
    view_drawn_ = false;
    // While the length is unknown this is 0 and the whole-file test is skipped. At 180,000,000 µs
    // it is 180000, so a view of 0–180000 ms counts as the whole file and 0–90000 gets its own
    // build.
    const qint64 whole = current_ ? current_->duration_us() / 1000 : 0;
    if (end_ms <= start_ms || path_.isEmpty() || (start_ms <= 0 && whole > 0 && end_ms >= whole)) {
        view_start_ms_ = view_end_ms_ = 0;
        if (target_.show_view) target_.show_view(QImage(), QImage(), 0, 0);
        return;
    }
    view_start_ms_ = start_ms;
    view_end_ms_ = end_ms;
    view_settle_.start();
    view_poll_.start();  // also joins the threads of dropped builds
}

void WaveformPresenter::start_view_build() {
    if (view_end_ms_ <= view_start_ms_ || path_.isEmpty()) return;
    // The view is kept in milliseconds but the builder takes microseconds: 2500 becomes 2500000.
    view_peaks_ = view_builder_.start(QFile::encodeName(path_).toStdString(), view_start_ms_ * 1000,
                                      view_end_ms_ * 1000, device_columns(geometry_));
}

void WaveformPresenter::poll_view() {
    view_builder_.reap();
    if (!view_peaks_) {
        // No peaks yet can mean that the view is still settling or that dropped threads are still
        // ending; polling goes on for both.
        if (!view_settle_.isActive() && view_builder_.threads() == 0) view_poll_.stop();
        return;
    }
    if (view_drawn_) {
        if (view_builder_.threads() == 0) view_poll_.stop();
        return;
    }
    if (!view_peaks_->finished()) return;
    // Set before the status is checked, so a failed build is not examined again at every tick.
    view_drawn_ = true;
    const auto peaks = view_peaks_;
    if (peaks->status() != WaveformStatus::Done) return;
    // The ruler shows the file's own times of the stretch.
    WaveformImages images =
        render_waveform_background(view_start_ms_ * 1000, view_end_ms_ * 1000, geometry_);
    const std::vector<PeakColumn> columns = peak_columns(peaks->done_columns());
    draw_waveform_columns(images, columns, 0, peaks->columns(), geometry_);
    if (target_.show_view)
        target_.show_view(images.channel, images.active, view_start_ms_, view_end_ms_);
    emit view_ready(view_start_ms_, view_end_ms_);
}

void WaveformPresenter::cancel() {
    drop_sharper();
    view_settle_.stop();
    view_builder_.abandon();
    // Read before the timer stops, as it tells a running build from a finished or cached one.
    // Without a running build, cancel emits nothing.
    const bool was_running = poll_timer_.isActive();
    poll_timer_.stop();
    builder_.cancel();
    if (was_running && current_) {
        // Show what the worker finished before it stopped.
        if (current_->columns_done() > drawn_columns_ && current_->columns_done() > 0)
            draw(*current_);
        // Can still report true, if the worker completed between the last poll and this call.
        emit build_finished(current_->status() == WaveformStatus::Done);
    }
}

void WaveformPresenter::poll() {
    if (!current_) {
        poll_timer_.stop();
        return;
    }
    const auto peaks = current_;
    const bool finished = peaks->finished();  // read before the columns: they are final then
    // drawn_columns_ starts at -1, so the second test keeps an empty result from replacing the
    // artwork.
    if (peaks->columns_done() > drawn_columns_ && peaks->columns_done() > 0) draw(*peaks);
    if (!finished) return;

    poll_timer_.stop();
    builder_.cancel();  // joins the thread, which has ended
    const bool ok = peaks->status() == WaveformStatus::Done;
    if (ok) {
        remember(current_key_, peaks);
        sharpen_later();  // the channel may have grown while it was built
    } else if (drawn_columns_ <= 0)
        show_artwork();  // nothing could be decoded: the channel keeps its artwork
    emit build_finished(ok);
}

// Extends the pictures in place. With 120 columns drawn and 150 done, 30 are appended to
// drawn_peaks_ and drawing resumes at index 120. Setting drawn_columns_ to -1 beforehand forces
// new pictures and a full redraw, which a new file or another channel size needs.
void WaveformPresenter::draw(const WaveformPeaks& peaks) {
    const auto done = peaks.done_columns();
    // Only the columns that arrived since the last picture are drawn.
    if (drawn_columns_ < 0 || images_.channel.isNull()) {
        images_ = render_waveform_background(peaks.duration_us(), geometry_);
        drawn_columns_ = 0;
        drawn_peaks_.clear();
    }
    const std::vector<PeakColumn> arrived =
        peak_columns(done.subspan(std::min(drawn_peaks_.size(), done.size())));
    drawn_peaks_.insert(drawn_peaks_.end(), arrived.begin(), arrived.end());
    draw_waveform_columns(images_, drawn_peaks_, drawn_columns_, peaks.columns(), geometry_);
    drawn_columns_ = static_cast<int>(done.size());
    showing_waveform_ = true;
    if (target_.duration_known && peaks.duration_us() > 0)
        target_.duration_known(peaks.duration_us() / 1000);
    if (target_.show) target_.show(images_.channel, images_.active);
}

// Does nothing when the artwork is already showing, so repeated failures do not reload it.
void WaveformPresenter::show_artwork() {
    if (!showing_waveform_) return;
    showing_waveform_ = false;
    if (target_.restore_artwork) target_.restore_artwork();
}

std::shared_ptr<const WaveformPeaks> WaveformPresenter::cached(const CacheKey& key) {
    for (auto it = cache_.begin(); it != cache_.end(); ++it)
        if (it->key == key) {
            // Moves the entry to the front without copying it, which keeps the list ordered by
            // last use.
            cache_.splice(cache_.begin(), cache_, it);
            return cache_.front().peaks;
        }
    return nullptr;
}

void WaveformPresenter::remember(const CacheKey& key, std::shared_ptr<const WaveformPeaks> peaks) {
    // A key still at its default size of -1 describes no file and is not stored.
    if (key.size < 0) return;
    // Matches by path alone, so a file's older version, or its narrower waveform, is replaced
    // rather than kept beside the new one. Beyond kCacheEntries, the least recently used entries
    // are dropped from the back.
    cache_.remove_if([&](const CacheEntry& e) { return e.key.path == key.path; });
    cache_.push_front({key, std::move(peaks)});
    while (static_cast<int>(cache_.size()) > kCacheEntries) cache_.pop_back();
}

}  // namespace tonvale

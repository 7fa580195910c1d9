/*
 * Turns mouse, wheel and key input into a position, a selection and a zoomed view over one length
 * of time, and paints the result from pictures. Two scales run side by side: coarse integer
 * positions and exact times in ms. ms_of_position and position_of_ms convert between them, while
 * ms_at_x and x_at_ms tie times to pixels through the current view. A press chooses a Grab, and
 * moves and the release follow it through drag_to or edit_selection, which change the state and
 * emit the signals. Painting reads that same state, so the pixel mapping used for hit tests and
 * for drawing has to stay the same.
 */
#include "controls/bitmap_slider.h"

#include <algorithm>
#include <cmath>

#include <QAccessible>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QWheelEvent>

#include "controls/accessibility.h"
#include "controls/offscreen_surface.h"
#include "controls/waveform_renderer.h"
#include "platform/resources.h"

namespace tonvale {

BitmapSlider::BitmapSlider(QWidget* parent) : QWidget(parent) {
    install_control_accessibility();
    setFocusPolicy(Qt::StrongFocus);
    // width_ and height_ follow the widget until a channel picture is loaded; from then on they
    // hold the picture's size.
    width_ = width();
    height_ = height();
}

// Returns an ARGB copy in which pixels matching the key colour become 0, fully transparent. The
// key is `colour` when valid, else the pixel at (x, y).
QImage BitmapSlider::keyed(const QImage& image, bool transparent, const QColor& colour, int x,
                           int y) {
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    if (!transparent || out.isNull()) return out;
    QRgb key;
    if (colour.isValid()) {
        key = colour.rgb();
    } else {
        // A point outside the picture falls back to its top left pixel.
        key = out.valid(x, y) ? out.pixel(x, y) : out.pixel(0, 0);
    }
    // Alpha is left out of the comparison, so a pixel matches by its red, green and blue alone.
    key &= 0x00ffffffu;
    for (int row = 0; row < out.height(); ++row) {
        // The non-const scanLine detaches the image data, so the caller's picture stays unchanged
        // even when the conversion above shared it.
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(row));
        for (int col = 0; col < out.width(); ++col)
            if ((line[col] & 0x00ffffffu) == key) line[col] = 0;
    }
    return out;
}

bool BitmapSlider::load_channel_bitmaps(platform::Artwork channel_id,
                                        platform::Artwork second_channel_id, bool transparent,
                                        const QColor& transparent_colour, int x, int y) {
    // Both pictures go before anything is loaded, so an early return on a missing picture leaves
    // the control with neither.
    channel_ = second_channel_ = QImage();
    if (channel_id == platform::Artwork::None) {
        update();
        return true;
    }
    const QImage channel = platform::bitmap_image(channel_id);
    if (channel.isNull()) return false;
    QImage second;
    if (second_channel_id != platform::Artwork::None) {
        second = platform::bitmap_image(second_channel_id);
        if (second.isNull()) return false;
    }
    channel_transparent_ = transparent;
    channel_ = keyed(channel, transparent, transparent_colour, x, y);
    if (!second.isNull()) second_channel_ = keyed(second, transparent, transparent_colour, x, y);
    width_ = channel_.width();
    height_ = channel_.height();
    // resizeEvent copies the widget's size into width_ and height_ while channel_ is null, so the
    // picture has to be stored before this call.
    resize(width_, height_);
    update();
    return true;
}

bool BitmapSlider::set_channel_images(const QImage& channel, const QImage& active) {
    channel_ = second_channel_ = QImage();
    channel_transparent_ = false;
    if (!channel.isNull()) {
        channel_ = channel.convertToFormat(QImage::Format_ARGB32);
        if (!active.isNull()) second_channel_ = active.convertToFormat(QImage::Format_ARGB32);
        // A picture with a devicePixelRatio covers its size in pixels ÷ ratio.
        const QSizeF size = channel_.deviceIndependentSize();
        // A picture 1200 pixels wide with a ratio of 2 gives a width_ of 600; draw_part multiplies
        // by the ratio again when it reads from the picture.
        width_ = static_cast<int>(std::lround(size.width()));
        height_ = static_cast<int>(std::lround(size.height()));
        resize(width_, height_);
    }
    update();
    return true;
}

bool BitmapSlider::load_thumb_bitmaps(platform::Artwork thumb_id, platform::Artwork second_thumb_id,
                                      bool transparent, const QColor& transparent_colour, int x,
                                      int y) {
    thumb_ = second_thumb_ = QImage();
    // With a thumb width of 0, travel() covers the full width between the margins.
    thumb_width_ = thumb_height_ = 0;
    if (thumb_id == platform::Artwork::None) {
        update();
        return true;
    }
    const QImage thumb = platform::bitmap_image(thumb_id);
    if (thumb.isNull()) return false;
    QImage second;
    if (second_thumb_id != platform::Artwork::None) {
        second = platform::bitmap_image(second_thumb_id);
        if (second.isNull()) return false;
    }
    thumb_transparent_ = transparent;
    thumb_ = keyed(thumb, transparent, transparent_colour, x, y);
    if (!second.isNull()) second_thumb_ = keyed(second, transparent, transparent_colour, x, y);
    thumb_width_ = thumb_.width();
    thumb_height_ = thumb_.height();
    if (channel_.isNull()) {
        width_ = width();
        height_ = height();
    }
    update();
    return true;
}

void BitmapSlider::set_limits(int min, int max, bool redraw) {
    range_min_ = min;
    range_max_ = max;
    // The marks keep their positions. Their times are derived again because the same position
    // stands for another time once the range changes.
    sel_start_ms_ = ms_of_position(mark_start_);
    sel_end_ms_ = ms_of_position(mark_end_);
    if (redraw) update();
}

void BitmapSlider::set_position(int p) {
    const int before = position_;
    // qBound needs its lower bound not above its upper one. The qMax ensures that for a reversed
    // range: with limits 10 and 5, any p becomes 10.
    position_ = qBound(range_min_, p, qMax(range_min_, range_max_));
    update();
    // Assistive tools are told of real changes only, and get the value in seconds, not ms.
    if (position_ != before && QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, ms_of_position(position_) / 1000.0);
        QAccessible::updateAccessibility(&event);
    }
}

void BitmapSlider::move_to_ms(qint64 ms) {
    set_position(position_of_ms(ms));
    announce_drag();
    announce_release();
    // The position signals above carry the time of the rounded position. While zoomed the exact
    // time follows as a final seek, limited to the span.
    if (zoomed()) emit seek_requested(std::clamp<qint64>(ms, 0, span_ms()), true);
}

void BitmapSlider::set_selection_start(int p) {
    mark_start_ = qBound(range_min_, p, qMax(range_min_, range_max_));
    // Keeps a finer time that already rounds to this position. With range 0 to 100 over 60000 ms,
    // a start of 30100 ms rounds to 50, so setting 50 leaves 30100, while setting 51 gives 30600.
    if (position_of_ms(sel_start_ms_) != mark_start_) sel_start_ms_ = ms_of_position(mark_start_);
    update();
}

void BitmapSlider::set_selection_end(int p) {
    mark_end_ = qBound(range_min_, p, qMax(range_min_, range_max_));
    if (position_of_ms(sel_end_ms_) != mark_end_) sel_end_ms_ = ms_of_position(mark_end_);
    update();
}

// Without a duration the size of the range serves as the length, so one position equals one unit;
// a reversed range gives 0.
qint64 BitmapSlider::span_ms() const {
    return duration_ms_ > 0 ? duration_ms_ : qMax(0, range_max_ - range_min_);
}

void BitmapSlider::set_duration_ms(qint64 ms) {
    duration_ms_ = qMax<qint64>(0, ms);
    sel_start_ms_ = ms_of_position(mark_start_);
    sel_end_ms_ = ms_of_position(mark_end_);
    // Zoom and view pictures belong to the old length, so both are dropped. Equal view bounds mean
    // that the whole length is shown.
    view_channel_ = view_active_ = QImage();
    view_start_ms_ = view_end_ms_ = 0;
    update();
}

void BitmapSlider::set_ruler_strip(int pixels) {
    ruler_strip_ = qMax(0, pixels);
    update();
}

// Maps a position linearly onto the span and rounds: position 50 in a range of 0 to 200 over 60000
// ms is 15000 ms. An empty range gives 0.
qint64 BitmapSlider::ms_of_position(int position) const {
    const int span = range_max_ - range_min_;
    if (span <= 0) return 0;
    // The cast comes before the multiplication, so the product is formed in floating point and
    // can't overflow an integer.
    return std::llround(static_cast<double>(position - range_min_) * span_ms() / span);
}

// The inverse of ms_of_position, rounded to the nearest position. It doesn't clamp: a time outside
// the span gives a position outside the range, which set_position then limits.
int BitmapSlider::position_of_ms(qint64 ms) const {
    const qint64 total = span_ms();
    if (total <= 0) return range_min_;
    return range_min_ + static_cast<int>(std::llround(static_cast<double>(ms) *
                                                      (range_max_ - range_min_) / total));
}

// Maps client x onto the current view. With wave_left() 5, a travel of 200 and a view of 10000 to
// 20000 ms, x 55 is 50 pixels in and gives 12500 ms.
qint64 BitmapSlider::ms_at_x(int x) const {
    const int t = travel();
    if (t <= 0) return view_start_ms();
    const int dx = qBound(0, x - wave_left(), t);
    return view_start_ms() +
           std::llround(static_cast<double>(dx) / t * (view_end_ms() - view_start_ms()));
}

// Times outside the view give an x outside the wave area, so callers do their own visibility test
// or clipping.
int BitmapSlider::x_at_ms(qint64 ms) const {
    const qint64 length = view_end_ms() - view_start_ms();
    if (length <= 0) return wave_left();
    const double dx = static_cast<double>(ms - view_start_ms()) / length * travel();
    // At a deep zoom a distant time can lie very many pixels away; the clamp keeps the value
    // within what an int can hold.
    return wave_left() + static_cast<int>(std::clamp(dx, -1e6, 1e6));
}

// Shared by set_selection_ms and the mouse code. It emits no signal; edit_selection does that for
// changes by the user.
void BitmapSlider::set_selection_quiet(qint64 start_ms, qint64 end_ms) {
    const qint64 total = span_ms();
    start_ms = std::clamp<qint64>(start_ms, 0, total);
    // The lower bound is the start already clamped, so end can't fall before start: 5000 and 3000
    // become 5000 and 5000.
    end_ms = std::clamp<qint64>(end_ms, start_ms, total);
    sel_start_ms_ = start_ms;
    sel_end_ms_ = end_ms;
    mark_start_ = position_of_ms(start_ms);
    mark_end_ = position_of_ms(end_ms);
    mark_mode_ = 2;
    update();
}

void BitmapSlider::set_selection_ms(qint64 start_ms, qint64 end_ms) {
    set_selection_quiet(start_ms, end_ms);
}

void BitmapSlider::set_marked_bands(std::vector<std::pair<qint64, qint64>> stretches_ms) {
    if (stretches_ms == marked_bands_) return;
    marked_bands_ = std::move(stretches_ms);
    update();
}

void BitmapSlider::set_boundary_marks(std::vector<qint64> times_ms) {
    boundary_marks_ = std::move(times_ms);
    update();
}

// Stores a view at least kMinMsPerPixel wide per pixel and inside the span. A stretch as long as
// the span or longer is stored as 0, 0, which zoomed() reads as not zoomed.
void BitmapSlider::set_view(qint64 start_ms, qint64 end_ms) {
    const qint64 total = span_ms();
    const qint64 min_length =
        std::max<qint64>(1, std::llround(kMinMsPerPixel * std::max(1, travel())));
    qint64 length = std::max(end_ms - start_ms, min_length);
    qint64 new_start = 0, new_end = 0;  // whole file
    if (length < total) {
        // Keeps the length and moves the stretch instead of cutting it: 55000 to 65000 in a span
        // of 60000 becomes 50000 to 60000.
        new_start = std::clamp<qint64>(start_ms, 0, total - length);
        new_end = new_start + length;
    }
    // An unchanged view stops here, so scrolling against an end of the file emits no view_changed.
    if (new_start == view_start_ms_ && new_end == view_end_ms_) return;
    view_start_ms_ = new_start;
    view_end_ms_ = new_end;
    update();
    // The accessors are used, not the fields, so that the whole view goes out as 0 to span_ms()
    // and not as 0 to 0.
    emit view_changed(view_start_ms(), view_end_ms());
}

// A length equal to the span isn't below it, so set_view stores 0, 0 and the zoom ends.
void BitmapSlider::show_whole() { set_view(0, span_ms()); }

// Finds the time under the anchor and places the new stretch so that this time keeps its share of
// the width. View 0 to 60000, anchor in the middle, factor 0.8: the length becomes 48000 and the
// start 30000 - 24000 = 6000.
void BitmapSlider::zoom_at(int anchor_x, double factor) {
    const int t = travel();
    if (t <= 0 || factor <= 0) return;
    const qint64 total = span_ms();
    const double min_length = std::max(1.0, kMinMsPerPixel * t);
    const double old_length = static_cast<double>(view_end_ms() - view_start_ms());
    const double length = std::clamp(old_length * factor, min_length, static_cast<double>(total));
    const double share = static_cast<double>(qBound(0, anchor_x - wave_left(), t)) / t;
    const double anchor = view_start_ms() + share * old_length;
    const auto start = static_cast<qint64>(std::llround(anchor - share * length));
    // Near the ends of the file set_view pushes the stretch back inside, and there the anchored
    // time does move.
    set_view(start, start + static_cast<qint64>(std::llround(length)));
}

void BitmapSlider::scroll_by(int pixels) {
    const int t = travel();
    if (!zoomed() || t <= 0) return;
    const qint64 length = view_end_ms_ - view_start_ms_;
    // Pixels become time at the current scale: 50 pixels with a travel of 500 and a view of 10000
    // ms shift it by 1000 ms.
    const qint64 shift = std::llround(static_cast<double>(pixels) * length / t);
    set_view(view_start_ms_ + shift, view_start_ms_ + shift + length);
}

// The stretch is stored with the pictures because the view may differ from it. paint_zoomed uses
// them only while their stretch contains the view.
void BitmapSlider::set_view_images(const QImage& channel, const QImage& active, qint64 start_ms,
                                   qint64 end_ms) {
    view_channel_ = channel.isNull() ? QImage() : channel.convertToFormat(QImage::Format_ARGB32);
    view_active_ = active.isNull() ? QImage() : active.convertToFormat(QImage::Format_ARGB32);
    view_img_start_ms_ = start_ms;
    view_img_end_ms_ = end_ms;
    update();
}

void BitmapSlider::set_selection_mode(int mode) {
    mark_mode_ = (mode < 0 || mode > 2) ? 0 : mode;
    update();
}

void BitmapSlider::set_margins(int left, int top, int right, int bottom) {
    margin_left_ = left;
    margin_top_ = top;
    margin_right_ = right;
    margin_bottom_ = bottom;
}

void BitmapSlider::show_focus_frame(bool on, bool redraw) {
    show_focus_ = on;
    if (redraw) update();
}

// The distance the thumb's centre can cover: width 220, margins of 5 and a thumb of 10 leave 200.
// It can be zero or negative in a narrow control, so code dividing by it checks first.
int BitmapSlider::travel() const { return width_ - margin_left_ - margin_right_ - thumb_width_; }

// Places a position as if the whole length were shown, whatever the zoom; zoomed code goes through
// x_at_ms instead.
int BitmapSlider::thumb_centre_x(int position) const {
    const int base = margin_left_ + thumb_width_ / 2;
    const int span = range_max_ - range_min_;
    if (span <= 0) return base;
    return base + static_cast<int>(static_cast<double>(position - range_min_) / span * travel());
}

// Ignores the zoom like thumb_centre_x, and doesn't clamp: an x outside the travel gives a
// position outside the range.
int BitmapSlider::position_from_x(int centre_x) const {
    const int t = travel();
    if (t <= 0) return range_min_;
    return range_min_ +
           static_cast<int>(static_cast<double>(centre_x - margin_left_ - thumb_width_ / 2) / t *
                            (range_max_ - range_min_));
}

// Moves the thumb to the pointer and sends the signals of a running drag. While zoomed the time
// under the pointer is used directly, without drag_offset_.
void BitmapSlider::drag_to(int pointer_x) {
    if (zoomed()) {
        // Positions are coarser than a zoomed pixel: the time goes out exactly
        // through seek_requested, the position as near as it can follow.
        const qint64 ms = ms_at_x(pointer_x);
        const int before = position_;
        set_position(position_of_ms(ms));
        emit seek_requested(ms, false);
        if (position_ != before) announce_drag();
        return;
    }
    const int lo = margin_left_ + thumb_width_ / 2;
    const int hi = width_ - margin_right_ - thumb_width_ / 2;
    const int x = qBound(lo, pointer_x - drag_offset_, qMax(lo, hi));
    // Pressing the thumb without moving must not shift it. With range 0 to 100, travel 250 and a
    // lowest centre of 10, position 3 sits at x 17, but position_from_x(17) truncates 2.8 to 2.
    if (x != thumb_centre_x(position_)) {
        // The x -> position -> x round trip truncates, so an unchanged position
        // can follow a changed x; only a changed position is announced.
        const int before = position_;
        set_position(position_from_x(x));
        if (position_ != before) {
            announce_drag();
            emit seek_requested(ms_of_position(position_), false);
        }
    }
}

void BitmapSlider::edit_selection(int pointer_x, bool final) {
    const qint64 ms = ms_at_x(pointer_x);
    switch (grab_) {
        case Grab::Select:
            // The anchor stays at the press, so the pointer may cross it and the stretch opens to
            // the other side.
            set_selection_quiet(std::min(select_anchor_ms_, ms), std::max(select_anchor_ms_, ms));
            break;
        case Grab::StartMark:  // stops at the end mark
            set_selection_quiet(std::min(ms, selection_end_ms()), selection_end_ms());
            break;
        case Grab::EndMark:  // stops at the start mark
            set_selection_quiet(sel_start_ms_, std::max(ms, sel_start_ms_));
            break;
        default:
            // Reached while a press has not yet moved far enough to become a selection; nothing
            // changes and no signal goes out.
            return;
    }
    emit selection_edited(sel_start_ms_, sel_end_ms_, final);
}

void BitmapSlider::mousePressEvent(QMouseEvent* event) {
    if (!isEnabled() || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    // These four values are what cancel_drag puts back, so they are taken before anything below
    // changes the marks or the position.
    press_position_ = position_;
    press_sel_start_ms_ = sel_start_ms_;
    press_sel_end_ms_ = sel_end_ms_;
    press_mark_mode_ = mark_mode_;
    const QPoint at = event->position().toPoint();
    const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
    const bool on_ruler = ruler_strip_ > 0 && at.y() >= height_ - ruler_strip_;
    if ((shift || on_ruler) && travel() > 0) {
        // The nearer mark within reach is grabbed; else a new stretch starts.
        const int start_x = x_at_ms(sel_start_ms_), end_x = x_at_ms(selection_end_ms());
        // A mark that the mode doesn't use gets a distance just out of reach: mode 0 has no marks
        // to grab, mode 1 only the start.
        const int to_start = mark_mode_ >= 1 ? std::abs(at.x() - start_x) : kGrabDistance + 1;
        const int to_end = mark_mode_ == 2 ? std::abs(at.x() - end_x) : kGrabDistance + 1;
        if (std::min(to_start, to_end) <= kGrabDistance) {
            // Marks on one pixel: the side of the press decides.
            const bool end = to_end < to_start || (to_end == to_start && at.x() >= end_x);
            // In mode 1 the selection runs open to the end. Dragging a mark needs both, so the end
            // becomes a real mark at the full length and the mode becomes 2.
            if (mark_mode_ != 2) set_selection_quiet(sel_start_ms_, span_ms());
            grab_ = end ? Grab::EndMark : Grab::StartMark;
        } else {
            // Whether this is a click or a selection is decided later, by mouseMoveEvent or by the
            // release.
            grab_ = Grab::MaybeSelect;
            select_anchor_ms_ = ms_at_x(at.x());
        }
        press_x_ = at.x();
        dragging_ = true;
        update();
        return;
    }
    grab_ = Grab::Seek;
    dragging_ = true;  // Qt grabs the mouse for the pressed widget until release
    const int px = at.x();
    const int centre = thumb_centre_x(position_);
    // A press on the thumb keeps its distance from the centre; a press elsewhere brings the centre
    // to the pointer. With centre 60 and width 20, a press at 66 gives offset 6 and at 90 gives 0.
    drag_offset_ = std::abs(px - centre) > thumb_width_ / 2 ? 0 : px - centre;
    drag_to(px);
    update();
}

void BitmapSlider::mouseMoveEvent(QMouseEvent* event) {
    // Escape and disabling clear dragging_, so further moves with the button still held are
    // ignored.
    if (!dragging_ || !isEnabled()) return;
    const int x = event->position().toPoint().x();
    // Two pixels of movement turn the press into a selection, and it stays one even if the pointer
    // comes back.
    if (grab_ == Grab::MaybeSelect && std::abs(x - press_x_) >= 2) grab_ = Grab::Select;
    if (grab_ == Grab::Seek)
        drag_to(x);
    else
        edit_selection(x, false);
}

void BitmapSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (!isEnabled() || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    if (!dragging_) return;
    dragging_ = false;
    const Grab grab = grab_;
    // Cleared early so that pointer_busy() is already false when the released position and the
    // final seek go out below.
    grab_ = Grab::None;
    const int x = event->position().toPoint().x();
    if (grab == Grab::MaybeSelect) {
        // A press on the ruler strip that did not move: a plain click.
        grab_ = Grab::Seek;
        // A ruler press doesn't set the offset, so one left from an earlier drag would otherwise
        // shift the click.
        drag_offset_ = 0;
        drag_to(x);
        grab_ = Grab::None;
    } else if (grab != Grab::Seek) {
        // edit_selection chooses its case by grab_, so the value is put back for the length of
        // that call.
        grab_ = grab;
        edit_selection(x, true);
        grab_ = Grab::None;
        update();
        return;
    }
    update();
    announce_release();
    // Zoomed, the exact time under the pointer goes out; otherwise the time of the position the
    // thumb has reached.
    emit seek_requested(zoomed() ? ms_at_x(x) : ms_of_position(position_), true);
}

void BitmapSlider::wheelEvent(QWheelEvent* event) {
    if (!isEnabled() || span_ms() <= 0) return QWidget::wheelEvent(event);
    const QPoint delta = event->angleDelta();
    const int x = event->position().toPoint().x();
    if (delta.x() != 0 || event->modifiers().testFlag(Qt::ShiftModifier)) {
        const int d = delta.x() != 0 ? delta.x() : delta.y();
        // Multiplying first matters, as 120 / 960 alone would be 0 in integers. With d 120 and
        // travel 800 this is -100 pixels, so a positive delta moves to earlier times.
        scroll_by(-d * travel() / (120 * 8));  // one notch: an eighth of the view
    } else if (delta.y() != 0) {
        // The power makes partial notches add up: two deltas of 60 zoom as much as one of 120, and
        // -120 gives 1.25, which undoes one notch in.
        zoom_at(x, std::pow(kZoomPerNotch, delta.y() / 120.0));
    }
    event->accept();
}

void BitmapSlider::keyPressEvent(QKeyEvent* event) {
    if (!isEnabled()) return QWidget::keyPressEvent(event);
    if (event->key() == Qt::Key_Escape && dragging_) {
        cancel_drag();
        return;
    }
    switch (event->key()) {
        case Qt::Key_PageUp:
            set_position(position_ - page_);
            break;
        case Qt::Key_PageDown:
            set_position(position_ + page_);
            break;
        case Qt::Key_End:
            set_position(range_max_);
            break;
        case Qt::Key_Home:
            set_position(range_min_);
            break;
        case Qt::Key_Right:
        case Qt::Key_Down:
            set_position(position_ + 1);
            break;
        case Qt::Key_Left:
        case Qt::Key_Up:
            set_position(position_ - 1);
            break;
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            // Zooms around the thumb as drawn. If it lies outside the view, zoom_at limits the
            // anchor to the nearer edge. The factor is that of two wheel notches, 0.64.
            zoom_at(zoomed() ? x_at_ms(ms_of_position(position_)) : thumb_centre_x(position_),
                    kZoomPerNotch * kZoomPerNotch);
            // The zoom keys return here because they don't move the thumb, so position_released
            // must not follow.
            return;
        case Qt::Key_Minus:
            zoom_at(zoomed() ? x_at_ms(ms_of_position(position_)) : thumb_centre_x(position_),
                    1.0 / (kZoomPerNotch * kZoomPerNotch));
            return;
        case Qt::Key_0:
            show_whole();
            return;
        default:
            return QWidget::keyPressEvent(event);
    }
    announce_release();
}

// Undoes the running drag according to what was grabbed. A press that had not become a selection
// changed nothing, so it ends without a signal.
void BitmapSlider::cancel_drag() {
    const Grab grab = grab_;
    dragging_ = false;
    grab_ = Grab::None;
    if (grab == Grab::Seek) {
        set_position(press_position_);
        announce_drag();
        announce_release();
        emit seek_requested(ms_of_position(position_), true);
    } else if (grab != Grab::MaybeSelect) {
        // The fields are restored directly because set_selection_quiet would force mark mode 2,
        // while the drag may have begun in mode 0 or 1.
        sel_start_ms_ = press_sel_start_ms_;
        sel_end_ms_ = press_sel_end_ms_;
        mark_start_ = position_of_ms(sel_start_ms_);
        mark_end_ = position_of_ms(sel_end_ms_);
        mark_mode_ = press_mark_mode_;
        emit selection_drag_cancelled();
    }
    update();
}

void BitmapSlider::focusInEvent(QFocusEvent* event) {
    has_focus_ = true;
    update();
    QWidget::focusInEvent(event);
}

void BitmapSlider::focusOutEvent(QFocusEvent* event) {
    has_focus_ = false;
    update();
    QWidget::focusOutEvent(event);
}

void BitmapSlider::resizeEvent(QResizeEvent* event) {
    // Once a channel picture is loaded its size is the basis for the layout, even if the widget
    // gets another size.
    if (channel_.isNull()) {
        width_ = width();
        height_ = height();
    }
    QWidget::resizeEvent(event);
}

void BitmapSlider::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        if (!isEnabled()) {
            // Disabling ends a drag where it stands: the position and marks keep their last values
            // and no signal is sent.
            dragging_ = false;
            grab_ = Grab::None;
        }
        update();
    }
    QWidget::changeEvent(event);
}

void BitmapSlider::paintEvent(QPaintEvent*) {
    QPainter screen(this);
    const QRect client = rect();
    const bool input = isEnabled();
    // Keyed pictures need a transparent ground for the pixels left out of them; opaque ones start
    // from the window colour.
    OffscreenSurface mem(screen, client,
                         channel_transparent_ || channel_.isNull()
                             ? QColor(Qt::transparent)
                             : palette().color(QPalette::Window));
    QPainter& p = mem.painter();
    if (!channel_.isNull() && zoomed())
        paint_zoomed(p, input);
    else if (!channel_.isNull())
        paint_whole(p, input);
    // A disabled control loses its bands and thumb but keeps the boundary marks. The thumb is
    // painted after both, so it covers them.
    if (input) paint_marked_bands(p);
    paint_boundary_marks(p);
    if (input) paint_thumb(p);
    if (show_focus_ && has_focus_ && input) {
        QStyleOptionFocusRect opt;
        opt.initFrom(this);
        opt.rect = client;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &opt, &p, this);
    }
}

void BitmapSlider::paint_whole(QPainter& p, bool input) {
    // Copies the x range [x0, x1) of `image` to the same place.
    auto part = [&](const QImage& image, int x0, int x1) {
        x0 = qMax(0, x0);
        x1 = qMin(width_, x1);
        if (x1 > x0) draw_part(p, QRectF(x0, 0, x1 - x0, height_), image, x0, x1 - x0, height_);
    };
    // Without a second picture, or while disabled, the selection has no look of its own.
    if (second_channel_.isNull() || !input) {
        part(channel_, 0, width_);
        return;
    }
    // A start mark at 0 maps to the left edge of the control, not to the thumb's centre there, so
    // the selected look includes the left margin.
    const int start_x = mark_start_ != 0 ? thumb_centre_x(mark_start_) : 0;
    switch (mark_mode_) {
        case 0:
            part(second_channel_, 0, width_);
            break;
        case 1:
            part(channel_, 0, start_x);
            part(second_channel_, start_x, width_);
            break;
        default:
            part(channel_, 0, start_x);
            // An end mark at the maximum likewise extends the selected look through the right
            // margin.
            if (mark_end_ == range_max_) {
                part(second_channel_, start_x, width_);
            } else {
                const int end_x = thumb_centre_x(mark_end_);
                part(channel_, end_x, width_);
                part(second_channel_, start_x, end_x);
            }
            break;
    }
}

void BitmapSlider::paint_marked_bands(QPainter& p) {
    // The stretches sent to the merge list: tinted bands over the wave area.
    if (marked_bands_.empty()) return;
    // qint64 and std::int64_t can be different types of the same size, so the pairs are converted
    // one by one into a new vector.
    std::vector<std::pair<std::int64_t, std::int64_t>> stretches(marked_bands_.begin(),
                                                                 marked_bands_.end());
    const std::vector<BandSpan> bands =
        band_spans(stretches, view_start_ms(), view_end_ms(), wave_left(), travel());
    draw_marked_bands(p, bands, 0, height_ - ruler_strip_);
}

void BitmapSlider::paint_boundary_marks(QPainter& p) {
    // Split boundaries: thin dark lines over the wave area.
    if (boundary_marks_.empty()) return;
    p.setPen(QColor(0x20, 0x30, 0x48));
    // The last row above the ruler strip: height 100 and strip 16 give 83.
    const int bottom = height_ - ruler_strip_ - 1;
    for (const qint64 t : boundary_marks_) {
        const int x = x_at_ms(t);
        // x_at_ms also returns places outside the view, and lines there would run over the
        // margins.
        if (x >= wave_left() && x <= wave_left() + travel()) p.drawLine(x, 0, x, bottom);
    }
}

void BitmapSlider::paint_thumb(QPainter& p) {
    if (thumb_.isNull()) return;
    // dragging_ is also set while a mark or a selection is dragged, so the second picture appears
    // then too.
    const QImage& thumb = dragging_ && !second_thumb_.isNull() ? second_thumb_ : thumb_;
    const int centre = zoomed() ? x_at_ms(ms_of_position(position_)) : thumb_centre_x(position_);
    // The thumb can lie outside a zoomed view, and then it isn't drawn.
    if (!zoomed() || (centre >= wave_left() && centre <= wave_left() + travel()))
        p.drawImage(QPoint(centre - thumb_width_ / 2, margin_top_), thumb);
}

void BitmapSlider::draw_part(QPainter& p, const QRectF& target, const QImage& image, double x,
                             double width, double height) {
    // The stretch [x, x + width) of the picture, in pixels of the control;
    // a picture with a devicePixelRatio holds that many device pixels each.
    const double r = image.devicePixelRatio();
    p.drawImage(target, image, QRectF(x * r, 0, width * r, height * r));
}

void BitmapSlider::draw_mapped(QPainter& p, const QImage& image, qint64 image_start,
                               qint64 image_end) {
    // The picture's own margins stay where they are; its stretch of time
    // [image_start, image_end) across the travel is mapped onto the view.
    const int left = wave_left(), t = travel();
    const int wave_h = height_ - ruler_strip_;
    draw_part(p, QRectF(0, 0, left, height_), image, 0, left, height_);
    draw_part(p, QRectF(left + t, 0, width_ - left - t, height_), image, left + t,
              width_ - left - t, height_);
    // At least 1, so an empty stretch can't cause a division by zero below.
    const double length = static_cast<double>(std::max<qint64>(1, image_end - image_start));
    // Finds the view's edges inside the picture. For a picture of 0 to 60000 ms, left 10 and
    // travel 600, a view of 15000 to 30000 gives 160 and 310, so 150 pixels are stretched over
    // 600.
    const double sx0 = left + (view_start_ms() - image_start) / length * t;
    const double sx1 = left + (view_end_ms() - image_start) / length * t;
    const bool exact = image_start == view_start_ms() && image_end == view_end_ms();
    // When picture and view match, the picture's own ruler is right and the full height is copied.
    // Otherwise its labels would be stretched, so the wave part alone is drawn and the ruler is
    // made anew.
    const int h = exact ? height_ : wave_h;
    draw_part(p, QRectF(left, 0, t, h), image, sx0, std::max(0.01, sx1 - sx0), h);
    if (!exact && ruler_strip_ > 0) {
        WaveformGeometry g;
        g.width = width_;
        g.height = height_;
        g.first_x = left;
        g.columns = t;
        g.ruler_height = ruler_strip_;
        // Compares addresses, not contents, to tell whether the selected look is being drawn.
        // Callers must therefore pass the members themselves; a copy would get the normal ruler.
        draw_waveform_ruler(p, view_start_ms() * 1000, view_end_ms() * 1000, g,
                            &image == &second_channel_ || &image == &view_active_);
    }
}

void BitmapSlider::paint_zoomed(QPainter& p, bool input) {
    // The view's own picture once it covers the view, else the whole file's.
    const bool own = !view_channel_.isNull() && view_img_start_ms_ <= view_start_ms() &&
                     view_img_end_ms_ >= view_end_ms() && view_img_end_ms_ > view_img_start_ms_;
    const QImage& normal = own ? view_channel_ : channel_;
    const QImage& active = own ? view_active_ : second_channel_;
    // The stretch has to come from the same source as the pictures, or the wave would be mapped to
    // the wrong times.
    const qint64 from = own ? view_img_start_ms_ : 0, to = own ? view_img_end_ms_ : span_ms();
    draw_mapped(p, normal, from, to);
    if (active.isNull() || !input || mark_mode_ == 0) {
        if (!active.isNull() && input && mark_mode_ == 0) draw_mapped(p, active, from, to);
        return;
    }
    // Marks outside the view have an x far off the control; both edges are limited to it before
    // the clip is set.
    const int x0 = std::max(0, x_at_ms(sel_start_ms_));
    const int x1 = std::min(width_, x_at_ms(selection_end_ms()));
    if (mark_mode_ == 2 && mark_end_ == range_max_) {
        p.setClipRect(QRect(x0, 0, width_ - x0, height_));
    } else if (x1 > x0) {
        p.setClipRect(QRect(x0, 0, x1 - x0, height_));
    } else {
        return;
    }
    // The selected picture is drawn over the normal one with the same mapping and cut by the clip,
    // so the two looks line up at the marks.
    draw_mapped(p, active, from, to);
    // The same painter goes on to draw the bands, boundaries and thumb, which the clip would cut
    // off.
    p.setClipping(false);
}

}  // namespace tonvale

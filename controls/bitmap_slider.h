#pragma once
// BitmapSlider: a horizontal slider drawn from pictures: a channel (the track)
// with an optional second channel (the look of the selected stretch) and a thumb
// with an optional second thumb (shown while dragging). A selection of two marks
// and a mark mode decide which stretch of the channel shows the second look:
//   mode 0: the whole channel;
//   mode 1: from the start mark to the right end (everything when the start is 0);
//   mode 2: from the start mark to the end mark (to the right end when the end
//           mark is the range's maximum).
// Signals of the position (in ms, ms_of_position of the new position):
//   position_dragged while the thumb is dragged, each time the position changes;
//   position_released when the mouse button is released, and after each
//   keyboard move.
// Disabling the widget (setEnabled(false)) disables input and hides the thumb.
// Escape during a drag puts back the position the drag started from
// (announced as the drag's own moves are), or the marks, announced by
// selection_drag_cancelled; the rest of the drag is ignored.
//
// Time, selection and zoom. The range spans a length of time (set_duration_ms;
// without one, one position counts as one unit of time). On top of the
// position signals above:
//   - a plain press or drag in the wave area seeks exactly as before;
//   - a drag with Shift held, or a drag on the ruler strip at the bottom
//     (set_ruler_strip), selects the stretch between the press and the
//     pointer; a press within kGrabDistance pixels of the start or end mark
//     (on the ruler strip, or with Shift) grabs that mark, which then stops
//     at the other mark (never end < start). A press on the ruler strip that
//     does not move seeks like a plain click. Each selection change emits
//     selection_edited (times in ms; final = true at the release) and moves
//     the marks at once (mark mode 2);
//   - the wheel (with or without Ctrl) zooms around the pointer, down to
//     kMinMsPerPixel; Shift+wheel or a horizontal wheel scrolls while zoomed;
//     the keys + and - zoom around the thumb, 0 shows the whole file. Each view
//     change emits view_changed. While zoomed, the channel shows the picture
//     given for the view (set_view_images) once it covers the view, else the
//     whole file's picture stretched, with the ruler redrawn for the view;
//   - boundary marks (set_boundary_marks) are thin lines at given times, for
//     showing the parts of a split.
// Threads: user-interface thread only.

#include <vector>

#include <QColor>
#include <QImage>
#include <QWidget>

#include "platform/artwork.h"

namespace tonvale {

class BitmapSlider : public QWidget {
    Q_OBJECT
  public:
    // A press this close (pixels) to a mark grabs it.
    static constexpr int kGrabDistance = 4;
    // The finest zoom: one millisecond of sound per pixel.
    static constexpr double kMinMsPerPixel = 1.0;
    // One wheel notch (120 units) shows this share of the previous view.
    static constexpr double kZoomPerNotch = 0.8;

    explicit BitmapSlider(QWidget* parent = nullptr);

    // Loads the channel pictures (Artwork::None unloads both). When
    // `transparent`, pixels of `transparent_colour` are left out (an invalid
    // QColor means: the colour of the picture's pixel (x, y)). A second picture
    // of Artwork::None means no second channel. Resizes the control to the channel picture.
    // Returns false (both unloaded) when a picture is missing.
    bool load_channel_bitmaps(platform::Artwork channel_id, platform::Artwork second_channel_id,
                              bool transparent, const QColor& transparent_colour, int x, int y);
    // The same from images (opaque): `active` is the second channel. A null
    // `channel` unloads both; a null `active` means no second channel.
    bool set_channel_images(const QImage& channel, const QImage& active);
    // The same for the thumb; the control is not resized.
    bool load_thumb_bitmaps(platform::Artwork thumb_id, platform::Artwork second_thumb_id,
                            bool transparent, const QColor& transparent_colour, int x, int y);

    void set_limits(int min, int max, bool redraw);
    int range_min() const { return range_min_; }
    int range_max() const { return range_max_; }
    void set_position(int p);  // clamped to the range
    // The thumb to the position of `ms`, announced as a drag there and its
    // release (an assistive tool setting the slider's value).
    void move_to_ms(qint64 ms);
    int position() const { return position_; }
    void set_selection_start(int p);
    void set_selection_end(int p);
    int selection_start() const { return mark_start_; }
    int selection_end() const { return mark_end_; }
    void set_selection_mode(int mode);  // outside 0..2 becomes 0
    int selection_mode() const { return mark_mode_; }
    void set_margins(int left, int top, int right, int bottom);
    void show_focus_frame(bool on, bool redraw);

    // Position <-> thumb centre x, in client pixels (both truncate).
    int thumb_centre_x(int position) const;
    int position_from_x(int centre_x) const;
    bool dragging() const { return dragging_; }
    // True while a mouse button pressed on the slider is held (a seek, a
    // selection or a mark being dragged).
    bool pointer_busy() const { return grab_ != Grab::None; }
    int channel_width() const { return width_; }
    int channel_height() const { return height_; }

    // The length of time the range spans, ms (0: one position = one unit).
    void set_duration_ms(qint64 ms);
    qint64 duration_ms() const { return span_ms(); }
    // Height of the strip at the bottom of the channel (the time ruler)
    // where a drag selects without Shift; 0 = no strip.
    void set_ruler_strip(int pixels);
    int ruler_strip() const { return ruler_strip_; }

    // The selection as times (ms, 0 ≤ start ≤ end ≤ duration): sets both
    // marks exactly, the mark positions following (mark mode 2). The
    // position-based setters above keep an exact time set here as long as the
    // position they are given is the one that time rounds to.
    void set_selection_ms(qint64 start_ms, qint64 end_ms);
    qint64 selection_start_ms() const { return sel_start_ms_; }
    // The end mark's time; the whole length in mark modes 0 and 1.
    qint64 selection_end_ms() const { return mark_mode_ == 2 ? sel_end_ms_ : span_ms(); }

    // Thin lines at these times (ms), e.g. where a split cuts; empty = none.
    void set_boundary_marks(std::vector<qint64> times_ms);
    const std::vector<qint64>& boundary_marks() const { return boundary_marks_; }

    // Stretches [start, end) (ms) drawn as marked bands over the wave area
    // (waveform_renderer's draw_marked_bands); empty = none.
    void set_marked_bands(std::vector<std::pair<qint64, qint64>> stretches_ms);
    const std::vector<std::pair<qint64, qint64>>& marked_bands() const { return marked_bands_; }

    // The visible stretch of time (ms). The whole length unless zoomed.
    qint64 view_start_ms() const { return view_start_ms_; }
    qint64 view_end_ms() const { return zoomed() ? view_end_ms_ : span_ms(); }
    bool zoomed() const { return view_end_ms_ > view_start_ms_; }
    // Shows [start, end), widened to kMinMsPerPixel and kept inside the file.
    void set_view(qint64 start_ms, qint64 end_ms);
    // Multiplies the visible length by `factor` (< 1 zooms in) keeping the
    // time under client x `anchor_x` where it is.
    void zoom_at(int anchor_x, double factor);
    // Moves the view by `pixels` (positive: later), while zoomed.
    void scroll_by(int pixels);
    // The picture of the view [start_ms, end_ms) in the channel's layout (as
    // the whole file's picture: same size, the stretch across the thumb's
    // travel, the ruler labelled for that stretch); null images drop it.
    void set_view_images(const QImage& channel, const QImage& active, qint64 start_ms,
                         qint64 end_ms);
    qint64 view_images_start_ms() const { return view_img_start_ms_; }
    qint64 view_images_end_ms() const { return view_img_end_ms_; }

    // Client x <-> time in the current view (x is clamped to the thumb's travel).
    qint64 ms_at_x(int x) const;
    int x_at_ms(qint64 ms) const;
    // Position <-> time (rounded).
    qint64 ms_of_position(int position) const;
    int position_of_ms(qint64 ms) const;

  public slots:
    // Shows the whole file again.
    void show_whole();

  signals:
    // The thumb was dragged to a new position (its time, ms).
    void position_dragged(qint64 ms);
    // The mouse button was released, or a key moved the thumb (its time, ms).
    void position_released(qint64 ms);
    // The user changed the selection with the mouse: start ≤ end, ms.
    void selection_edited(qint64 start_ms, qint64 end_ms, bool final);
    // Escape ended a selection drag: the selection is what it was before it.
    void selection_drag_cancelled();
    // A plain press or drag seeks to this time (finer than a position while zoomed).
    void seek_requested(qint64 ms, bool final);
    // The visible stretch changed (zoom, scroll or show_whole).
    void view_changed(qint64 start_ms, qint64 end_ms);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    static QImage keyed(const QImage& image, bool transparent, const QColor& colour, int x, int y);
    int travel() const;
    void drag_to(int pointer_x);
    void cancel_drag();
    void announce_drag() { emit position_dragged(ms_of_position(position_)); }
    void announce_release() { emit position_released(ms_of_position(position_)); }
    qint64 span_ms() const;
    int wave_left() const { return margin_left_ + thumb_width_ / 2; }
    void edit_selection(int pointer_x, bool final);
    void set_selection_quiet(qint64 start_ms, qint64 end_ms);
    // paintEvent's steps, in this order: the channel (whole file or zoomed
    // view) with the selected stretch's look, the merge list's bands, the
    // split boundaries, the thumb (then the focus frame). `input`: enabled.
    void paint_whole(QPainter& p, bool input);
    void paint_zoomed(QPainter& p, bool input);
    void paint_marked_bands(QPainter& p);
    void paint_boundary_marks(QPainter& p);
    void paint_thumb(QPainter& p);
    void draw_mapped(QPainter& p, const QImage& image, qint64 image_start, qint64 image_end);
    static void draw_part(QPainter& p, const QRectF& target, const QImage& image, double x,
                          double width, double height);

    int range_max_ = 100;
    int range_min_ = 0;
    int position_ = 0;
    int page_ = 20;
    int width_ = 0;
    int height_ = 0;
    int thumb_width_ = 0;
    int thumb_height_ = 0;
    int margin_left_ = 0, margin_top_ = 0, margin_right_ = 0, margin_bottom_ = 0;
    int drag_offset_ = 0;
    int mark_start_ = 0;
    int mark_end_ = 0;
    int mark_mode_ = 0;
    bool channel_transparent_ = false;
    bool thumb_transparent_ = false;
    bool dragging_ = false;
    bool has_focus_ = false;
    bool show_focus_ = true;
    QImage channel_, second_channel_;  // ARGB; keyed pixels have alpha 0
    QImage thumb_, second_thumb_;

    enum class Grab { None, Seek, MaybeSelect, Select, StartMark, EndMark };
    Grab grab_ = Grab::None;
    int press_x_ = 0;
    // What a drag started from, for Escape.
    int press_position_ = 0;
    qint64 press_sel_start_ms_ = 0, press_sel_end_ms_ = 0;
    int press_mark_mode_ = 0;
    qint64 select_anchor_ms_ = 0;
    qint64 duration_ms_ = 0;
    qint64 sel_start_ms_ = 0, sel_end_ms_ = 0;
    qint64 view_start_ms_ = 0, view_end_ms_ = 0;  // equal: not zoomed
    int ruler_strip_ = 0;
    std::vector<qint64> boundary_marks_;
    std::vector<std::pair<qint64, qint64>> marked_bands_;
    QImage view_channel_, view_active_;
    qint64 view_img_start_ms_ = 0, view_img_end_ms_ = 0;
};

}  // namespace tonvale

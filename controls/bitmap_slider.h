#pragma once
// BitmapSlider: a horizontal slider drawn from pictures: a channel (the track)
// with an optional second channel (the look of the selected stretch) and a thumb
// with an optional second thumb (shown while dragging). A selection of two marks
// and a mark mode decide which stretch of the channel shows the second look:
//   mode 0: the whole channel;
//   mode 1: from the start mark to the right end (everything when the start is 0);
//   mode 2: from the start mark to the end mark (to the right end when the end
//           mark is the range's maximum).
// Notifications posted to the parent (control id and wparam = this control's
// id, lparam = the position):
//   10449 while the thumb is dragged, each time the position changes;
//   10450 when the mouse button is released, and after each keyboard move.
// Disabling the widget (setEnabled(false)) disables input and hides the thumb.
// Threads: user-interface thread only.

#include <QColor>
#include <QImage>
#include <QWidget>

namespace tonvale {

class BitmapSlider : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kDragMessage = 10449;
    static constexpr int kReleaseMessage = 10450;

    explicit BitmapSlider(QWidget* parent = nullptr);

    // Loads the channel pictures by bitmap id (0 unloads both). When
    // `transparent`, pixels of `transparent_colour` are left out (an invalid
    // QColor means: the colour of the picture's pixel (x, y)). A second id of 0
    // means no second channel. Resizes the control to the channel picture.
    // Returns false (both unloaded) when a picture is missing.
    bool LoadChannelBitmaps(int channel_id, int second_channel_id, bool transparent,
                            const QColor& transparent_colour, int x, int y);
    // The same from images (opaque): `active` is the second channel. A null
    // `channel` unloads both; a null `active` means no second channel.
    bool set_channel_images(const QImage& channel, const QImage& active);
    // The same for the thumb; the control is not resized.
    bool LoadThumbBitmaps(int thumb_id, int second_thumb_id, bool transparent,
                          const QColor& transparent_colour, int x, int y);

    void SetLimits(int min, int max, bool redraw);
    int GetRangeMin() const { return range_min_; }
    int GetRangeMax() const { return range_max_; }
    void SetPosition(int p);  // clamped to the range
    int GetPosition() const { return position_; }
    void SetSelectionStart(int p);
    void SetSelectionEnd(int p);
    int GetSelectionStart() const { return mark_start_; }
    int GetSelectionEnd() const { return mark_end_; }
    void SetSelectionMode(int mode);  // outside 0..2 becomes 0
    int GetSelectionMode() const { return mark_mode_; }
    void SetMargins(int left, int top, int right, int bottom);
    void ShowFocusFrame(bool on, bool redraw);

    // Position <-> thumb centre x, in client pixels (both truncate).
    int ThumbCentreX(int position) const;
    int PositionFromX(int centre_x) const;
    bool dragging() const { return dragging_; }
    int channel_width() const { return width_; }
    int channel_height() const { return height_; }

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

  private:
    static QImage keyed(const QImage& image, bool transparent, const QColor& colour, int x, int y);
    int travel() const;
    void DragTo(int pointer_x);
    void post(int message);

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
};

}  // namespace tonvale

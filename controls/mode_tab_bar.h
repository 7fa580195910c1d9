#pragma once
// PaintedTabBar: a tab bar that can paint itself (PaintMode): the style
// paints; or the style paints the frame and each tab is drawn by draw_tab; or
// the control paints everything itself (frame, tabs, borders), the selected
// tab last so that it overlaps its neighbours. The area around the tabs takes the
// background colour (invalid colour = the button-face colour).
// ModeTabBar supplies the drawing: the selected tab in the button-face colour
// with window-text text, the others 10 % darker with grey text, texts that do
// not fit ending in an ellipsis.
// Threads: user-interface thread only.

#include <QColor>
#include <QSize>
#include <QTabBar>

namespace tonvale {

class PaintedTabBar : public QTabBar {
    Q_OBJECT
  public:
    enum class PaintMode : int {
        Style,       // the style paints everything
        OwnTabs,     // the style paints the frame, draw_tab each tab
        Everything,  // the control paints frame, tabs and borders itself
    };

    explicit PaintedTabBar(PaintMode paint_mode, QWidget* parent = nullptr);

    void set_background_colour(const QColor& colour);
    QColor background_colour() const { return background_colour_; }
    // Refuses (false, nothing changed) a value that is none of the modes.
    bool set_paint_mode(PaintMode mode);
    PaintMode paint_mode() const { return paint_mode_; }
    // Every tab's size (0 × 0 = the style's own size).
    void set_item_size(const QSize& size);

    // Colour arithmetic per channel, truncated: darken limits the factor to
    // 0..1; lighten takes a factor of at least 1 and saturates above 254 to 255.
    static QColor darken(const QColor& colour, double factor);
    static QColor lighten(const QColor& colour, double factor);

    QColor button_face() const;
    QColor window_text() const;
    // The frame rectangle: the client area from 2 pixels above the page area.
    QRect frame_rect() const;

  protected:
    virtual void draw_tab(QPainter& p, const QRect& rect, int index, bool selected);
    virtual void draw_frame(QPainter& p, const QRect& rect);
    virtual void draw_tab_border(QPainter& p, const QRect& rect, bool selected);
    virtual QColor tab_colour(bool selected) const;
    virtual QColor tab_text_colour(bool selected) const;

    void paintEvent(QPaintEvent* event) override;
    QSize tabSizeHint(int index) const override;

  private:
    void erase_background(QPainter& p);

    QColor background_colour_;
    PaintMode paint_mode_;
    QSize item_size_;
};

class ModeTabBar : public PaintedTabBar {
    Q_OBJECT
  public:
    explicit ModeTabBar(QWidget* parent = nullptr);

    // The text draw_tab shows for this tab: shortened to `width` pixels with an
    // ellipsis when it does not fit.
    QString fitted_text(int index, int width) const;
    // The text rectangle draw_tab uses for a tab drawn in `rect`.
    static QRect text_rect(const QRect& rect, bool selected);

  protected:
    void draw_tab(QPainter& p, const QRect& rect, int index, bool selected) override;
    void draw_frame(QPainter& p, const QRect& rect) override;
    void draw_tab_border(QPainter& p, const QRect& rect, bool selected) override;
    QColor tab_colour(bool selected) const override;
    QColor tab_text_colour(bool selected) const override;
};

}  // namespace tonvale

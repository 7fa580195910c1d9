#pragma once
// PaintedTabBar: a tab bar that can paint itself (PaintMode): the style
// paints; or the style paints the frame and each tab is drawn by DrawTab; or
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
        OwnTabs,     // the style paints the frame, DrawTab each tab
        Everything,  // the control paints frame, tabs and borders itself
    };

    explicit PaintedTabBar(PaintMode paint_mode, QWidget* parent = nullptr);

    void SetBackgroundColour(const QColor& colour);
    QColor background_colour() const { return background_colour_; }
    // Refuses (false, nothing changed) a value that is none of the modes.
    bool SetPaintMode(PaintMode mode);
    PaintMode paint_mode() const { return paint_mode_; }
    // Every tab's size (0 × 0 = the style's own size).
    void SetItemSize(const QSize& size);

    // Colour arithmetic per channel, truncated: darken limits the factor to
    // 0..1; lighten takes a factor of at least 1 and saturates above 254 to 255.
    static QColor Darken(const QColor& colour, double factor);
    static QColor Lighten(const QColor& colour, double factor);

    QColor ButtonFace() const;
    QColor WindowText() const;
    // The frame rectangle: the client area from 2 pixels above the page area.
    QRect FrameRect() const;

  protected:
    virtual void DrawTab(QPainter& p, const QRect& rect, int index, bool selected);
    virtual void DrawFrame(QPainter& p, const QRect& rect);
    virtual void DrawTabBorder(QPainter& p, const QRect& rect, bool selected);
    virtual QColor TabColour(bool selected) const;
    virtual QColor TabTextColour(bool selected) const;

    void paintEvent(QPaintEvent* event) override;
    QSize tabSizeHint(int index) const override;

  private:
    void EraseBackground(QPainter& p);

    QColor background_colour_;
    PaintMode paint_mode_;
    QSize item_size_;
};

class ModeTabBar : public PaintedTabBar {
    Q_OBJECT
  public:
    explicit ModeTabBar(QWidget* parent = nullptr);

    // The text DrawTab shows for this tab: shortened to `width` pixels with an
    // ellipsis when it does not fit.
    QString FittedText(int index, int width) const;
    // The text rectangle DrawTab uses for a tab drawn in `rect`.
    static QRect TextRect(const QRect& rect, bool selected);

  protected:
    void DrawTab(QPainter& p, const QRect& rect, int index, bool selected) override;
    void DrawFrame(QPainter& p, const QRect& rect) override;
    void DrawTabBorder(QPainter& p, const QRect& rect, bool selected) override;
    QColor TabColour(bool selected) const override;
    QColor TabTextColour(bool selected) const override;
};

}  // namespace tonvale

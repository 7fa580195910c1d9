#pragma once
// HyperLink: a static text that is a link. Its text colour follows its state:
// hover colour while the pointer is over it, else the visited colour after a
// successful open, else the link colour. It shows a hand cursor and a tooltip
// with the target, underlines by `underline_mode` (1 always, -1 only while the
// pointer is over it, else never) and opens the target through the platform
// services when clicked. A failed open beeps, clears `visited` and shows a
// message box with the text for the result code.
//
// The pointer-over state starts at the first mouse move over the control and
// ends at the first tick of the hover timer (every 100 ms) that finds the
// pointer outside.
// Threads: user-interface thread only.

#include <QColor>
#include <QLabel>
#include <QTimer>

namespace tonvale {

class HyperLink : public QLabel {
    Q_OBJECT
  public:
    static constexpr int kHoverPeriodMs = 100;
    static constexpr int kShowNormal = 1;

    explicit HyperLink(QWidget* parent = nullptr);
    explicit HyperLink(const QString& text, QWidget* parent = nullptr);

    // The attach steps: an empty target takes the text, an empty text shows the
    // target; fonts, fit to text, cursor, tooltip. Runs by itself before the
    // control is first shown; idempotent.
    void attach();

    void set_link_target(const QString& target);
    QString link_target() const { return link_target_; }
    void set_underline_mode(int mode);

    // Opens `target`; a result above 32 is success. Through the platform
    // services: 33 when the desktop accepted it, 2 for an empty target and 31
    // (no program for it) otherwise.
    virtual int open_link_target(const QString& target, int show_mode);
    // The warning message box for a failed open.
    void report_open_failure(int code);
    // The message of a link that could not be opened, in the user's words:
    // "%1" stands for the link's target. Empty: the fixed English texts of
    // open_failure_message.
    void set_open_failure_text(const QString& text) { open_failure_text_ = text; }
    // "Unable to open hyperlink:\n\n" + the text for the code.
    static QString open_failure_message(int code);

    bool visited() const { return visited_; }
    bool pointer_over() const { return pointer_over_; }
    QColor current_text_colour() const;
    bool currently_underlined() const;
    bool hover_timer_active() const { return hover_timer_.isActive(); }

    // One tick of the hover timer: ends the hover state when the pointer is
    // outside the control.
    void check_hover();

    QSize sizeHint() const override;

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void fit_to_text();
    void follow_link();

    QString link_target_;
    QString open_failure_text_;
    const QColor link_colour_{0, 0, 238};
    const QColor visited_colour_{85, 26, 139};
    const QColor hover_colour_{255, 0, 0};
    bool pointer_over_ = false;
    bool visited_ = false;
    int underline_mode_ = -1;
    bool attached_ = false;
    bool underlined_ = false;  // the selected font: underline_font (true) or plain_font
    QTimer hover_timer_;
};

}  // namespace tonvale

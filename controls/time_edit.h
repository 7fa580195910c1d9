#pragma once
// TimeEdit: a time entry of four fields (hours, minutes, seconds, milliseconds)
// shown as 00:00:00.000, with a spin button at its right.
// The user picks a field with the mouse or Left/Right and changes it by digits,
// Up/Down or the spin button; every user change is clamped to
// [minimum, maximum] and announced by time_changed. Setters clamp but never
// announce. Escape puts back the value the control had before the user's
// changes (when it got the focus, or was last set or kept) and announces
// that; without such changes it goes to the parent.
// The box keeps its own undo while it has the focus: Ctrl+Z takes back the
// user's last change (Ctrl+Shift+Z or Ctrl+Y does it again), each announced.
// Copy (Ctrl+C, Ctrl+Insert) puts the time on the clipboard as shown; Paste
// (Ctrl+V, Shift+Insert) takes a time as shown or plain seconds (take_text).
// Assistive tools read and write the box through controls/accessibility.
// Threads: user-interface thread only.

#include <array>
#include <optional>
#include <vector>

#include <QFont>
#include <QRect>
#include <QWidget>

class QToolButton;

namespace tonvale {

class TimeEdit : public QWidget {
    Q_OBJECT
  public:
    explicit TimeEdit(QWidget* parent = nullptr);

    // Index 0..3 (h, m, s, ms). Negative values and bad indices are ignored;
    // the value is taken modulo the field's modulus, then the whole is clamped.
    void set_field_value(int index, int value);
    int field_value(int index) const;  // 0 for a bad index
    double value() const;              // seconds

    void set_minimum(int h, int m, int s, int ms);
    void set_maximum(int h, int m, int s, int ms);
    double minimum() const { return minimum_; }
    double maximum() const { return maximum_; }

    // The digits' font; an unset font means the widget's own font.
    void set_digit_font(const QFont& font, bool redraw);

    // Where the control keeps itself inside its parent (it moves back there
    // whenever it is resized).
    void set_placement(const QRect& placement);

    // The value shown now is the one Escape goes back to (the user confirmed it).
    void keep_typed() { kept_ = fields_; }

    // The time as shown: "hh:mm:ss.mmm".
    QString text() const;
    // A time typed, pasted or written by an assistive tool, in milliseconds:
    // the shown form ("01:23.5" without hours, "1:02:03.25" with them; the
    // minutes and seconds below 60) or plain seconds ("83.5", "83,5"),
    // with spaces around it; nullopt for anything else.
    static std::optional<qint64> parse_time_text(const QString& text);
    // A user's change by text (paste, an assistive tool): the box takes it,
    // clamped as typed digits are, and announces it; junk leaves the box as
    // it was and returns false.
    bool take_text(const QString& text);

    int current_field() const { return current_field_; }
    int last_field() const { return last_field_; }
    QRect field_rect(int index) const;  // where the field was last drawn
    QWidget* spin() const { return spin_; }

    QSize sizeHint() const override;

  signals:
    // The user changed the time (a digit, Up/Down, the spin button, Escape):
    // the new value in milliseconds.
    void time_changed(qint64 ms);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    bool clamp_value();  // true when the value had to change
    void set_ms(qint64 ms);
    // Before each user change: what the box's own undo goes back to.
    void remember_for_undo();
    void undo_typed();
    void redo_typed();
    // Clipboard keys and the box's own undo; false for any other key.
    bool edit_key(QKeyEvent* event);
    void notify_accessible();
    void step(int amount);
    void type_digit(int digit);
    void move_field(int by);
    void announce();
    void select_field(int index);
    void spin_delta(int delta);
    QString field_text(int index) const;
    void layout_fields();  // fills text_rects_ and field_rects_ from the font
    QFont digit_font() const;

    std::array<int, 4> fields_{0, 0, 0, 0};
    std::array<int, 4> kept_{0, 0, 0, 0};  // what Escape goes back to
    // The box's own undo and redo, since it got the focus.
    std::vector<std::array<int, 4>> undo_, redo_;
    static constexpr std::array<int, 4> kModuli{24, 60, 60, 1000};
    static constexpr std::array<double, 4> kUnits{3600.0, 60.0, 1.0, 0.001};
    double minimum_ = 0.0;
    double maximum_ = 90000.0;
    std::array<QRect, 4> field_rects_{};
    std::array<QRect, 7> text_rects_{};  // h : m : s . ms
    int current_field_ = -1;
    int last_field_ = 0;
    int typed_digits_ = 0;
    QFont font_;
    bool has_font_ = false;
    QRect placement_;
    bool has_placement_ = false;
    QWidget* spin_ = nullptr;
    QToolButton* spin_up_ = nullptr;
    QToolButton* spin_down_ = nullptr;
};

}  // namespace tonvale

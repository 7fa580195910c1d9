#pragma once
// SolidLabel: a static text painted in one block copy (no flicker) on a solid
// background, the system button-face colour unless set, in its own copy of the
// font. The text format follows the label's alignment and word wrap; tabs are
// expanded. In centre-image mode a single-line text is centred both ways and a
// longer one centred horizontally. Threads: user-interface thread only.

#include <QColor>
#include <QLabel>

namespace tonvale {

class SolidLabel : public QLabel {
    Q_OBJECT
  public:
    explicit SolidLabel(QWidget* parent = nullptr);
    explicit SolidLabel(const QString& text, QWidget* parent = nullptr);

    void set_text_colour(const QColor& colour);
    QColor text_colour() const { return text_colour_; }
    // An invalid colour returns to the button-face colour.
    void set_background_colour(const QColor& colour);
    QColor background_colour() const;

    void set_centre_image(bool on);

    // The text format flags the painting uses.
    int text_flags() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    QColor text_colour_;
    bool own_text_colour_ = false;  // set_text_colour was called
    QColor own_background_;         // invalid: follow the button-face colour
    bool centre_image_ = false;
};

}  // namespace tonvale

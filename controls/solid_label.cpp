/*
 * Paints a label's text over a solid fill through an off-screen surface, so each repaint covers
 * the whole control. Text and background colours come from the palette until they are set, and
 * changeEvent refreshes the stored text colour when the palette changes.
 */
#include "controls/solid_label.h"

#include <QEvent>
#include <QPainter>

#include "controls/offscreen_surface.h"

namespace tonvale {

SolidLabel::SolidLabel(QWidget* parent) : SolidLabel(QString(), parent) {}

SolidLabel::SolidLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    // Qt then does not erase the control before a repaint, so paintEvent has to cover all of
    // rect().
    setAttribute(Qt::WA_OpaquePaintEvent);
    text_colour_ = palette().color(QPalette::WindowText);
}

void SolidLabel::set_text_colour(const QColor& colour) {
    text_colour_ = colour;
    own_text_colour_ = true;
    update();
}

void SolidLabel::set_background_colour(const QColor& colour) {
    own_background_ = colour;
    update();
}

QColor SolidLabel::background_colour() const {
    return own_background_.isValid() ? own_background_ : palette().color(QPalette::Button);
}

int SolidLabel::text_flags() const {
    const bool single_line = !text().contains(QLatin1Char('\n'));
    int flags;
    // This mode ignores the label's own alignment and word wrap.
    if (centre_image_) {
        flags = single_line ? (Qt::AlignCenter | Qt::TextSingleLine)
                            : static_cast<int>(Qt::AlignHCenter | Qt::AlignTop);
    } else {
        flags = static_cast<int>(alignment());
        if (wordWrap()) flags |= Qt::TextWordWrap;
    }
    if (text().contains(QLatin1Char('\t'))) flags |= Qt::TextExpandTabs;
    return flags;
}

void SolidLabel::set_centre_image(bool on) {
    centre_image_ = on;
    update();
}

void SolidLabel::paintEvent(QPaintEvent*) {
    QPainter screen(this);
    // Must be declared after `screen`: locals are destroyed in reverse order, and the destructor
    // of `mem` still draws on `screen`.
    OffscreenSurface mem(screen, rect(), background_colour());
    QPainter& p = mem.painter();
    p.setFont(font());
    p.setPen(text_colour_);
    p.drawText(contentsRect(), text_flags(), text());
}

void SolidLabel::changeEvent(QEvent* event) {
    // A changed system palette gives a new button-face colour: redraw with it.
    if (event->type() == QEvent::PaletteChange) {
        // Unless set on its own, the text follows the palette (a skin palette
        // applied after construction).
        if (!own_text_colour_) text_colour_ = palette().color(QPalette::WindowText);
        update();
    }
    QLabel::changeEvent(event);
}

}  // namespace tonvale

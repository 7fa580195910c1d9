#pragma once
// The colours of the skinned window. The window draws its own light
// background, so its texts must not take their colours from the system
// palette (a dark desktop theme would make them near-white on light blue).
// skin_palette() fills every role of every colour group; apply_skin_palette()
// gives it to a window and every widget inside it, leaving its dialogs (other
// top-level windows) to the system theme. The skinned controls then read
// only these colours (or draw from their pictures and fixed inks).
// Threads: user-interface thread only.

#include <QColor>
#include <QPalette>

class QWidget;

namespace tonvale {

// The light palette of the skinned window with `window` as its background
// and `list` as the background of lists and text boxes.
QPalette skin_palette(const QColor& window, const QColor& list = QColor(Qt::white));

// Sets `palette` on `root` and on each of its descendants that is not a
// window of its own. Call it after the children exist (and again after adding
// more); widgets that set a role of their own afterwards keep it.
void apply_skin_palette(QWidget* root, const QPalette& palette);

}  // namespace tonvale

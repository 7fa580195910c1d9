#pragma once
// The colours of the skinned window. The window draws its own background, so
// its texts must not take their colours from the system palette alone (a dark
// desktop theme would make them near-white on light blue). The skin has two
// schemes, light and dark; the window takes the one that matches the
// desktop's (the system palette's window colour: dark below half lightness),
// so it agrees with its dialogs, which keep the system's own colours.
// skin_palette() fills every role of every colour group; apply_skin_palette()
// gives it to a window and every widget inside it, leaving its dialogs (other
// top-level windows) to the system theme. The skinned controls then read
// only these colours (or draw from their pictures and fixed inks).
// Threads: user-interface thread only.

#include <QColor>
#include <QPalette>

class QWidget;

namespace tonvale {

enum class SkinScheme { Light, Dark };

// The scheme that matches a system palette: Dark when its window colour is
// darker than half lightness.
SkinScheme scheme_of(const QPalette& system);

// The skin's own grounds of a scheme: the window's and the merge list's.
struct SkinGrounds {
    QColor window;
    QColor list;
};
SkinGrounds skin_grounds(SkinScheme scheme);

// The light palette of the skinned window with `window` as its background
// and `list` as the background of lists and text boxes.
QPalette skin_palette(const QColor& window, const QColor& list = QColor(Qt::white));
// The palette of a scheme, on that scheme's window ground (text boxes and
// lists on the scheme's own base).
QPalette skin_palette(SkinScheme scheme);

// Sets `palette` on `root` and on each of its descendants that is not a
// window of its own. Call it after the children exist (and again after adding
// more); widgets that set a role of their own afterwards keep it.
void apply_skin_palette(QWidget* root, const QPalette& palette);

// Gives `window` the palette of the desktop's scheme now (from
// QApplication::palette()) with `list` on the list ground, and again each
// time the application's palette changes (the desktop switched between light
// and dark). Returns the scheme taken now.
SkinScheme follow_desktop_scheme(QWidget* window, QWidget* list);

}  // namespace tonvale

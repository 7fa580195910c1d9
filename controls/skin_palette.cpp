/*
 * Builds the skin's palettes from a colour table and keeps a window in step with the desktop.
 * follow_desktop_scheme finds or creates one SchemeFollower per window, whose apply() picks the
 * scheme from the application's palette, sets the skin on the window and its widgets, and then
 * gives the list and the tab bars their own grounds. The follower sits as an event filter on the
 * application and runs apply() again when that palette changes.
 */
#include "controls/skin_palette.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include "controls/mode_tab_bar.h"

namespace tonvale {

namespace {

// One table for both schemes: each role's colour when enabled and when
// disabled, light then dark. Placeholder texts keep at least 4.5:1 against
// their base in both.
struct Role {
    QPalette::ColorRole role;
    // The table rows are filled by position, so the order of these four fields is part of the
    // table.
    QColor light, light_disabled, dark, dark_disabled;
};

const QColor kInk(0x00, 0x00, 0x00), kGrey(0x78, 0x78, 0x78);
const QColor kDarkInk(0xEC, 0xEF, 0xF1), kDarkGrey(0x9A, 0xA0, 0xA6);
const QColor kDarkBase(0x26, 0x2C, 0x33), kDarkButton(0x3A, 0x41, 0x48);

const Role kRoles[] = {
    // Window and Base are the grounds (filled in by skin_palette_of).
    {QPalette::WindowText, kInk, kGrey, kDarkInk, kDarkGrey},
    {QPalette::AlternateBase, QColor(0xF5, 0xF9, 0xFE), QColor(0xF0, 0xF0, 0xF0),
     QColor(0x2C, 0x34, 0x3C), QColor(0x2A, 0x2E, 0x33)},
    {QPalette::ToolTipBase, QColor(0xFF, 0xFF, 0xDC), QColor(0xFF, 0xFF, 0xDC),
     QColor(0x3A, 0x41, 0x48), QColor(0x3A, 0x41, 0x48)},
    {QPalette::ToolTipText, kInk, kInk, kDarkInk, kDarkInk},
    {QPalette::PlaceholderText, QColor(0x6B, 0x6B, 0x6B), QColor(0x6B, 0x6B, 0x6B),
     QColor(0xA4, 0xAB, 0xB2), QColor(0xA4, 0xAB, 0xB2)},
    {QPalette::Text, kInk, kGrey, kDarkInk, kDarkGrey},
    {QPalette::Button, QColor(0xF0, 0xF0, 0xF0), QColor(0xF0, 0xF0, 0xF0), kDarkButton,
     kDarkButton},
    {QPalette::ButtonText, kInk, kGrey, kDarkInk, kDarkGrey},
    {QPalette::BrightText, QColor(0xFF, 0xFF, 0xFF), QColor(0xFF, 0xFF, 0xFF),
     QColor(0xFF, 0xFF, 0xFF), QColor(0xFF, 0xFF, 0xFF)},
    {QPalette::Light, QColor(0xFF, 0xFF, 0xFF), QColor(0xFF, 0xFF, 0xFF), QColor(0x56, 0x5E, 0x66),
     QColor(0x4A, 0x50, 0x56)},
    {QPalette::Midlight, QColor(0xE3, 0xE3, 0xE3), QColor(0xF7, 0xF7, 0xF7),
     QColor(0x48, 0x50, 0x58), QColor(0x40, 0x46, 0x4C)},
    {QPalette::Mid, QColor(0xA0, 0xA0, 0xA0), QColor(0xB8, 0xB8, 0xB8), QColor(0x2E, 0x34, 0x3A),
     QColor(0x30, 0x34, 0x38)},
    {QPalette::Dark, QColor(0x69, 0x69, 0x69), QColor(0xA0, 0xA0, 0xA0), QColor(0x1A, 0x1E, 0x22),
     QColor(0x22, 0x26, 0x2A)},
    {QPalette::Shadow, QColor(0x00, 0x00, 0x00), QColor(0x00, 0x00, 0x00), QColor(0x00, 0x00, 0x00),
     QColor(0x00, 0x00, 0x00)},
    {QPalette::Highlight, QColor(0x1E, 0x88, 0xE5), QColor(0x91, 0x91, 0x91),
     QColor(0x1E, 0x88, 0xE5), QColor(0x50, 0x56, 0x5C)},
    {QPalette::HighlightedText, QColor(0xFF, 0xFF, 0xFF), QColor(0xFF, 0xFF, 0xFF),
     QColor(0xFF, 0xFF, 0xFF), QColor(0xC8, 0xC8, 0xC8)},
    {QPalette::Link, QColor(0x0D, 0x47, 0xA1), kGrey, QColor(0x90, 0xCA, 0xF9), kDarkGrey},
    {QPalette::LinkVisited, QColor(0x4A, 0x14, 0x8C), kGrey, QColor(0xCE, 0x93, 0xD8), kDarkGrey},
};

QPalette skin_palette_of(SkinScheme scheme, const QColor& window, const QColor& base,
                         const QColor& base_disabled) {
    const bool dark = scheme == SkinScheme::Dark;
    QPalette palette;
    // Active and inactive share one colour, so the window looks the same when it loses the focus;
    // only disabled widgets differ. Dark Text, for example, is kDarkInk in the first two groups
    // and kDarkGrey in the third.
    const auto set = [&palette](QPalette::ColorRole role, const QColor& on, const QColor& off) {
        palette.setColor(QPalette::Active, role, on);
        palette.setColor(QPalette::Inactive, role, on);
        palette.setColor(QPalette::Disabled, role, off);
    };
    set(QPalette::Window, window, window);
    set(QPalette::Base, base, base_disabled);
    for (const Role& r : kRoles)
        set(r.role, dark ? r.dark : r.light, dark ? r.dark_disabled : r.light_disabled);
    return palette;
}

// Re-applies the skin when the application's palette changes.
class SchemeFollower : public QObject {
  public:
    // follow_desktop_scheme finds the follower by this name and casts the result without a check,
    // so no other direct child of the window may bear it.
    static constexpr const char* kName = "skin_scheme_follower";
    SchemeFollower(QWidget* window, QWidget* list) : QObject(window), window_(window), list_(list) {
        setObjectName(QLatin1String(kName));
        // The application hears of every change of its palette.
        qApp->installEventFilter(this);
    }
    ~SchemeFollower() override { qApp->removeEventFilter(this); }
    SkinScheme apply() {
        // Reads the application's palette, not the window's: the window's already holds skin
        // colours after the first run and would only confirm the scheme in use.
        const SkinScheme scheme = scheme_of(QApplication::palette());
        const SkinGrounds grounds = skin_grounds(scheme);
        apply_skin_palette(window_, skin_palette(scheme));
        if (list_) {
            // Has to follow apply_skin_palette, which gives the list the common palette as well.
            // The copy keeps those colours and changes Base alone, in all three groups, so a
            // disabled list keeps its ground too.
            QPalette lp = list_->palette();
            lp.setColor(QPalette::Base, grounds.list);
            list_->setPalette(lp);
        }
        for (auto* tabs : window_->findChildren<PaintedTabBar*>())
            if (tabs->window() == window_) tabs->set_background_colour(grounds.window);
        return scheme;
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // An application filter sees the events of other objects too, so the watched test limits
        // the work to the application's own notice. Returning false lets every event go on to its
        // receiver. The setPalette calls in apply() send widgets a different event type, so they
        // do not start it again.
        if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) apply();
        return false;
    }

  private:
    // The window is the follower's parent and deletes it. The list is held by plain pointer and
    // must live as long as the follower; it may be null.
    QWidget* window_;
    QWidget* list_;
};

}  // namespace

SkinScheme scheme_of(const QPalette& system) {
    // lightness() runs from 0 to 255: a window colour of 240 in each channel is Light, one of 32
    // is Dark.
    return system.color(QPalette::Active, QPalette::Window).lightness() < 128 ? SkinScheme::Dark
                                                                              : SkinScheme::Light;
}

SkinGrounds skin_grounds(SkinScheme scheme) {
    if (scheme == SkinScheme::Dark) return {QColor(0x1C, 0x2B, 0x3A), QColor(0x1F, 0x2B, 0x22)};
    return {QColor(0xBB, 0xDE, 0xFB), QColor(0xF1, 0xFA, 0xE9)};
}

QPalette skin_palette(const QColor& window, const QColor& list) {
    return skin_palette_of(SkinScheme::Light, window, list, QColor(0xF0, 0xF0, 0xF0));
}

QPalette skin_palette(SkinScheme scheme) {
    // The list argument is left at its default, so text boxes stay white; the light list ground
    // reaches only the list that SchemeFollower::apply handles.
    if (scheme == SkinScheme::Light) return skin_palette(skin_grounds(scheme).window);
    return skin_palette_of(scheme, skin_grounds(scheme).window, kDarkBase,
                           QColor(0x2A, 0x2E, 0x33));
}

// A null root is ignored. Each widget gets the palette set directly, which replaces one it was
// given before; a button inside a child dialog has that dialog as its window() and is passed over.
void apply_skin_palette(QWidget* root, const QPalette& palette) {
    if (!root) return;
    root->setPalette(palette);
    // Not the dialogs, nor anything inside them.
    for (QWidget* w : root->findChildren<QWidget*>())
        if (w->window() == root->window()) w->setPalette(palette);
}

SkinScheme follow_desktop_scheme(QWidget* window, QWidget* list) {
    auto* follower = static_cast<SchemeFollower*>(window->findChild<QObject*>(
        QLatin1String(SchemeFollower::kName), Qt::FindDirectChildrenOnly));
    // An existing follower keeps the list it was created with, so on a later call for the same
    // window the `list` argument has no effect.
    if (!follower) follower = new SchemeFollower(window, list);
    return follower->apply();
}

}  // namespace tonvale

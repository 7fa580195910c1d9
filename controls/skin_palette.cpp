#include "controls/skin_palette.h"

#include <QWidget>

namespace tonvale {

QPalette skin_palette(const QColor& window, const QColor& list) {
    // One table: each role's colour when enabled and when disabled.
    struct Role {
        QPalette::ColorRole role;
        QColor enabled, disabled;
    };
    const QColor ink(0x00, 0x00, 0x00), grey(0x78, 0x78, 0x78);
    const Role roles[] = {
        {QPalette::Window, window, window},
        {QPalette::WindowText, ink, grey},
        {QPalette::Base, list, QColor(0xF0, 0xF0, 0xF0)},
        {QPalette::AlternateBase, QColor(0xF5, 0xF9, 0xFE), QColor(0xF0, 0xF0, 0xF0)},
        {QPalette::ToolTipBase, QColor(0xFF, 0xFF, 0xDC), QColor(0xFF, 0xFF, 0xDC)},
        {QPalette::ToolTipText, ink, ink},
        {QPalette::PlaceholderText, grey, grey},
        {QPalette::Text, ink, grey},
        {QPalette::Button, QColor(0xF0, 0xF0, 0xF0), QColor(0xF0, 0xF0, 0xF0)},
        {QPalette::ButtonText, ink, grey},
        {QPalette::BrightText, QColor(0xFF, 0xFF, 0xFF), QColor(0xFF, 0xFF, 0xFF)},
        {QPalette::Light, QColor(0xFF, 0xFF, 0xFF), QColor(0xFF, 0xFF, 0xFF)},
        {QPalette::Midlight, QColor(0xE3, 0xE3, 0xE3), QColor(0xF7, 0xF7, 0xF7)},
        {QPalette::Mid, QColor(0xA0, 0xA0, 0xA0), QColor(0xB8, 0xB8, 0xB8)},
        {QPalette::Dark, QColor(0x69, 0x69, 0x69), QColor(0xA0, 0xA0, 0xA0)},
        {QPalette::Shadow, QColor(0x00, 0x00, 0x00), QColor(0x00, 0x00, 0x00)},
        {QPalette::Highlight, QColor(0x1E, 0x88, 0xE5), QColor(0x91, 0x91, 0x91)},
        {QPalette::HighlightedText, QColor(0xFF, 0xFF, 0xFF), QColor(0xFF, 0xFF, 0xFF)},
        {QPalette::Link, QColor(0x0D, 0x47, 0xA1), grey},
        {QPalette::LinkVisited, QColor(0x4A, 0x14, 0x8C), grey},
    };
    QPalette palette;
    for (const Role& r : roles) {
        palette.setColor(QPalette::Active, r.role, r.enabled);
        palette.setColor(QPalette::Inactive, r.role, r.enabled);
        palette.setColor(QPalette::Disabled, r.role, r.disabled);
    }
    return palette;
}

void apply_skin_palette(QWidget* root, const QPalette& palette) {
    if (!root) return;
    root->setPalette(palette);
    // Not the dialogs, nor anything inside them.
    for (QWidget* w : root->findChildren<QWidget*>())
        if (w->window() == root->window()) w->setPalette(palette);
}

}  // namespace tonvale

/*
 * Stores an int on a widget as a dynamic property and finds the widget again with a recursive,
 * pre-order walk over its child widgets.
 */
#include "platform/control_id.h"

#include <QVariant>

namespace tonvale::platform {

namespace {
constexpr const char* kIdProperty = "tonvale_control_id";
}

void set_control_id(QWidget* widget, int id) {
    if (widget) widget->setProperty(kIdProperty, id);
}

int control_id(const QWidget* widget) {
    return widget ? widget->property(kIdProperty).toInt() : 0;
}

QWidget* find_control(QWidget* root, int id) {
    // A widget without the property reads as 0, so a search for 0 would match the first such
    // widget.
    if (!root || id == 0) return nullptr;
    if (control_id(root) == id) return root;
    for (QObject* child : root->children()) {
        if (auto* w = qobject_cast<QWidget*>(child)) {
            if (QWidget* found = find_control(w, id)) return found;
        }
    }
    return nullptr;
}

}  // namespace tonvale::platform

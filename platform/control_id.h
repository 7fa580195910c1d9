#pragma once
// Control ids on widgets: the numeric ids of the dialog templates, kept as a
// dynamic property so any QWidget can carry one. Threads: user-interface thread.

#include <QWidget>

namespace tonvale::platform {

// 0 is "no id" (the value control_id() returns for a widget without one).
void set_control_id(QWidget* widget, int id);
int control_id(const QWidget* widget);

// The first widget in `root`'s subtree (root included, depth first) with this
// id, or nullptr.
QWidget* find_control(QWidget* root, int id);

template <typename T>
T* find_control(QWidget* root, int id) {
    return qobject_cast<T*>(find_control(root, id));
}

}  // namespace tonvale::platform

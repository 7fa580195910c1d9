#pragma once
// What the desktop session offers a long job besides the window: a
// notification (the freedesktop notification service) and progress on the
// program's task bar or dock entry (the launcher entry signal that docks and
// task bars of KDE, GNOME extensions and others read). Both go over the
// session bus through QtDBus and are quietly absent when there is no session
// bus or no one listens: nothing here ever blocks or fails loudly.
//
// Threads: user-interface thread only.

#include <QString>

namespace tonvale::platform {

// The desktop file the launcher entry and the notification name
// (org.tonvale.Tonvale.desktop without ".desktop").
inline constexpr char kDesktopEntryName[] = "org.tonvale.Tonvale";

// True when a session bus is reachable (the calls below then try it).
bool session_bus_present();

// A notification with `summary` and `body` (plain text) from the program
// (org.freedesktop.Notifications.Notify, sent without waiting for an answer).
// Returns false when there is no session bus to send it on.
bool notify_desktop(const QString& summary, const QString& body);

// The launcher entry's progress: `fraction` in 0..1 shows a bar, a negative
// one hides it (com.canonical.Unity.LauncherEntry.Update with "progress"
// and "progress-visible"). Returns false when there is no session bus.
bool show_task_progress(double fraction);

}  // namespace tonvale::platform

#include "platform/desktop_session.h"

#include <algorithm>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QVariantMap>

namespace tonvale::platform {

namespace {

constexpr char kNotifyService[] = "org.freedesktop.Notifications";
constexpr char kNotifyPath[] = "/org/freedesktop/Notifications";
constexpr char kNotifyInterface[] = "org.freedesktop.Notifications";
constexpr char kLauncherInterface[] = "com.canonical.Unity.LauncherEntry";
// Any path: listeners match the signal by its interface and the application
// address it carries.
constexpr char kLauncherPath[] = "/org/tonvale/Tonvale/LauncherEntry";
// How long a notification stays, ms (-1 would leave it to the server).
constexpr int kNotificationTimeout_ms = 8000;

QString launcher_address() {
    return QStringLiteral("application://%1.desktop").arg(QLatin1String(kDesktopEntryName));
}

}  // namespace

bool session_bus_present() { return QDBusConnection::sessionBus().isConnected(); }

bool notify_desktop(const QString& summary, const QString& body) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusMessage call =
        QDBusMessage::createMethodCall(QLatin1String(kNotifyService), QLatin1String(kNotifyPath),
                                       QLatin1String(kNotifyInterface), QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QLatin1String(kDesktopEntryName));
    call << QGuiApplication::applicationDisplayName()  // app_name
         << 0u                                         // replaces_id: a new notification
         << QStringLiteral("tonvale")                  // app_icon: the menu entry's icon
         << summary << body << QStringList() << hints << kNotificationTimeout_ms;
    // No answer is awaited: a missing service only leaves an error reply that
    // nobody reads.
    call.setAutoStartService(false);
    return bus.send(call);
}

bool show_task_progress(double fraction) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusMessage signal = QDBusMessage::createSignal(
        QLatin1String(kLauncherPath), QLatin1String(kLauncherInterface), QStringLiteral("Update"));
    QVariantMap properties;
    const bool visible = fraction >= 0;
    properties.insert(QStringLiteral("progress"), std::clamp(fraction, 0.0, 1.0));
    properties.insert(QStringLiteral("progress-visible"), visible);
    signal << launcher_address() << properties;
    return bus.send(signal);
}

}  // namespace tonvale::platform

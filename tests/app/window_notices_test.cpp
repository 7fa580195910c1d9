// A job's progress and end as the desktop sees them: the task bar's progress
// (the launcher entry's Update signal) and the notification
// (org.freedesktop.Notifications.Notify), received by a stand-in
// notification service on a session bus of the test's own (dbus-daemon),
// while a real cut runs through the real window. The bus is set before Qt
// first asks for the session bus: the case needs a process of its own, as
// ctest gives each.
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sys/types.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QVariantMap>

#include "app/conversion_launcher.h"
#include "app/job_notices.h"
#include "dialogs/progress_dialog.h"
#include "tests/app/window_fixture.h"

namespace tonvale::test {

// The notification service as the desktop runs it, reduced to what it was
// told; it also listens for the launcher entry's signal.
class StandInNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
  public:
    struct Notice {
        QString app_name, summary, body;
        QVariantMap hints;
    };
    struct LauncherUpdate {
        QString app;
        double progress = -1;
        bool visible = false;
    };
    QList<Notice> notices;
    QList<LauncherUpdate> updates;

  public slots:
    uint Notify(const QString& app_name, uint, const QString&, const QString& summary,
                const QString& body, const QStringList&, const QVariantMap& hints, int) {
        notices.append({app_name, summary, body, hints});
        return static_cast<uint>(notices.size());
    }
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }
    void Update(const QString& app, const QVariantMap& properties) {
        updates.append({app, properties.value(QStringLiteral("progress"), -1.0).toDouble(),
                        properties.value(QStringLiteral("progress-visible")).toBool()});
    }
};

namespace {

namespace fs = std::filesystem;
using W = MainWindow;

class WindowNotices : public WindowTest {
  protected:
    void SetUp() override {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty()) GTEST_SKIP() << "dbus-daemon is not installed";
        // A bus of this test's own, before anything in the process asks Qt
        // for the session bus.
        FILE* out = ::popen(
            (daemon.toStdString() + " --session --fork --print-address=1 --print-pid=1").c_str(),
            "r");
        ASSERT_NE(out, nullptr);
        char line[512] = {};
        std::string address, pid;
        if (std::fgets(line, sizeof line, out)) address = line;
        if (std::fgets(line, sizeof line, out)) pid = line;
        ::pclose(out);
        while (!address.empty() && address.back() == '\n') address.pop_back();
        ASSERT_FALSE(address.empty()) << "dbus-daemon gave no address";
        daemon_pid_ = std::atoi(pid.c_str());
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        WindowTest::SetUp();
        install_shipped_settings();

        service_bus_.emplace(QDBusConnection::connectToBus(QString::fromStdString(address),
                                                           QStringLiteral("stand-in-service")));
        ASSERT_TRUE(service_bus_->isConnected());
        ASSERT_TRUE(service_bus_->registerObject(QStringLiteral("/org/freedesktop/Notifications"),
                                                 &service_, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(service_bus_->registerService(QStringLiteral("org.freedesktop.Notifications")));
        ASSERT_TRUE(service_bus_->connect(
            QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
            QStringLiteral("Update"), &service_, SLOT(Update(QString, QVariantMap))));
        out_ = folder_.path() / "out";
        fs::create_directories(out_);
    }

    void TearDown() override {
        job_notices().set_notice_after_ms(JobNotices::kNoticeAfter_ms);
        WindowTest::TearDown();
        if (service_bus_) {
            service_bus_->unregisterService(QStringLiteral("org.freedesktop.Notifications"));
            service_bus_.reset();
            QDBusConnection::disconnectFromBus(QStringLiteral("stand-in-service"));
        }
        if (daemon_pid_ > 0) ::kill(daemon_pid_, SIGTERM);
    }

    pid_t daemon_pid_ = 0;
    std::optional<QDBusConnection> service_bus_;
    StandInNotifications service_;
    fs::path out_;
};

TEST_F(WindowNotices, ALongJobEndedAwayFromTheWindowIsNotifiedAndShownOnTheTaskBar) {
    struct Case {
        const char* name;
        int notice_after_ms;
        bool stop;
        bool away;  // the user turned to another program while it ran
        bool notified;
        const char* input = "tone.wav";  // a name no muxer writes makes the copy fail
    };
    const Case cases[] = {
        {"a finished cut", 0, false, true, true},
        {"a stopped cut", 0, true, true, true},
        {"a failed cut", 0, false, true, true, "tone.xyz"},
        // The user sees the end in the window itself.
        {"a cut watched in the window", 0, false, false, false},
        // The cut takes far less than the program's few seconds.
        {"a short cut", JobNotices::kNoticeAfter_ms, false, true, false},
    };
    // The failed copy offers to write the clip in another format: no.
    services_.on_modal("tonvale::ReencodeDialog", [](QDialog&) { return int(QDialog::Rejected); });
    const QString english_written = shipped_text("english.ini", "DESKTOP", "written");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(out_);
        fs::create_directories(out_);
        service_.notices.clear();
        service_.updates.clear();
        job_notices().set_notice_after_ms(c.notice_after_ms);
        W& w = open_window();
        w.activateWindow();
        ASSERT_TRUE(wait_until([&] { return QApplication::activeWindow() == &w; }));
        static_cast<QComboBox*>(w.control(W::kOutputBox))
            ->setEditText(QString::fromStdString(out_.string()));
        const fs::path input = folder_.path() / c.input;
        fs::copy_file(tone_file(6), input, fs::copy_options::overwrite_existing);
        add({QString::fromStdString(input.string())});
        services_.on_modal("tonvale::ProgressDialog", [&c, &w](QDialog& d) {
            if (c.stop) {
                static_cast<ProgressDialog&>(d).stop_button()->click();
                if (c.away) QApplication::setActiveWindow(nullptr);
                return d.result();
            }
            if (c.away) QTimer::singleShot(0, [] { QApplication::setActiveWindow(nullptr); });
            const int result = d.exec();
            // The desktop gives the focus back to the window, when the user is there.
            if (!c.away) w.activateWindow();
            return result;
        });
        static_cast<QAbstractButton*>(w.control(W::kConvert))->click();
        ASSERT_TRUE(wait_until([&] { return !w.launcher().running(); }, 60000));
        // The bus delivers to the stand-in service on this thread.
        wait_until(
            [&] {
                return !service_.updates.isEmpty() && !service_.updates.last().visible &&
                       (!c.notified || !service_.notices.isEmpty());
            },
            5000);

        ASSERT_FALSE(service_.updates.isEmpty());
        EXPECT_TRUE(service_.updates.first().visible);
        EXPECT_GE(service_.updates.first().progress, 0.0);
        EXPECT_FALSE(service_.updates.last().visible) << "the task bar still shows progress";
        for (const auto& u : service_.updates)
            EXPECT_EQ(u.app, QStringLiteral("application://org.tonvale.Tonvale.desktop"));

        std::vector<std::string> written;
        for (const auto& e : fs::directory_iterator(out_)) written.push_back(e.path().filename());
        if (!c.notified) {
            run_events_for(JobNotices::kFocusSettle_ms + 300);
            EXPECT_TRUE(service_.notices.isEmpty());
        } else {
            ASSERT_EQ(service_.notices.size(), 1);
            const auto& n = service_.notices[0];
            EXPECT_EQ(n.summary, QStringLiteral("Tonvale"));
            EXPECT_EQ(n.hints.value(QStringLiteral("desktop-entry")).toString(),
                      QStringLiteral("org.tonvale.Tonvale"));
            if (c.stop) {
                EXPECT_TRUE(written.empty());
                EXPECT_EQ(n.body, shipped_text("english.ini", "DESKTOP", "stopped"));
            } else if (std::string(c.input) != "tone.wav") {
                // The input named, then the cause.
                EXPECT_TRUE(written.empty());
                const QString failed = shipped_text("english.ini", "DESKTOP", "failed");
                const QString opening =
                    failed.arg(QString::fromUtf8(c.input), QString()).chopped(1);
                EXPECT_TRUE(n.body.startsWith(opening)) << n.body.toStdString();
                EXPECT_GT(n.body.size(), opening.size() + 2) << "no cause";
            } else {
                ASSERT_EQ(written.size(), 1u);
                EXPECT_EQ(n.body, english_written.arg(QString::fromStdString(written[0])));
            }
        }
        window_.reset();
    }
}

// Without a session bus to reach (an address nobody listens on), a long job
// runs and ends as ever: nothing waits for the bus and nothing is said of it.
TEST_F(WindowTest, WithoutASessionBusAJobEndsAsEver) {
    TempDir run;
    const std::string address = "unix:path=" + run.file("no-bus");
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    install_shipped_settings();
    job_notices().set_notice_after_ms(0);
    const fs::path out = folder_.path() / "out";
    fs::create_directories(out);
    W& w = open_window();
    static_cast<QComboBox*>(w.control(W::kOutputBox))
        ->setEditText(QString::fromStdString(out.string()));
    add({QString::fromStdString(tone_file(6))});
    services_.on_modal("tonvale::ProgressDialog", [](QDialog& d) {
        QTimer::singleShot(0, [] { QApplication::setActiveWindow(nullptr); });
        return d.exec();
    });
    QElapsedTimer clock;
    clock.start();
    static_cast<QAbstractButton*>(w.control(W::kConvert))->click();
    ASSERT_TRUE(wait_until([&] { return !w.launcher().running(); }, 60000));
    run_events_for(JobNotices::kFocusSettle_ms + 200);
    EXPECT_LT(clock.elapsed(), 20000);
    ASSERT_EQ(services_.messages.size(), 1);
    EXPECT_EQ(services_.messages[0].text, shipped_text("english.ini", "TISHI", "jqcg"));
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1);
    job_notices().set_notice_after_ms(JobNotices::kNoticeAfter_ms);
}

}  // namespace
}  // namespace tonvale::test

#include "window_notices_test.moc"

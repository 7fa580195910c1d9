#pragma once
// A program folder of its own for each test (setting.ini, languages/), the
// test services answering dialogs, and the real main window on Qt's
// offscreen platform.

#include <memory>
#include <optional>
#include <string>

#include <QApplication>
#include <QMouseEvent>
#include <QString>
#include <gtest/gtest.h>

#include "app/main_window.h"
#include "tests/support/fixtures.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_services.h"

namespace tonvale::test {

// Types `ms` into the four fields of a time entry control (hours, minutes,
// seconds, milliseconds) as the user would; the window is not told.
void set_time(TimeEdit* t, int ms);

// gtest printing of QStrings.
std::ostream& operator<<(std::ostream& out, const QString& s);

class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Copies the shipped setting.ini (and languages/) into the program folder.
    void install_shipped_settings();
    // Writes a setting.ini with these lines.
    void write_settings(const std::string& text);
    std::string settings_value(const std::string& section, const std::string& key) const;
    // A text of the shipped language file `file` (e.g. "english.ini").
    QString shipped_text(const std::string& file, const char* section, const char* key) const;

    MainWindow& open_window();

    // Adds files through the Add button's file dialog.
    void add(const QStringList& paths);

    // A generated tone (wav) of `seconds`, cached across tests.
    static std::string tone_file(double seconds);
    // Duration in ms as the probe reports it.
    static int probed_ms(const std::string& path);

    TempDir folder_;
    platform::TestServices services_;
    std::optional<platform::ScopedServices> scoped_;
    std::unique_ptr<MainWindow> window_;
};

// A left-button mouse event at (x, y) of `target`: the button held for a
// press or a move, let go for a release.
inline void mouse(QWidget* target, QEvent::Type type, int x, int y,
                  Qt::KeyboardModifiers modifiers) {
    const QPointF at(x, y);
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton, held, modifiers);
    QApplication::sendEvent(target, &event);
}

}  // namespace tonvale::test

/*
 * Sets up and clears away the surroundings in which a test drives the real window. SetUp puts the
 * test services and a private program folder in place, the test then writes its settings, and
 * open_window builds the window on top of them. Dialog answers are queued in services_ before the
 * command that asks for them, and results are read back from the window, from services_ or from
 * setting.ini. Helpers that use window_ need open_window first.
 */
#include "tests/app/window_fixture.h"

#include <filesystem>
#include <ostream>

#include "controls/time_edit.h"
#include "dialogs/program_files.h"
#include "engine/input/probe.h"
#include "engine/job/conversion_job.h"
#include "i18n/language.h"
#include "i18n/profile.h"

namespace tonvale::test {

void set_time(TimeEdit* t, int ms) {
    // Each field takes what the larger ones leave over: 3723004 ms gives 1, 2, 3 and 4.
    t->set_field_value(0, ms / 3600000);
    t->set_field_value(1, ms / 60000 % 60);
    t->set_field_value(2, ms / 1000 % 60);
    t->set_field_value(3, ms % 1000);
}

std::ostream& operator<<(std::ostream& out, const QString& s) {
    return out << '"' << s.toStdString() << '"';
}

void WindowTest::SetUp() {
    qt_app();
    scoped_.emplace(services_);
    set_program_files_folder(folder_.path().string());
    std::filesystem::copy(std::filesystem::path(source_dir()) / "res/languages",
                          folder_.path() / "languages", std::filesystem::copy_options::recursive);
}

void WindowTest::TearDown() {
    // The window goes first, while the services and the program folder it was opened with are
    // still in place.
    window_.reset();
    set_program_files_folder({});
    scoped_.reset();
}

void WindowTest::install_shipped_settings() {
    std::filesystem::copy_file(std::filesystem::path(source_dir()) / "res/setting.ini",
                               folder_.path() / "setting.ini",
                               std::filesystem::copy_options::overwrite_existing);
}

void WindowTest::write_settings(const std::string& text) {
    write_file(folder_.file("setting.ini"), text);
}

std::string WindowTest::settings_value(const std::string& section, const std::string& key) const {
    return read_profile_string(folder_.file("setting.ini"), section, key, "<missing>");
}

QString WindowTest::shipped_text(const std::string& file, const char* section,
                                 const char* key) const {
    const LanguageTexts texts = LanguageTexts::read(folder_.file("languages/" + file));
    return QString::fromStdString(texts.text(section, key));
}

MainWindow& WindowTest::open_window() {
    window_ = std::make_unique<MainWindow>();
    window_->show();
    return *window_;
}

void WindowTest::add(const QStringList& paths) {
    services_.file_answers.enqueue(paths);
    window_->add_files();
}

std::string WindowTest::tone_file(double seconds) {
    const std::string name = "app_tone_" + std::to_string(int(seconds * 1000)) + "ms.wav";
    return fixture(name, tone_args(440, seconds, 8000, 1));
}

int WindowTest::probed_ms(const std::string& path) {
    const ProbeResult probed = probe(path);
    EXPECT_GE(probed.code, 0) << path;
    return static_cast<int>(probed.duration_us / 1000);
}

}  // namespace tonvale::test

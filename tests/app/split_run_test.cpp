// A split run through the progress window: every part written, the ending
// message, and a stop that keeps the finished parts only.

#include "app/split_run.h"

#include <QPushButton>
#include <gtest/gtest.h>

#include "dialogs/progress_dialog.h"
#include "i18n/language.h"
#include "tests/support/fixtures.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_services.h"

namespace tonvale::test {
namespace {

TEST(SplitRun, WritesEveryPartAndSaysSo) {
    qt_app();
    platform::TestServices services;
    platform::ScopedServices installed(services);
    TempDir out;
    const std::string input = fixture("split_run_tone.wav", tone_args(440, 3.0, 44100, 2));
    SplitRunRequest request;
    request.input_path = QString::fromStdString(input);
    request.output_folder = QString::fromStdString(out.path().string());
    request.parts = parts_at_times({1.0, 2.0}, 3.0).parts;
    request.parts[1].title = "Middle";
    TempDir settings;
    const SplitRunResult result =
        run_split_in_window(nullptr, request, settings.file("settings.ini"));
    EXPECT_FALSE(result.failed);
    EXPECT_FALSE(result.stopped);
    ASSERT_EQ(result.written.size(), 3);
    EXPECT_TRUE(result.written[1].endsWith(QStringLiteral("/02 - Middle.wav")));
    EXPECT_EQ(names_in(out.path()).size(), 3u);
    ASSERT_EQ(services.messages.size(), 1);
    EXPECT_EQ(services.messages[0].text,
              QString::fromStdString(language_text(texts::split_done)).arg(3));
}

TEST(SplitRun, AStopKeepsOnlyFinishedParts) {
    qt_app();
    platform::TestServices services;
    platform::ScopedServices installed(services);
    // The progress window's Stop is pressed as soon as it shows.
    services.on_modal(QStringLiteral("tonvale::ProgressDialog"), [](QDialog& d) {
        static_cast<ProgressDialog&>(d).stop_button()->click();
        return 0;
    });
    TempDir out;
    const std::string input = fixture("split_run_tone.wav", tone_args(440, 3.0, 44100, 2));
    SplitRunRequest request;
    request.input_path = QString::fromStdString(input);
    request.output_folder = QString::fromStdString(out.path().string());
    request.parts = parts_every(0.5, 3.0).parts;
    TempDir settings;
    const SplitRunResult result = run_split_in_window(nullptr, request, settings.file("s.ini"));
    EXPECT_FALSE(result.failed);
    // Stopped at once: whatever was finished is listed and on disk, nothing else.
    EXPECT_EQ(result.stopped, result.written.size() < 6);
    EXPECT_EQ(names_in(out.path()).size(), static_cast<std::size_t>(result.written.size()));
    ASSERT_EQ(services.messages.size(), 1);
}

}  // namespace
}  // namespace tonvale::test

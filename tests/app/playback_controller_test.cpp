// The playback controller on its own: its states and what each command does
// to them, with a real player session on SDL's dummy audio driver.

#include "app/playback_controller.h"

#include <vector>

#include <gtest/gtest.h>

#include "tests/support/fixtures.h"
#include "tests/support/qt_app.h"

namespace tonvale::test {
namespace {

using State = PlaybackController::State;

class PlaybackControllerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        QObject::connect(&controller_, &PlaybackController::state_changed,
                         [this](State s) { states_.push_back(s); });
    }
    void TearDown() override {
        controller_.stop();
        ASSERT_TRUE(wait_until([&] { return !controller_.active(); }));
    }
    static QString tone() {
        return QString::fromStdString(
            fixture("controller_tone_20s.wav", tone_args(440, 20.0, 8000, 1)));
    }

    PlaybackController controller_;
    std::vector<State> states_;
};

TEST_F(PlaybackControllerTest, PlayPausesResumesAndStopsOneSession) {
    EXPECT_FALSE(controller_.play_pause(QString()));  // no file: nothing
    EXPECT_EQ(controller_.state(), State::Idle);
    EXPECT_EQ(controller_.started(), 0);
    EXPECT_TRUE(states_.empty());

    EXPECT_TRUE(controller_.play_pause(tone()));  // from Idle: a new playback
    EXPECT_EQ(controller_.state(), State::Playing);
    ASSERT_TRUE(wait_until([&] { return controller_.tick() && controller_.started() == 1; }));
    EXPECT_FALSE(controller_.play_pause(tone()));
    EXPECT_EQ(controller_.state(), State::Paused);
    EXPECT_FALSE(controller_.play_pause(tone()));
    EXPECT_EQ(controller_.state(), State::Playing);
    EXPECT_EQ(controller_.started(), 1) << "pause and resume keep the session";

    controller_.stop();
    EXPECT_EQ(controller_.state(), State::Idle);
    EXPECT_EQ(controller_.position_ms(), 0.0);
    EXPECT_TRUE(controller_.play_pause(tone()));  // a new playback from the start
    ASSERT_TRUE(wait_until([&] { return controller_.tick() && controller_.started() == 2; }));
    EXPECT_EQ(states_, (std::vector<State>{State::Playing, State::Paused, State::Playing,
                                           State::Idle, State::Playing}));
}

TEST_F(PlaybackControllerTest, SelectionPlaysFromItsStartUntilStopped) {
    controller_.play_selection(tone(), 5000);
    EXPECT_EQ(controller_.state(), State::Playing);
    EXPECT_TRUE(controller_.selection_playing());
    ASSERT_TRUE(
        wait_until([&] { return controller_.tick() && controller_.position_ms() >= 5000; }));
    EXPECT_EQ(controller_.started(), 1);

    // Play Selection again while playing: the same session seeks back.
    controller_.play_selection(tone(), 1000);
    EXPECT_EQ(controller_.started(), 1);
    EXPECT_TRUE(wait_until([&] { return controller_.position_ms() < 5000; }));

    // The Play button ends the selection and pauses.
    EXPECT_FALSE(controller_.play_pause(tone()));
    EXPECT_FALSE(controller_.selection_playing());
    EXPECT_EQ(controller_.state(), State::Paused);
    controller_.stop();
    EXPECT_EQ(controller_.state(), State::Idle);
    EXPECT_FALSE(controller_.selection_playing());
}

}  // namespace
}  // namespace tonvale::test

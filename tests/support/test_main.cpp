#include <cstdlib>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Headless defaults; a test or the caller's environment may choose others.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("TONVALE_FIXTURE_DIR", TONVALE_DEFAULT_FIXTURE_DIR, 0);
    setenv("TONVALE_BIN_DIR", TONVALE_DEFAULT_BIN_DIR, 0);
    setenv("TONVALE_SOURCE_DIR", TONVALE_DEFAULT_SOURCE_DIR, 0);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

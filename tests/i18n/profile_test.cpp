#include "i18n/profile.h"
#include <gtest/gtest.h>
TEST(Profile, Smoke) { EXPECT_EQ(tonvale::read_profile_string("/nonexistent", "a", "b", "d"), "d"); }

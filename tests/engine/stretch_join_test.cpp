// Reading and planning stretches of one file: removals merged into what is
// kept, kept lists in their own order, and each refusal naming its stretch.

#include "engine/join/stretch_join.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace tonvale;

namespace {

// Checks how a typed list such as "2-3" becomes the stretches of a file to keep. parse_stretches
// reads the text first, then plan_stretches fits the result to the mode and to this length, given
// in microseconds while stretches count milliseconds. Table rows go through both steps, and either
// the kept stretches or the refusal's text is compared.
constexpr std::int64_t kLength = 10'000'000;  // a 10 s file

struct Kept {
    int start_ms;
    int end_ms;  // -1: to the end
};

std::vector<Kept> kept_of(const StretchPlan& plan) {
    std::vector<Kept> out;
    // A stretch that runs to the end is compared by its flag alone, so its end_ms plays no part.
    for (const Stretch& s : plan.kept) out.push_back({s.start_ms, s.to_end ? -1 : s.end_ms});
    return out;
}

StretchPlan plan(StretchMode mode, const std::string& list) {
    std::vector<Stretch> given;
    std::string error;
    // EXPECT is used because ASSERT cannot return from a function with a result; after a failed
    // parse the planning still runs.
    EXPECT_TRUE(parse_stretches(list, given, error)) << error;
    return plan_stretches(mode, given, kLength,
                          mode == StretchMode::Remove ? "--remove" : "--keep");
}

}  // namespace

TEST(StretchPlan, KeepsWhatTheRemovalsLeaveOrTheListInItsOrder) {
    struct Row {
        StretchMode mode;
        const char* list;
        std::vector<Kept> kept;
    };
    // In the merging row, 2-3, 2.5-4 and 4-4.5 become 2-4.5, which with 6-7 leaves 0-2, 4.5-6 and
    // 7 to the end. Kept stretches that touch stay separate, and an end past 10 s means the end of
    // the file.
    const std::vector<Row> table = {
        {StretchMode::Remove, "2-3", {{0, 2000}, {3000, -1}}},
        {StretchMode::Remove, "0-1.5", {{1500, -1}}},
        {StretchMode::Remove, "9-10", {{0, 9000}}},
        {StretchMode::Remove, "9-12", {{0, 9000}}},
        // Unordered, overlapping and touching removals merge.
        {StretchMode::Remove, "6-7,2-3,2.5-4,4-4.5", {{0, 2000}, {4500, 6000}, {7000, -1}}},
        {StretchMode::Keep, "5-6,1-2", {{5000, 6000}, {1000, 2000}}},
        {StretchMode::Keep, "1-2,2-3", {{1000, 2000}, {2000, 3000}}},
        {StretchMode::Keep, "8-20,0-1", {{8000, -1}, {0, 1000}}},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(r.list);
        const StretchPlan p = plan(r.mode, r.list);
        ASSERT_TRUE(p.ok()) << p.error;
        const auto got = kept_of(p);
        // Stops here on a size mismatch, as the loop indexes both vectors by the same k.
        ASSERT_EQ(got.size(), r.kept.size());
        for (std::size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].start_ms, r.kept[k].start_ms) << k;
            EXPECT_EQ(got[k].end_ms, r.kept[k].end_ms) << k;
        }
    }
    EXPECT_DOUBLE_EQ(kept_seconds(plan(StretchMode::Remove, "2-3").kept, kLength), 9.0);
}

TEST(StretchPlan, RefusalsNameTheStretch) {
    struct Row {
        StretchMode mode;
        const char* list;
        const char* said;
    };
    // A start at exactly 10 s is refused although an end past it is accepted. Removals are judged
    // together: 5-11 and 0-5 cover the whole file only once joined.
    const std::vector<Row> table = {
        {StretchMode::Remove, "3-3", "--remove '3-3': the stretch is empty"},
        {StretchMode::Keep, "4-3", "--keep '4-3': END comes before START"},
        {StretchMode::Keep, "1-2,10-11", "--keep '10-11': starts at or past the end"},
        {StretchMode::Remove, "0:01-0:02,1:00-1:30", "--remove '1:00-1:30': starts at or past"},
        {StretchMode::Remove, "0-10", "--remove removes the whole file"},
        {StretchMode::Remove, "5-11,0-5", "--remove removes the whole file"},
        {StretchMode::Keep, "1-5,4-6", "--keep '4-6' overlaps '1-5'"},
        {StretchMode::Keep, "8-12,9-9.5", "--keep '9-9.5' overlaps '8-12'"},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(r.list);
        const StretchPlan p = plan(r.mode, r.list);
        EXPECT_NE(p.error.find(r.said), std::string::npos) << p.error;
    }
}

TEST(StretchPlan, TextsThatAreNoStretchListAreRefused) {
    // Parsed directly, since the plan helper expects parsing to succeed. Among these, "1-2," ends
    // in an empty item and "1.0005-2" is finer than a millisecond.
    for (const char* bad : {"", "5", "1-2-3", "1-2,", "a-2", "1-2x", "-1-2", "1.0005-2"}) {
        std::vector<Stretch> given;
        std::string error;
        EXPECT_FALSE(parse_stretches(bad, given, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

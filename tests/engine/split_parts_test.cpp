// Part lists from split points and from equal lengths, and the parts' file names.

#include "engine/split/split_parts.h"

#include <gtest/gtest.h>

using namespace tonvale;

namespace {

// Holds the two part-list makers and the file namer to tables of expected results. A list is
// tested with ok() before its parts are compared, and a refused one must carry a message. The
// helper reduces a list to start and end seconds so that a whole result compares with one literal;
// track numbers are checked apart from it.
std::vector<std::pair<double, double>> spans(const PartList& list) {
    std::vector<std::pair<double, double>> out;
    for (const auto& p : list.parts) out.emplace_back(p.start_s, p.end_s);
    return out;
}

TEST(SplitParts, TimesMakeContiguousNumberedParts) {
    const PartList list = parts_at_times({10.0, 25.5, 60.0}, 90.0);
    ASSERT_TRUE(list.ok()) << list.error;
    // Three times give four parts, since 0 and the length supply the outer bounds.
    EXPECT_EQ(spans(list), (std::vector<std::pair<double, double>>{
                               {0.0, 10.0}, {10.0, 25.5}, {25.5, 60.0}, {60.0, 90.0}}));
    for (std::size_t k = 0; k < list.parts.size(); ++k)
        EXPECT_EQ(list.parts[k].track, static_cast<int>(k) + 1);
}

TEST(SplitParts, BadTimesAreRefusedWithTheTimeNamed) {
    struct Case {
        std::vector<double> times;
        double length;
        const char* named;  // text the message must hold
    };
    // A time must lie strictly between 0 and the length, and after the one before it. For {30, 20}
    // the message names 20, the time out of order; 90 of 90 would leave an empty last part.
    const Case cases[] = {
        {{}, 90.0, "no split point"},       {{0.0}, 90.0, "00:00.000"},
        {{30.0, 20.0}, 90.0, "00:20.000"},  {{30.0, 30.0}, 90.0, "00:30.000"},
        {{90.0}, 90.0, "01:30.000"},        {{120.0}, 90.0, "02:00.000"},
        {{10.0}, 0.0, "length is unknown"},
    };
    for (const Case& c : cases) {
        const PartList list = parts_at_times(c.times, c.length);
        EXPECT_FALSE(list.ok());
        EXPECT_TRUE(list.parts.empty());
        EXPECT_NE(list.error.find(c.named), std::string::npos) << list.error;
    }
}

TEST(SplitParts, EveryMakesEqualPartsAndAShorterLast) {
    struct Case {
        double every, length;
        std::vector<std::pair<double, double>> want;
    };
    // With 10 s parts a rest of 0.9 s joins the part before and 1.0 s stands alone. With 0.5 s
    // parts, 1.2 s leaves 0.2 s, less than half of 0.5, so it joins.
    const Case cases[] = {
        {600.0, 1500.0, {{0, 600}, {600, 1200}, {1200, 1500}}},
        {600.0, 1200.0, {{0, 600}, {600, 1200}}},          // no empty last part
        {600.0, 1200.0004, {{0, 600}, {600, 1200.0004}}},  // a sliver joins the part before
        {600.0, 100.0, {{0, 100}}},
        {10.0, 30.041, {{0, 10}, {10, 20}, {20, 30.041}}},  // encoder padding: no 41 ms part
        {10.0, 30.9, {{0, 10}, {10, 20}, {20, 30.9}}},
        {10.0, 31.0, {{0, 10}, {10, 20}, {20, 30}, {30, 31}}},  // a whole second is a part
        {0.5, 1.2, {{0, 0.5}, {0.5, 1.2}}},  // short parts: under half a part joins
    };
    for (const Case& c : cases) {
        const PartList list = parts_every(c.every, c.length);
        ASSERT_TRUE(list.ok()) << list.error;
        EXPECT_EQ(spans(list), c.want) << c.every << " of " << c.length;
    }
    EXPECT_FALSE(parts_every(0.0, 100.0).ok());
    EXPECT_FALSE(parts_every(-5.0, 100.0).ok());
    EXPECT_FALSE(parts_every(1.0, 5000.0).ok());  // 5000 parts
    EXPECT_TRUE(parts_every(5.0, 4995.0).ok());   // 999 parts
}

TEST(SplitParts, FileTitles) {
    SplitPart titled;
    titled.track = 3;
    titled.title = "Blue / Green";
    EXPECT_EQ(part_file_title(titled, "Album", 12), "03 - Blue _ Green");
    titled.title = "  ..hidden\t";
    EXPECT_EQ(part_file_title(titled, "Album", 12), "03 - ..hidden");
    SplitPart plain;
    plain.track = 7;
    EXPECT_EQ(part_file_title(plain, "Concert 2024", 12), "Concert 2024 07");
    // The part count sets the padding: 150 parts turn 7 into 007, while 12 or even 2 parts give
    // 07.
    EXPECT_EQ(part_file_title(plain, "Concert", 150), "Concert 007");
    // A lone dot is dropped as a base name, leaving just the number.
    EXPECT_EQ(part_file_title(plain, ".", 12), "07");
    plain.title = "   ";
    EXPECT_EQ(part_file_title(plain, "Show", 2), "Show 07");
}

}  // namespace

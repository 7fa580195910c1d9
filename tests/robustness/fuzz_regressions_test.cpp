// Replays every kept fuzz input (fuzz/regressions/<target>/*) through the
// target that found it. Under the sanitizer build this also catches the
// memory errors and leaks they once caused.

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <sys/resource.h>
#include <vector>

#include <gtest/gtest.h>

#include "fuzz/targets/fuzz_target.h"
#include "tests/support/fixtures.h"

namespace fs = std::filesystem;
using Target = std::function<std::string(const std::uint8_t*, std::size_t)>;

namespace {

const std::map<std::string, Target>& targets() {
    static const std::map<std::string, Target> all = {
        {"probe", tonvale::fuzz::probe_target},     {"time_code", tonvale::fuzz::time_code_target},
        {"ini", tonvale::fuzz::ini_target},         {"rate_text", tonvale::fuzz::rate_text_target},
        {"convert", tonvale::fuzz::convert_target}, {"cue_sheet", tonvale::fuzz::cue_sheet_target},
    };
    return all;
}

std::vector<fs::path> kept_inputs(const std::string& target) {
    std::vector<fs::path> files;
    const fs::path dir = fs::path(TONVALE_FUZZ_DIR) / "regressions" / target;
    if (fs::is_directory(dir))
        for (const auto& e : fs::directory_iterator(dir))
            if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

long peak_rss_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

}  // namespace

// One test per target, so a target's open finding does not hide the others.
class KeptInputs : public testing::TestWithParam<std::string> {};

TEST_P(KeptInputs, EachKeepsItsPromise) {
    const Target& target = targets().at(GetParam());
    for (const fs::path& file : kept_inputs(GetParam())) {
        const std::string bytes = tonvale::test::read_file(file.string());
        const std::string broken =
            target(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        EXPECT_EQ(broken, "") << GetParam() << "/" << file.filename().string();
    }
}

std::vector<std::string> target_names() {
    std::vector<std::string> names;
    for (const auto& entry : targets()) names.push_back(entry.first);
    return names;
}

INSTANTIATE_TEST_SUITE_P(FuzzRegressions, KeptInputs, testing::ValuesIn(target_names()),
                         [](const auto& info) { return info.param; });

TEST(FuzzRegressions, InputsAreFound) {
    // The folders ship with the source; none found means the path is wrong.
    EXPECT_FALSE(kept_inputs("probe").empty()) << "no input under " << TONVALE_FUZZ_DIR;
}

// A 100-byte file once made opening it allocate and zero 1.9 GB.
TEST(FuzzRegressions, AHugeClaimedTagDoesNotEatMemory) {
    const auto inputs = kept_inputs("probe");
    const auto it = std::find_if(inputs.begin(), inputs.end(), [](const fs::path& p) {
        return p.filename() == "wav-riff-info-2gb-tag";
    });
    ASSERT_NE(it, inputs.end());
    const std::string bytes = tonvale::test::read_file(it->string());
    const long before = peak_rss_mb();
    tonvale::fuzz::probe_target(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    const long grown = peak_rss_mb() - before;
    EXPECT_LT(grown, 400) << "peak resident memory grew by " << grown << " MB";
}

#pragma once
// tonvale-cli cut FILE --remove START-END[,...] / --keep START-END[,...]:
// the file without some stretches, or several stretches joined (or, with
// --separate, each in a file of its own), beside the cut's one clip.

#include <memory>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace tonvale::cli {

struct CutRangeOptions {
    std::vector<std::string> remove, keep;  // one entry per option given
    bool separate = false;
    bool dry_run = false;
    bool given() const { return !remove.empty() || !keep.empty() || separate || dry_run; }
};

// What the cut command reads for every kind of cut.
struct CutCommonOptions {
    std::string input, out, format, bit_rate, sample_rate;
    bool reencode = false;
    bool quiet = false;
};

// Adds --remove, --keep, --separate and --dry-run to the cut command.
std::shared_ptr<CutRangeOptions> add_cut_range_options(CLI::App& app);

// The help lines for them, for the command's footer.
const char* cut_range_help();

// Runs a cut with --remove or --keep. `clip_points_given`: --start or --end
// was given too (refused: they are another kind of cut).
int run_cut_ranges(const CutRangeOptions& ranges, const CutCommonOptions& common,
                   bool clip_points_given);

}  // namespace tonvale::cli

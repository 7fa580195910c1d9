// tonvale-cli merge: the window's Merge on the command line.

#include <cstdio>
#include <sys/stat.h>

#include "cli/command.h"
#include "cli/job_runner.h"
#include "engine/output_naming.h"
#include "engine/probe.h"

namespace tonvale::cli {
namespace {

constexpr const char* kUsage =
    "merge FILE FILE... --out DIR [--bitrate BPS] [--sample-rate HZ] [--channels N]";

int usage() {
    std::fprintf(stderr, "usage: tonvale-cli %s\n", kUsage);
    return kExitUsage;
}

int run_merge_command(const std::vector<std::string>& raw) {
    ParsedArgs args;
    if (!parse_args(raw, {"out", "bitrate", "sample-rate", "channels"}, {}, args)) return usage();
    if (args.positional.size() < 2 || !args.has("out") || args.find("out")->empty()) return usage();
    const auto bit_rate = positive_option(args, "bitrate", 128000);
    const auto sample_rate = positive_option(args, "sample-rate", 44100);
    const auto channels = positive_option(args, "channels", 2);
    if (!bit_rate || !sample_rate || !channels) return usage();
    if (args.positional.size() > static_cast<std::size_t>(kMaxInputs)) {
        std::fprintf(stderr, "tonvale-cli: a merge takes at most %d files\n", kMaxInputs);
        return kExitFailed;
    }

    av_log_set_level(AV_LOG_QUIET);
    ConversionJob job;
    std::vector<MergeItem> items;
    for (const auto& path : args.positional) {
        job.probe_path = path;
        FailureCause refused;
        const int probed = probe(job, nullptr, &refused);
        if (!probe_accepted(probed, job)) {
            report_refused_input(path, refused);
            return kExitFailed;
        }
        // As the merge list holds it: the whole file, in whole milliseconds.
        const long long ms = job.media_duration / 1000;
        items.push_back({path, 0, ms > 2147483647LL ? 2147483647 : static_cast<int>(ms)});
    }
    const std::string folder = *args.find("out");

    std::string output_path;
    const EncodeParams params{*bit_rate, *sample_rate, *channels};
    switch (fill_merge_job(job, items, folder, ".mp3", params, output_path)) {
        case FillResult::Ok:
            break;
        case FillResult::NoTitle:
            for (const auto& path : args.positional)
                if (!path_title(path))
                    report(path, "its name has no extension, so no output name can be made");
            return kExitFailed;
        default:
            return usage();
    }
    if (!output_folder_ready(folder, estimated_output_bytes(job, 0))) return kExitFailed;

    const RunOutcome outcome = run_job(job, "merge");
    output_path = job.output_paths[0];  // the name it finally took
    if (outcome.all_done) {
        std::printf("%s\n", output_path.c_str());
        return kExitOk;
    }
    if (outcome.stopped) {
        struct stat st;
        if (lstat(output_path.c_str(), &st) == 0)
            report(output_path, "merge stopped during the last file; the output ends there");
        else
            std::fprintf(stderr, "tonvale-cli: merge stopped; no output was kept\n");
        return kExitFailed;
    }
    const int failed = outcome.failed_input >= 0 ? outcome.failed_input : 0;
    report(args.positional[static_cast<std::size_t>(failed)], outcome.cause);
    return kExitFailed;
}

const Registration reg({"merge", kUsage, run_merge_command});

}  // namespace
}  // namespace tonvale::cli

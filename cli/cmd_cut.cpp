// tonvale-cli cut: the window's Convert, with its MP3 retry, on the command line.

#include <cstdio>
#include <sys/stat.h>

#include "cli/command.h"
#include "cli/job_runner.h"
#include "engine/probe.h"
#include "engine/time_code.h"

namespace tonvale::cli {
namespace {

constexpr const char* kUsage =
    "cut FILE --start HH:MM:SS.mmm --end HH:MM:SS.mmm --out DIR [--reencode] [--bitrate BPS] "
    "[--sample-rate HZ]";

int usage() {
    std::fprintf(stderr, "usage: tonvale-cli %s\n", kUsage);
    return kExitUsage;
}

// Runs one filled cut; on success prints the output path (the name the
// output finally took). `format_refused`: the output's format could not take
// the clip, so another format may.
bool run_cut(ConversionJob& job, const std::string& input, const char* label, bool& stopped,
             bool& format_refused) {
    const RunOutcome outcome = run_job(job, label);
    stopped = outcome.stopped;
    format_refused = outcome.failure.format_refused;
    const std::string& output_path = job.output_paths[0];
    if (outcome.all_done) {
        std::printf("%s\n", output_path.c_str());
        return true;
    }
    if (outcome.stopped) {
        struct stat st;
        if (lstat(output_path.c_str(), &st) == 0)
            report(input, "stopped; the shorter clip is in " + output_path);
        else
            report(input, "stopped; no output was kept");
        return false;
    }
    report(input, outcome.cause);
    return false;
}

int run_cut_command(const std::vector<std::string>& raw) {
    ParsedArgs args;
    if (!parse_args(raw, {"start", "end", "out", "bitrate", "sample-rate"}, {"reencode"}, args))
        return usage();
    if (args.positional.size() != 1 || !args.has("start") || !args.has("end") || !args.has("out"))
        return usage();
    const auto bit_rate = positive_option(args, "bitrate", 128000);
    const auto sample_rate = positive_option(args, "sample-rate", 44100);
    if (!bit_rate || !sample_rate) return usage();

    CutRequest request;
    request.input_path = args.positional[0];
    request.start_ms = parse_time_code(*args.find("start"));
    request.end_ms = parse_time_code(*args.find("end"));
    request.output_folder = *args.find("out");
    if (request.end_ms <= request.start_ms) {
        std::fprintf(stderr, "tonvale-cli: the end point must come after the start point\n");
        return kExitUsage;
    }
    if (request.output_folder.empty()) return usage();

    av_log_set_level(AV_LOG_QUIET);
    ConversionJob job;
    job.probe_path = request.input_path;
    FailureCause refused;
    const int probed = probe(job, nullptr, &refused);
    if (!probe_accepted(probed, job)) {
        report_refused_input(request.input_path, refused);
        return kExitFailed;
    }
    const std::int64_t input_duration = job.media_duration;

    // The input is never renamed: a mislabelled file gets the container of
    // what it really holds.
    const std::string real_ext = real_format_extension(job);
    bool stopped = false;
    if (!args.has("reencode")) {
        request.output_extension = real_ext;
        std::string output_path;
        const FillResult filled = fill_cut_job(job, request, output_path);
        if (filled == FillResult::NoTitle) {
            report(request.input_path, "its name has no extension, so no output name can be made");
            return kExitFailed;
        }
        if (!output_folder_ready(request.output_folder,
                                 estimated_output_bytes(job, input_duration)))
            return kExitFailed;
        bool format_refused = false;
        if (run_cut(job, request.input_path, "cut", stopped, format_refused)) return kExitOk;
        // Only a format that cannot take the clip is worth another format.
        if (stopped || !format_refused) return kExitFailed;
        report(request.input_path, "the packet copy failed; writing the clip as MP3 instead");
    }

    request.output_extension.clear();
    const EncodeParams params{*bit_rate, *sample_rate, 2};
    std::string output_path;
    if (fill_reencode_cut_job(job, request, params, output_path) == FillResult::NoTitle) {
        report(request.input_path, "its name has no extension, so no output name can be made");
        return kExitFailed;
    }
    if (!output_folder_ready(request.output_folder, estimated_output_bytes(job, input_duration)))
        return kExitFailed;
    bool format_refused = false;
    return run_cut(job, request.input_path, "cut (MP3)", stopped, format_refused) ? kExitOk
                                                                                  : kExitFailed;
}

const Registration reg({"cut", kUsage, run_cut_command});

}  // namespace
}  // namespace tonvale::cli

// tonvale-cli cut: the window's Convert, with its MP3 retry, on the command line.

#include <CLI/CLI.hpp>
#include <climits>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>

#include "cli/command.h"
#include "cli/cut_ranges.h"
#include "cli/encoder_limits.h"
#include "cli/job_runner.h"
#include "cli/options.h"
#include "cli/stop_signals.h"
#include "engine/input/probe.h"
#include "engine/time/time_code.h"

namespace tonvale::cli {
namespace {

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
        for (const std::string& n : job.notices) notice(input + ": " + n);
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

struct CutOptions {
    std::string input, start, end, out, bit_rate, sample_rate, format;
    bool reencode = false;
    bool quiet = false;
};

// A start at or past the end of the file is refused; an end past it is said
// (the clip then ends with the file).
bool within_file(const ConversionJob& job, const CutRequest& request, const CutOptions& o) {
    if (job.media_duration <= 0) return true;  // length unknown: the worker finds out
    const long long length_ms = static_cast<long long>(job.media_duration) / 1000;
    const std::string length =
        format_time_code(length_ms > INT32_MAX ? INT32_MAX : static_cast<int>(length_ms));
    if (request.start_ms >= length_ms) {
        std::fprintf(stderr, "tonvale-cli: --start '%s' is not before the end of %s (%s)\n",
                     o.start.c_str(), request.input_path.c_str(), length.c_str());
        return false;
    }
    if (request.end_ms > length_ms)
        notice("--end '" + o.end + "' lies past the end of " + request.input_path + " (" + length +
               "); the clip ends there");
    return true;
}

int run_cut_command(const CutOptions& o) {
    set_quiet(o.quiet);
    const auto start_ms = time_option("--start", o.start);
    if (!start_ms) return kExitUsage;
    const auto end_ms = time_option("--end", o.end);
    if (!end_ms) return kExitUsage;
    if (*end_ms <= *start_ms) {
        std::fprintf(stderr, "tonvale-cli: --end '%s' must come after --start '%s'\n",
                     o.end.c_str(), o.start.c_str());
        return kExitUsage;
    }
    if (o.out.empty()) {
        std::fprintf(stderr, "tonvale-cli: --out '': no output folder given\n");
        return kExitUsage;
    }
    const auto settings = encode_settings_option(o.format, o.bit_rate, o.sample_rate, o.reencode);
    if (!settings) return kExitUsage;
    const EncodeParams params = *settings;

    CutRequest request;
    request.input_path = o.input;
    request.start_ms = *start_ms;
    request.end_ms = *end_ms;
    request.output_folder = o.out;

    ConversionJob job;
    job.probe_path = request.input_path;
    FailureCause refused;
    const int probed = probe(job, stop_flag(), &refused);
    if (stopped_before_start()) return kExitFailed;
    if (!probe_accepted(probed, job)) {
        report_refused_input(request.input_path, refused);
        return kExitFailed;
    }
    if (!within_file(job, request, o)) return kExitUsage;
    const std::int64_t input_duration = job.media_duration;

    // The input is never renamed: a mislabelled file gets the container of
    // what it really holds.
    const std::string real_ext = real_format_extension(job);
    bool stopped = false;
    if (!o.reencode) {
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
        notice(request.input_path + ": the packet copy failed; writing the clip as " +
               output_format(params.format).label + " instead");
    }

    request.output_extension.clear();
    std::string output_path;
    if (fill_reencode_cut_job(job, request, params, output_path) == FillResult::NoTitle) {
        report(request.input_path, "its name has no extension, so no output name can be made");
        return kExitFailed;
    }
    if (!output_folder_ready(request.output_folder, estimated_output_bytes(job, input_duration)))
        return kExitFailed;
    bool format_refused = false;
    const std::string what = std::string("cut (") + output_format(params.format).label + ")";
    return run_cut(job, request.input_path, what.c_str(), stopped, format_refused) ? kExitOk
                                                                                   : kExitFailed;
}

std::function<int()> attach(CLI::App& app) {
    auto o = std::make_shared<CutOptions>();
    app.add_option("FILE", o->input, "The audio file to cut (never changed)")
        ->required()
        ->type_name("");
    CLI::Option* start = app.add_option("-s,--start", o->start, "Where the clip starts");
    CLI::Option* end = app.add_option("-e,--end", o->end, "Where the clip ends (after --start)");
    start->type_name("TIME");
    end->type_name("TIME");
    app.add_option("-o,--out", o->out, "The folder to write the clip in")
        ->required()
        ->type_name("DIR");
    add_reencode_options(app, "Re-encode the clip (to --format) instead of copying the audio",
                         o->reencode, o->bit_rate, o->sample_rate, &o->format);
    app.add_flag("-q,--quiet", o->quiet, "Print nothing on stderr but errors");
    auto ranges = add_cut_range_options(app);
    app.footer(
        "Prints the path of the clip on stdout. The clip is named after FILE, with (0), (1), ...\n"
        "when the name is taken. Without --reencode the clip keeps the input's format and\n"
        "starts and ends at whole packets (PCM, FLAC and MP3: at the sample; Ogg Opus,\n"
        "Ogg Vorbis and m4a: as near the sample as their container's trims and FFmpeg\n"
        "allow, see the README; where an edge cannot be exact, stderr says why); when the\n"
        "packets cannot be copied into their container, the clip is written as MP3\n"
        "(128k, 44100 Hz) instead, or in the --format given.\n"
        "FORMAT: " +
        output_format_names() +
        ".\n"
        "TIME: seconds (90, 90.5, 200ms), MM:SS(.fff) or HH:MM:SS(.fff), at most 3 decimals.\n"
        "An --end past the end of the file ends the clip with the file (said on stderr).\n"
        "BPS and HZ take 128000 or 128k, 44100 or 44.1k; a value the format's encoder cannot\n"
        "write exactly is refused with the list of values it takes.\n" +
        cut_range_help());
    return [o, ranges, start, end] {
        const bool points = start->count() > 0 || end->count() > 0;
        if (ranges->given())
            return run_cut_ranges(
                *ranges,
                {o->input, o->out, o->format, o->bit_rate, o->sample_rate, o->reencode, o->quiet},
                points);
        for (const CLI::Option* point : {start, end})
            if (point->count() == 0) {
                std::fprintf(stderr, "tonvale-cli: %s is required (or --remove or --keep)\n",
                             point->get_name().c_str());
                return kExitUsage;
            }
        return run_cut_command(*o);
    };
}

const Registration reg({"cut", "Cut a clip out of an audio file", attach});

}  // namespace
}  // namespace tonvale::cli

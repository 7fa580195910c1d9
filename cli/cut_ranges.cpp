// tonvale-cli cut --remove / --keep: stretches of one file, joined without
// re-encoding (engine/join/stretch_join.h) or each written as a clip.

#include "cli/cut_ranges.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/encoder_limits.h"
#include "cli/job_runner.h"
#include "cli/json.h"
#include "cli/options.h"
#include "cli/stop_signals.h"
#include "engine/input/probe.h"
#include "engine/job/launch_checks.h"
#include "engine/join/stretch_join.h"
#include "engine/output/output_naming.h"
#include "engine/split/split_parts.h"

namespace tonvale::cli {
namespace {

// Gives a bare JSON number, so callers print it without quotes. Three decimals hold a whole
// millisecond: 2500 ms divided by 1000.0 prints as 2.500.
std::string seconds_json(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", s);
    return text;
}

// The bytes a copy of `seconds` of the input writes, for the free-space check.
std::uint64_t copy_bytes(const std::string& input, double seconds, std::int64_t length_us) {
    const double whole = static_cast<double>(total_file_bytes({input}));
    // An unknown length (0) counts as the whole file. The clamp keeps a stretch that reaches past
    // the end from asking for more than that.
    const double share = length_us > 0 ? std::clamp(seconds / (length_us / 1e6), 0.0, 1.0) : 1.0;
    // The 5 percent and 64 KiB are headroom over the plain share. For 60 s of a 600 s file of
    // 10,000,000 bytes: 0.1 of it is 1,000,000, times 1.05 is 1,050,000, plus 65,536 makes
    // 1,115,536.
    return static_cast<std::uint64_t>(whole * share * 1.05 + 64 * 1024);
}

// The clip request of one kept stretch; one to the end asks past the end
// (the clip then ends with the file).
CutRequest stretch_request(const CutCommonOptions& c, const Stretch& s, std::int64_t length_us) {
    CutRequest request;
    request.input_path = c.input;
    request.start_ms = s.start_ms;
    // One second beyond the length in whole milliseconds, so the division's rounding down cannot
    // cut the tail off: 90,000,500 us gives 90,000 + 1000 = 91,000. With no known length the
    // largest int stands in for the end.
    const long long past_end = length_us > 0 ? length_us / 1000 + 1000 : INT_MAX;
    // The sum is made in long long and capped before the cast, because a very long input's
    // milliseconds may not fit the int that end_ms takes.
    request.end_ms = s.to_end ? static_cast<int>(std::min<long long>(past_end, INT_MAX)) : s.end_ms;
    request.output_folder = c.out;
    return request;
}

// Runs a filled job; on success prints the output's path and the job's
// notices. `what` names the output in texts ("part 2").
bool run_filled(ConversionJob& job, const CutCommonOptions& c, const char* label,
                bool& format_refused) {
    const RunOutcome outcome = run_job(job, label);
    // Set whether the run succeeded or not, so a caller can read it after a false return to decide
    // whether to suggest --reencode.
    format_refused = outcome.failure.format_refused;
    // The job wrote straight into the folder under its final name.
    const bool done = finish_output(outcome, job, c.input, "output",
                                    [](const std::string& written) { return written; });
    // Piped output is buffered in blocks; flushing here lets a reader see this clip's path while
    // the next one is still being made.
    if (done) std::fflush(stdout);
    return done;
}

// Ends a copy that the format does not allow, naming the way out. With the codec "xyz" the text
// starts "xyz audio cannot be joined"; with an empty one it starts "its audio cannot be joined".
void say_copy_refused(const CutCommonOptions& c, const std::string& codec) {
    report(c.input, (codec.empty() ? std::string("its audio") : codec + " audio") +
                        " cannot be joined without re-encoding; add --reencode [--format " +
                        output_format_names() + "]");
}

// The kept stretches, each as a clip of its own or, joined, as one.
int write_clips(const CutCommonOptions& c, const std::vector<Stretch>& kept, std::int64_t length_us,
                const EncodeParams& params, const std::string& real_ext, bool separate) {
    // The title is needed for numbered names, but it is checked before the loop, so a name without
    // an extension fails before any clip is written.
    const auto title = path_title(c.input);
    if (!title) {
        report(c.input, "its name has no extension, so no output name can be made");
        return kExitFailed;
    }
    const int count = static_cast<int>(kept.size());
    // Clips are made one after another, and the first failure ends the loop. Clips finished by
    // then are left in the folder, with their paths already printed.
    for (int k = 0; k < count; ++k) {
        const Stretch& s = kept[static_cast<std::size_t>(k)];
        CutRequest request = stretch_request(c, s, length_us);
        ConversionJob job;
        std::string output_path;
        if (c.reencode) {
            fill_reencode_cut_job(job, request, params, output_path);
        } else {
            request.output_extension = real_ext;
            fill_cut_job(job, request, output_path);
        }
        if (separate) {
            // Named as a split's parts are: "<title> 01", "<title> 02", ...
            SplitPart part;
            // The stretch is dressed as a split part so that part_file_title can name it. Numbers
            // follow the order of `kept`, starting at 1, and `count` goes along as the total.
            part.start_s = s.start_ms / 1000.0;
            part.end_s = stretch_end_seconds(s, length_us);
            part.track = k + 1;
            // The extension must match what is written: the chosen format's when re-encoding,
            // otherwise the one the probe found, and the input's own if the probe gave none.
            const std::string ext = c.reencode ? std::string(output_format(params.format).extension)
                                    : real_ext.empty() ? path_extension(c.input)
                                                       : real_ext;
            // Replaces the path chosen by the fill call above, so it has to come after it. Earlier
            // clips are already on disk when this name is picked.
            job.output_paths[0] =
                unique_output_path(c.out, part_file_title(part, *title, count), ext);
        }
        const double seconds = stretch_end_seconds(s, length_us) - s.start_ms / 1000.0;
        // Asked again for each clip, since the ones before it have used up space. A re-encode is
        // measured from the filled job, a copy from its share of the input's bytes.
        if (!output_folder_ready(c.out, c.reencode ? estimated_output_bytes(job, length_us)
                                                   : copy_bytes(c.input, seconds, length_us)))
            return kExitFailed;
        bool format_refused = false;
        if (!run_filled(job, c, c.reencode ? "cut (re-encoding)" : "cut", format_refused)) {
            // The hint would be pointless with --reencode already given. No seam_info was read on
            // this path, so there is no codec to name.
            if (format_refused && !c.reencode) say_copy_refused(c, {});
            return kExitFailed;
        }
    }
    return kExitOk;
}

// Two or more stretches joined without re-encoding.
int write_join(const CutCommonOptions& c, const std::vector<Stretch>& kept, std::int64_t length_us,
               const std::string& real_ext) {
    // Asked before a job is filled, so audio that cannot be joined by copying is refused before
    // anything is written.
    const SeamInfo seams = seam_info(c.input);
    if (seams.kind == SeamKind::NotJoinable) {
        say_copy_refused(c, seams.codec);
        return kExitFailed;
    }
    ConversionJob job;
    std::string output_path;
    const std::string ext = real_ext.empty() ? path_extension(c.input) : real_ext;
    if (fill_stretch_join_job(job, c.input, kept, c.out, ext, output_path) != FillResult::Ok) {
        report(c.input, "its name has no extension, so no output name can be made");
        return kExitFailed;
    }
    if (!output_folder_ready(c.out, copy_bytes(c.input, kept_seconds(kept, length_us), length_us)))
        return kExitFailed;
    bool format_refused = false;
    if (!run_filled(job, c, "cut", format_refused)) {
        // The run itself can still refuse the format after seam_info let it through; the same hint
        // then names the codec found above.
        if (format_refused) say_copy_refused(c, seams.codec);
        return kExitFailed;
    }
    // Each seam's notice (m4a: what it kept; MP3: made anew, or whole frames
    // and why) came with the job's, printed with the path.
    return kExitOk;
}

// Two or more stretches joined and re-encoded: one merge whose rows are the
// stretches of FILE, each decoded to the sample, with FILE's tags and cover.
int write_reencoded_join(const CutCommonOptions& c, const std::vector<Stretch>& kept,
                         std::int64_t length_us, const EncodeParams& params) {
    ConversionJob job;
    std::string output_path;
    if (fill_stretch_reencode_job(job, c.input, kept, length_us, c.out, params, output_path) !=
        FillResult::Ok) {
        report(c.input, "its name has no extension, so no output name can be made");
        return kExitFailed;
    }
    // The estimate reads the filled job, so this check has to follow the fill.
    if (!output_folder_ready(c.out, estimated_output_bytes(job, length_us))) return kExitFailed;
    // Needed for the call but not read afterwards: the hint it serves is to add --reencode, which
    // is already on here.
    bool format_refused = false;
    return run_filled(job, c, "cut (re-encoding)", format_refused) ? kExitOk : kExitFailed;
}

}  // namespace

// CLI11 keeps references to the fields bound below and writes to them while parsing, so the caller
// must hold the returned pointer until the command has run.
std::shared_ptr<CutRangeOptions> add_cut_range_options(CLI::App& app) {
    auto o = std::make_shared<CutRangeOptions>();
    // A vector option would otherwise take several values in a row and could swallow the FILE
    // after it. One value per use, with TakeAll, still lets the option be repeated.
    app.add_option("--remove", o->remove,
                   "Write FILE without these stretches (START-END, comma separated, or the "
                   "option again)")
        ->type_name("STRETCHES")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_option("--keep", o->keep, "Write these stretches joined, in the order given")
        ->type_name("STRETCHES")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_flag("--separate", o->separate, "With --keep: each stretch in a file of its own");
    app.add_flag("--dry-run", o->dry_run,
                 "With --remove or --keep: print the stretches kept as JSON lines, write nothing");
    return o;
}

// The JSON keys named in this text are the ones run_cut_ranges prints for a dry run; change both
// together.
const char* cut_range_help() {
    return "Instead of --start and --end, --remove writes FILE without the stretches given\n"
           "(overlapping ones are merged) and --keep writes the stretches given, joined in their\n"
           "order (with --separate: each in a file of its own, named as split parts are).\n"
           "STRETCHES: START-END[,START-END...], e.g. 0-2.5,1:10-1:20.5. Without --reencode the\n"
           "packets are copied: PCM and FLAC seams are exact to the sample; an MP3 seam has its\n"
           "few frames around it encoded anew (within half a frame of exact), m4a seams meet at\n"
           "whole frames (said on stderr, seam by seam); other formats need --reencode.\n"
           "--dry-run prints one JSON object a line per stretch kept (stretch, start, end,\n"
           "length in seconds), then one for the whole (stretches, length, input_length).\n";
}

// Goes from cheap checks to costly ones: option clashes, then stretch lists and encode settings,
// then the probe, the plan and the writing. Requests that cannot be met as typed, including
// stretches the plan rejects, return kExitUsage; trouble with the file or the writing returns
// kExitFailed.
int run_cut_ranges(const CutRangeOptions& r, const CutCommonOptions& c, bool clip_points_given) {
    set_quiet(c.quiet);
    if (clip_points_given) {
        std::fprintf(stderr,
                     "tonvale-cli: --start and --end cut one clip; they do not go with "
                     "--remove or --keep\n");
        return kExitUsage;
    }
    if (!r.remove.empty() && !r.keep.empty()) {
        std::fprintf(stderr, "tonvale-cli: give either --remove or --keep, not both\n");
        return kExitUsage;
    }
    // Reached with --separate or --dry-run alone; when both are given, the text names --separate.
    if (r.remove.empty() && r.keep.empty()) {
        std::fprintf(stderr, "tonvale-cli: %s needs --remove or --keep\n",
                     r.separate ? "--separate" : "--dry-run");
        return kExitUsage;
    }
    if (r.separate && r.keep.empty()) {
        std::fprintf(stderr, "tonvale-cli: --separate goes with --keep\n");
        return kExitUsage;
    }
    // The checks above leave exactly one of the two lists filled, so this one bool picks the list,
    // the option name for messages and the plan's mode.
    const bool removing = !r.remove.empty();
    const char* option = removing ? "--remove" : "--keep";
    std::vector<Stretch> given;
    // All lists go into one vector, so "--keep 0-2 --keep 5-6" asks for the same as "--keep
    // 0-2,5-6".
    for (const std::string& list : removing ? r.remove : r.keep) {
        std::string error;
        if (!parse_stretches(list, given, error)) {
            std::fprintf(stderr, "tonvale-cli: %s %s\n", option, error.c_str());
            return kExitUsage;
        }
    }
    if (c.out.empty()) {
        std::fprintf(stderr, "tonvale-cli: --out '': no output folder given\n");
        return kExitUsage;
    }
    // Read without --reencode too, which then yields settings the copying paths do not use. A
    // refusal has already been printed by the callee.
    const auto settings = encode_settings_option(c.format, c.bit_rate, c.sample_rate, c.reencode);
    if (!settings) return kExitUsage;

    const ProbeResult probed = probe(c.input, stop_flag());
    // Looked at before the probe's verdict, so a probe cut short by a stop signal is not reported
    // as a bad input.
    if (stopped_before_start()) return kExitFailed;
    if (!probed.accepted()) {
        report_refused_input(c.input, probed.cause);
        return kExitFailed;
    }
    const std::int64_t length_us = probed.duration_us;
    const StretchPlan plan = plan_stretches(removing ? StretchMode::Remove : StretchMode::Keep,
                                            given, length_us, option);
    if (!plan.ok()) {
        report(c.input, plan.error);
        return kExitUsage;
    }
    for (const std::string& n : plan.notices) notice(c.input + ": " + n);

    // Placed after the probe and the plan, so the lines show the real stretches and the plan's
    // notices appear as well, but before any step that touches the output folder.
    if (r.dry_run) {
        int k = 0;
        for (const Stretch& s : plan.kept) {
            const double end = stretch_end_seconds(s, length_us);
            // A stretch from 70,000 ms to 80,500 ms listed first prints as stretch 1, start
            // 70.000, end 80.500, length 10.500.
            std::printf("{\"stretch\":%d,\"start\":%s,\"end\":%s,\"length\":%s}\n", ++k,
                        seconds_json(s.start_ms / 1000.0).c_str(), seconds_json(end).c_str(),
                        seconds_json(end - s.start_ms / 1000.0).c_str());
        }
        std::printf("{\"file\":%s,\"stretches\":%d,\"length\":%s,\"input_length\":%s}\n",
                    json_string(c.input).c_str(), k,
                    seconds_json(kept_seconds(plan.kept, length_us)).c_str(),
                    seconds_json(length_us / 1e6).c_str());
        return kExitOk;
    }

    const std::string real_ext = probed.real_extension();
    // A single stretch has no seam, so it is cut as a plain clip and skips the joinable check.
    // Without --separate it keeps the name the fill call gave it instead of a numbered one.
    if (r.separate || plan.kept.size() == 1)
        return write_clips(c, plan.kept, length_us, *settings, real_ext, r.separate);
    if (!c.reencode) return write_join(c, plan.kept, length_us, real_ext);
    return write_reencoded_join(c, plan.kept, length_us, *settings);
}

}  // namespace tonvale::cli

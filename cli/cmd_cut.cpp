// tonvale-cli cut: the window's Convert, with its MP3 retry, on the command line.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

#include "cli/batch.h"
#include "cli/command.h"
#include "cli/cut_ranges.h"
#include "cli/encoder_limits.h"
#include "cli/job_runner.h"
#include "cli/options.h"
#include "cli/output_target.h"
#include "cli/stop_signals.h"
#include "engine/input/av_input.h"
#include "engine/input/probe.h"
#include "engine/output/output_naming.h"
#include "engine/tags/tags.h"
#include "engine/time/time_code.h"

namespace tonvale::cli {
namespace {

// Runs one filled cut into the staging folder and moves the clip to its
// final name; on success prints that name. `format_refused`: the output's
// format could not take the clip, so another format may.
bool run_cut(ConversionJob& job, const std::string& input, const char* label,
             const OutputTarget& target, const std::string& wanted, bool replace, bool& stopped,
             bool& format_refused) {
    // Both flags are set before finish_output runs, so the caller can rely on them whatever this
    // returns. They decide whether a failed packet copy is followed by a re-encode.
    const RunOutcome outcome = run_job(job, label);
    stopped = outcome.stopped;
    format_refused = outcome.failure.format_refused;
    return finish_output(outcome, job, input, "clip", [&](const std::string& staged) {
        return place_output(target, staged, wanted, replace, input);
    });
}

// The options as typed: times, rates and the job count stay text until run_cut_command checks
// them. CLI11 writes into these members while it parses, so the object has to outlive attach.
struct CutOptions {
    std::vector<std::string> inputs;
    std::string start, end, bit_rate, sample_rate, format, jobs;
    OutputArgs output;
    bool reencode = false;
    bool quiet = false;
};

// A start at or past the end of the file is refused; an end past it is said
// (the clip then ends with the file).
bool within_file(const ProbeResult& probed, const CutRequest& request, const CutOptions& o) {
    if (probed.duration_us <= 0) return true;  // length unknown: the worker finds out
    // Microseconds are cut down to whole milliseconds: 75,500,900 us gives 75500. A start of 75500
    // is then refused and 75499 accepted, while an end of 75500 passes without a notice.
    const long long length_ms = static_cast<long long>(probed.duration_us) / 1000;
    // Only the printed length is capped, because format_time_code gets an int. The comparisons
    // below use the uncapped value.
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

// The input's own title and track tags, for --name.
void read_input_tags(const std::string& path, NameFields& fields) {
    // A file that cannot be opened leaves the fields as they were. The caller then uses the file's
    // stem as the title, so missing tags never fail the cut.
    InputFormatPtr fmt;
    if (open_input_file(path, fmt) < 0) return;
    // The container's tags come first, then those of each audio stream in order until one has the
    // key. Ogg files need the second step, since FFmpeg keeps their comments on the stream. Flags
    // of 0 match the whole key without regard to case.
    auto tag = [&](const char* key) -> std::string {
        const AVDictionaryEntry* e = av_dict_get(fmt->metadata, key, nullptr, 0);
        for (unsigned i = 0; !e && i < fmt->nb_streams; ++i)
            if (fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
                e = av_dict_get(fmt->streams[i]->metadata, key, nullptr, 0);
        return e && e->value ? repaired_utf8(e->value) : std::string{};
    };
    fields.title = tag("title");
    const std::string track = tag("track");  // "3" or "3/12"
    // atoi stops at the slash, so "3/12" gives 3. A missing tag or one that doesn't start with a
    // number gives 0, and a negative number is turned into 0 below.
    fields.track = std::atoi(track.c_str());
    if (fields.track < 0) fields.track = 0;
}

// The clip's final name: -o's file name takes the clip's real extension
// when it names another (said on stderr).
std::string clip_path(const OutputTarget& target, const NameFields& fields,
                      const std::string& input_title, const std::string& extension) {
    // The comparison ignores case, so "take.MP3" is kept for an .mp3 clip. "take.wav" becomes
    // "take.mp3", and a name without an extension has the real one appended. The change is made on
    // a copy, because the target is shared by all the files of the run.
    if (!target.file_name.empty()) {
        const std::string given = path_extension(target.file_name);
        if (strcasecmp(given.c_str(), extension.c_str()) != 0) {
            OutputTarget renamed = target;
            renamed.file_name = path_title(target.file_name).value_or(target.file_name) + extension;
            const std::string path = wanted_path(renamed, fields, input_title, extension);
            notice("the clip is " + extension + ", so it is named " + path + ", not " +
                   target.file_name);
            return path;
        }
    }
    return wanted_path(target, fields, input_title, extension);
}

// What every file of the command shares, read once.
struct CutPlan {
    // In milliseconds. run_cut_command fills these only after checking that the end is later than
    // the start; whether they fit a file is checked for each file by within_file.
    int start_ms = 0, end_ms = 0;
    OutputTarget target;
    // Needed without --reencode as well: a clip whose packets cannot be copied is written with
    // these.
    EncodeParams params;
};

// One file's cut: 0 written, 1 its times do not fit it, 2 refused or failed.
int run_cut_file(const CutOptions& o, const CutPlan& plan, const std::string& input, int index,
                 int count) {
    // These point into the plan, which the worker threads only read. It stays alive long enough
    // because run_batch joins its threads before run_cut_command returns.
    const OutputTarget* target = &plan.target;
    const EncodeParams params = plan.params;
    const int* start_ms = &plan.start_ms;
    const int* end_ms = &plan.end_ms;
    CutRequest request;
    request.input_path = input;
    request.start_ms = *start_ms;
    request.end_ms = *end_ms;

    // The stop is looked at before the probe's verdict, so that a file is not reported as refused
    // when the run was stopped.
    const ProbeResult probed = probe(request.input_path, stop_flag());
    if (stopped_before_start()) return kExitFailed;
    if (!probed.accepted()) {
        report_refused_input(request.input_path, probed.cause);
        return kExitFailed;
    }
    if (!within_file(probed, request, o)) return kExitUsage;
    const std::int64_t input_duration = probed.duration_us;
    ConversionJob job;
    const auto input_title = path_title(request.input_path);
    if (!input_title) {
        report(request.input_path, "its name has no extension, so no output name can be made");
        return kExitFailed;
    }
    NameFields fields;
    fields.stem = *input_title;
    // Counts from 1 in the order of the command line, whichever thread takes the file.
    fields.n = index + 1;
    fields.count = count;
    fields.start_s = *start_ms / 1000.0;
    // The end used in names is never past the file's end: with --end at 90000 ms and a file of
    // 75,500,000 us it is 75.5 s. An unknown length would make the minimum zero or less, so the
    // next line goes back to the end asked for.
    fields.end_s = std::min<double>(*end_ms, static_cast<double>(input_duration) / 1000.0) / 1000.0;
    if (input_duration <= 0) fields.end_s = *end_ms / 1000.0;
    // Reading the tags opens the input once more, so it is done only when a name template could
    // use them.
    if (!target->name_template.empty()) read_input_tags(request.input_path, fields);
    if (fields.title.empty()) fields.title = fields.stem;
    // The folder itself first (the space the clip needs once it is known).
    if (!output_folder_ready(target->folder, 0)) return kExitFailed;
    // Declared out here because both attempts, the packet copy and the re-encode, write into the
    // same staging folder.
    Staging staging;
    request.output_folder = output_staging_folder(*target, staging);
    if (request.output_folder.empty()) return kExitFailed;

    // Where the clip goes, decided (asked) before it is made.
    std::string wanted;
    bool replace = false;
    // Settles the final name for one extension and sets `wanted` and `replace`; false means the
    // reason was reported and the file ends there. It runs once for each attempt, since a
    // re-encode can change the extension and with it the name, the clash with an existing file and
    // the answer about replacing.
    auto decide = [&](const std::string& extension) {
        // The name fields take the extension without its dot, ".mp3" as "mp3". The empty case is
        // kept apart because substr(1) throws on an empty string.
        fields.ext = extension.empty() ? std::string{} : extension.substr(1);
        wanted = clip_path(*target, fields, *input_title, extension);
        // Two files of this run never take one name.
        if (!wanted.empty() && !target->direct()) wanted = claim_name(wanted);
        if (wanted.empty()) {
            report(request.input_path, "--name '" + target->name_template + "' makes no name");
            return false;
        }
        // Tested after claim_name, so it is the name finally taken that is compared with the
        // input. Under Overwrite::Never no file is replaced, so the test is left out.
        if (target->overwrite != Overwrite::Never && same_file(wanted, request.input_path)) {
            report(request.input_path, wanted + " is the input itself, which is never replaced");
            return false;
        }
        bool declined = false;
        replace = replace_decision(*target, wanted, declined);
        if (declined) report(request.input_path, wanted + " exists and was kept; nothing written");
        return !declined;
    };

    // The input is never renamed: a mislabelled file gets the container of
    // what it really holds.
    const std::string real_ext = probed.real_extension();
    bool stopped = false;
    // The packet copy is tried first unless --reencode was given. Success returns at once; a stop,
    // or a failure not caused by the format, ends the file, and only a refused format goes on to
    // the re-encode below.
    if (!o.reencode) {
        request.output_extension = real_ext;
        std::string output_path;
        const FillResult filled = fill_cut_job(job, request, output_path);
        if (filled == FillResult::NoTitle) {
            report(request.input_path, "its name has no extension, so no output name can be made");
            return kExitFailed;
        }
        // The second check of the folder: the size can be estimated only now that the job is
        // filled. It comes before decide, so nobody is asked about replacing a file when there is
        // no room for the clip.
        if (!output_folder_ready(target->folder, estimated_output_bytes(job, input_duration)))
            return kExitFailed;
        if (!decide(path_extension(output_path))) return kExitFailed;
        bool format_refused = false;
        if (run_cut(job, request.input_path, "cut", *target, wanted, replace, stopped,
                    format_refused))
            return kExitOk;
        // Only a format that cannot take the clip is worth another format.
        if (stopped || !format_refused) return kExitFailed;
        notice(request.input_path + ": the packet copy failed; writing the clip as " +
               output_format(params.format).label + " instead");
    }

    // The copy attempt may have left the input's own extension here. The re-encoded clip takes its
    // extension from the path that fill_reencode_cut_job returns.
    request.output_extension.clear();
    std::string output_path;
    if (fill_reencode_cut_job(job, request, params, output_path) == FillResult::NoTitle) {
        report(request.input_path, "its name has no extension, so no output name can be made");
        return kExitFailed;
    }
    if (!output_folder_ready(target->folder, estimated_output_bytes(job, input_duration)))
        return kExitFailed;
    if (!decide(path_extension(output_path))) return kExitFailed;
    bool format_refused = false;
    const std::string what = std::string("cut (") + output_format(params.format).label + ")";
    return run_cut(job, request.input_path, what.c_str(), *target, wanted, replace, stopped,
                   format_refused)
               ? kExitOk
               : kExitFailed;
}

int run_cut_command(const CutOptions& o) {
    // Comes first, so that --quiet already holds while the other options are read.
    set_quiet(o.quiet);
    CutPlan plan;
    const auto start_ms = time_option("--start", o.start);
    if (!start_ms) return kExitUsage;
    const auto end_ms = time_option("--end", o.end);
    if (!end_ms) return kExitUsage;
    // Equal times are refused too, as the clip would be empty. This needs no file, so it is
    // settled before any input is opened.
    if (*end_ms <= *start_ms) {
        std::fprintf(stderr, "tonvale-cli: --end '%s' must come after --start '%s'\n",
                     o.end.c_str(), o.start.c_str());
        return kExitUsage;
    }
    plan.start_ms = *start_ms;
    plan.end_ms = *end_ms;
    const int files = static_cast<int>(o.inputs.size());
    const auto jobs = jobs_option(o.jobs, files);
    if (!jobs) return kExitUsage;
    const auto target = output_target(o.output, files == 1);
    if (!target) return kExitUsage;
    plan.target = *target;
    // Checked even without --reencode, so a bad format or rate ends the command before the first
    // file and not in the middle of a fallback.
    const auto settings = encode_settings_option(o.format, o.bit_rate, o.sample_rate, o.reencode);
    if (!settings) return kExitUsage;
    plan.params = *settings;
    // Runs on several threads at once. It captures by reference but only reads the options and the
    // plan; what changes during a cut is local to run_cut_file.
    const BatchResult result = run_batch(files, *jobs, [&](int i) {
        return run_cut_file(o, plan, o.inputs[static_cast<std::size_t>(i)], i, files);
    });
    print_summary("cut", o.inputs, result, "cut");
    return result.exit_code();
}

std::function<int()> attach(CLI::App& app) {
    // Shared with the returned function, which keeps the object alive: CLI11 holds references to
    // its members and fills them after attach has returned.
    auto o = std::make_shared<CutOptions>();
    app.add_option("FILE", o->inputs,
                   "The audio files to cut, each into its own clip (never changed)")
        ->required()
        ->type_name("");
    // Not marked as required, because --remove and --keep take the place of both points. The
    // function returned below asks for them when no stretches are given.
    CLI::Option* start = app.add_option("-s,--start", o->start, "Where the clip starts");
    CLI::Option* end = app.add_option("-e,--end", o->end, "Where the clip ends (after --start)");
    start->type_name("TIME");
    end->type_name("TIME");
    add_output_options(app, o->output, "The folder to write the clip in, or the clip's file name",
                       true);
    add_reencode_options(app, "Re-encode the clip (to --format) instead of copying the audio",
                         o->reencode, o->bit_rate, o->sample_rate, &o->format);
    add_jobs_option(app, o->jobs);
    app.add_flag("-q,--quiet", o->quiet, "Print nothing on stderr but errors");
    auto ranges = add_cut_range_options(app);
    app.footer(
        "Each FILE is cut into its own clip, up to --jobs at once; a file that fails does not\n"
        "stop the others, and with several files a summary line ends stderr (exit status 2\n"
        "when any failed). -o names a file only for one FILE.\n"
        "Prints the path of the clip on stdout. The clip is named after FILE (or by -o's file\n"
        "name, or by --name). When the name is taken: -n/--overwrite never (the default) names\n"
        "it with (0), (1), ...; -y/--overwrite always replaces the old file in one step once\n"
        "the clip is complete; --overwrite ask asks on the terminal. Without --reencode the clip "
        "keeps the input's format and\n"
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
    // Runs after parsing, when the counts tell which options were given. The option pointers
    // belong to `app`, which therefore has to outlive this function.
    return [o, ranges, start, end] {
        const bool points = start->count() > 0 || end->count() > 0;
        if (ranges->given()) {
            // A cut of stretches writes into a folder, under the input's name.
            if (o->inputs.size() != 1 || !o->output.name.empty() || !o->output.overwrite.empty() ||
                o->output.always || o->output.never) {
                std::fprintf(stderr,
                             "tonvale-cli: --remove and --keep take one FILE and write into the "
                             "folder -o names (without --name, --overwrite, -n or -y)\n");
                return kExitUsage;
            }
            // Whether --start or --end was also given is passed on, so run_cut_ranges decides
            // about that combination.
            return run_cut_ranges(*ranges,
                                  {o->inputs.front(), o->output.out, o->format, o->bit_rate,
                                   o->sample_rate, o->reencode, o->quiet},
                                  points);
        }
        // Stops at the first missing point, so with both left out only --start is named.
        for (const CLI::Option* point : {start, end})
            if (point->count() == 0) {
                std::fprintf(stderr, "tonvale-cli: %s is required (or --remove or --keep)\n",
                             point->get_name().c_str());
                return kExitUsage;
            }
        return run_cut_command(*o);
    };
}

// The one way into this code: everything above has internal linkage, so the rest of the program
// reaches attach only through this object.
const Registration reg({"cut", "Cut a clip out of an audio file", attach});

}  // namespace
}  // namespace tonvale::cli

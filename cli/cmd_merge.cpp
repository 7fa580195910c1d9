// tonvale-cli merge: the window's Merge on the command line.

#include <CLI/CLI.hpp>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>

#include "cli/command.h"
#include "cli/encoder_limits.h"
#include "cli/job_runner.h"
#include "cli/options.h"
#include "cli/stop_signals.h"
#include "engine/input/probe.h"
#include "engine/job/failure_cause.h"
#include "engine/job/launch_checks.h"
#include "engine/output/output_naming.h"

namespace tonvale::cli {
namespace {

// --format value of a join that copies the inputs' packets.
constexpr char kCopyFormatName[] = "copy";

// The settings stay as text because an empty string means the option was not given. merge_params
// and format_option turn them into numbers and a format only when the command runs.
struct MergeOptions {
    std::vector<std::string> inputs;
    std::string out, bit_rate, sample_rate, channels, format;
    bool quiet = false;
};

// The encoder's settings from --format, --bitrate, --sample-rate and
// --channels ("copy" takes none of them). Nothing: refused, said on stderr.
std::optional<EncodeParams> merge_params(const MergeOptions& o, bool copy,
                                         const OutputFormatInfo& format) {
    // Starts from the format's own defaults, so an option left out keeps its default. The loop
    // below overwrites only what was given.
    EncodeParams params{format.default_bit_rate, format.default_sample_rate,
                        format.default_channels, format.id};
    // Both text and value are references, into o and into params. Writing n.value therefore
    // changes params itself, although n is a const copy of a temporary.
    struct Numeric {
        const char* option;
        const std::string& text;
        int& value;
    };
    for (const Numeric n : {Numeric{"--bitrate", o.bit_rate, params.bit_rate},
                            Numeric{"--sample-rate", o.sample_rate, params.sample_rate},
                            Numeric{"--channels", o.channels, params.channels}}) {
        if (n.text.empty()) continue;
        // Tested before the number is read, so with copy any value given is refused, even one that
        // would not parse.
        if (copy) {
            std::fprintf(stderr,
                         "tonvale-cli: %s '%s': --format copy keeps the inputs' own settings\n",
                         n.option, n.text.c_str());
            return std::nullopt;
        }
        const auto value = count_option(n.option, n.text);
        if (!value) return std::nullopt;
        n.value = *value;
    }
    // Asked last, once all three numbers are in place, because the encoder is asked about the
    // finished set and not about one value at a time. A copy runs no encoder and skips it.
    if (!copy && !encoder_takes(params)) return std::nullopt;
    return params;
}

// The merge list's rows: each input whole, in whole milliseconds, as the
// window's merge list holds it. Nothing: an input was refused (said on
// stderr) or a stop came first.
std::optional<std::vector<MergeItem>> merge_rows(const MergeOptions& o) {
    std::vector<MergeItem> items;
    for (const auto& path : o.inputs) {
        // Probes one input after the other and ends at the first that is refused. The stop is
        // looked at before the verdict, because a probe cut short says nothing about the file and
        // must not be reported as a refusal.
        const ProbeResult probed = probe(path, stop_flag());
        if (stopped_before_start()) return std::nullopt;
        if (!probed.accepted()) {
            report_refused_input(path, probed.cause);
            return std::nullopt;
        }
        // Integer division drops the rest below a millisecond: 1234567 us gives 1234 ms. The row
        // holds an int, so anything longer than 2147483647 ms, a little under 25 days, is held at
        // that value instead of overflowing.
        const long long ms = probed.duration_us / 1000;
        items.push_back({path, 0, ms > 2147483647LL ? 2147483647 : static_cast<int>(ms)});
    }
    return items;
}

// The exit status of a merge that ran, its outcome said on stdout or stderr.
int merge_ended(const MergeOptions& o, const ConversionJob& job, const RunOutcome& outcome) {
    const std::string& output_path = job.output_paths[0];  // the name it finally took
    if (outcome.all_done) {
        std::printf("%s\n", output_path.c_str());
        return kExitOk;
    }
    if (outcome.stopped) {
        // A stop can still leave a file behind, so the disk is asked rather than the outcome.
        // lstat does not follow a symbolic link, so a link of that name counts as present. Both
        // cases end with the failed status, because the join is not whole.
        struct stat st;
        if (lstat(output_path.c_str(), &st) == 0)
            report(output_path, "merge stopped during the last file; the output ends there");
        else
            std::fprintf(stderr, "tonvale-cli: merge stopped; no output was kept\n");
        return kExitFailed;
    }
    // A negative failed_input blames no particular input, and the message then names the first
    // one. That index exists because the parser takes no fewer than two files.
    const int failed = outcome.failed_input >= 0 ? outcome.failed_input : 0;
    report(o.inputs[static_cast<std::size_t>(failed)], outcome.cause);
    // This cause comes from joining packets whose settings differ, so the hint names the formats
    // that re-encode, which would bring the inputs to common settings.
    if (outcome.failure.error == kErrorJoinMismatch)
        std::fprintf(stderr, "tonvale-cli: a merge that re-encodes can join them: --format %s\n",
                     output_format_names().c_str());
    return kExitFailed;
}

// Checks everything that can be judged from the options alone before any input is opened, so a
// mistyped value costs no probing. Then it reads the inputs, fills the job, checks the folder and
// runs. Wrong options give kExitUsage; refused inputs, too many files, a stop or a failed run give
// kExitFailed.
int run_merge_command(const MergeOptions& o) {
    set_quiet(o.quiet);
    if (o.out.empty()) {
        std::fprintf(stderr, "tonvale-cli: --out '': no output folder given\n");
        return kExitUsage;
    }
    // "copy" joins the inputs' packets unchanged; every other name is a row
    // of the output format table.
    const bool copy = o.format == kCopyFormatName;
    // A copy has no row of its own in the format table and borrows the default one, so that format
    // is never null past the next check. The borrowed extension is replaced further down, and the
    // borrowed numbers cannot be changed by options.
    const OutputFormatInfo* format =
        copy ? &output_format(kDefaultOutputFormat) : format_option(o.format, true);
    if (!format) return kExitUsage;
    const auto params = merge_params(o, copy, *format);
    if (!params) return kExitUsage;
    // Comes before merge_rows, so that a list over the limit is refused without probing each of
    // its files.
    if (o.inputs.size() > static_cast<std::size_t>(kMaxInputs)) {
        std::fprintf(stderr, "tonvale-cli: a merge takes at most %d files\n", kMaxInputs);
        return kExitFailed;
    }

    ConversionJob job;
    const auto items = merge_rows(o);
    if (!items) return kExitFailed;
    const std::string& folder = o.out;

    // A copied join keeps the first input's container.
    std::string extension = format->extension;
    // The rows keep only paths and times, so the first input is probed once more for its
    // extension. What the probe found goes before the name's own extension, which is used only
    // when the probe gives none.
    if (copy) {
        const ProbeResult first = probe(o.inputs[0], stop_flag());
        if (stopped_before_start()) return kExitFailed;
        extension = first.real_extension();
        if (extension.empty()) extension = path_extension(o.inputs[0]);
    }
    std::string output_path;
    switch (fill_merge_job(job, *items, folder, extension, *params, output_path)) {
        case FillResult::Ok:
            break;
        case FillResult::NoTitle:
            // Goes through all inputs and reports each name without a title, so one run shows
            // everything that has to be renamed.
            for (const auto& path : o.inputs)
                if (!path_title(path))
                    report(path, "its name has no extension, so no output name can be made");
            return kExitFailed;
        default:
            std::fprintf(stderr, "tonvale-cli: the merge list was refused\n");
            return kExitUsage;
    }
    // Set before the size estimate below, which is handed the whole job, and before run_job.
    job.join_without_reencoding = copy;
    if (!output_folder_ready(folder, estimated_output_bytes(job, 0))) return kExitFailed;
    // run_job finishes before the body of merge_ended starts, and job is passed by reference, so
    // merge_ended reads the output path as the run left it.
    return merge_ended(o, job, run_job(job, "merge"));
}

// CLI11 keeps references to the fields of *o and writes them while parsing, after this function
// has returned. The returned function shares ownership of o, so it has to be kept until parsing is
// over and the command has run.
std::function<int()> attach(CLI::App& app) {
    auto o = std::make_shared<MergeOptions>();
    app.add_option("FILE", o->inputs, "Two or more audio files, joined in this order")
        ->required()
        ->expected(2, CLI::detail::expected_max_vector_size)
        ->type_name("");
    app.add_option("-o,--out", o->out, "The folder to write the joined file in")
        ->required()
        ->type_name("DIR");
    app.add_option("-f,--format", o->format,
                   std::string("Output format: ") + kCopyFormatName + "|" + output_format_names() +
                       " (default " + output_format(kDefaultOutputFormat).name + ")")
        ->type_name("FORMAT")
        ->check(non_empty_format());
    app.add_option("-b,--bitrate", o->bit_rate, bit_rate_help(true))->type_name("BPS");
    app.add_option("-r,--sample-rate", o->sample_rate, sample_rate_help(true))->type_name("HZ");
    app.add_option("-c,--channels", o->channels, "Channel count (default 2)")->type_name("N");
    app.add_flag("-q,--quiet", o->quiet, "Print nothing on stderr but errors");
    app.footer(
        "Prints the path of the joined file on stdout. It is named after the first FILE, with\n"
        "(0), (1), ... when the name is taken, and has the extension of its format. With\n"
        "--format copy the inputs' packets are joined unchanged, in the first FILE's\n"
        "container; the inputs must share codec and settings. At most " +
        std::to_string(kMaxInputs) +
        " files.\n"
        "BPS and HZ take 128000 or 128k, 44100 or 44.1k; a value the format's encoder cannot\n"
        "write exactly is refused with the list of values it takes.");
    return [o] { return run_merge_command(*o); };
}

// Built during static initialisation. attach is local to this file, so this object is what makes
// it reachable for the rest of the program.
const Registration reg({"merge", "Join audio files into one file (MP3 unless --format)", attach});

}  // namespace
}  // namespace tonvale::cli

// tonvale-cli split: one file into many parts, at given times, every N, by a
// cue sheet or at silences, in one pass over the input.

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "cli/batch.h"
#include "cli/command.h"
#include "cli/encoder_limits.h"
#include "cli/job_runner.h"
#include "cli/json.h"
#include "cli/options.h"
#include "cli/output_target.h"
#include "cli/stop_signals.h"
#include "engine/input/probe.h"
#include "engine/job/failure_cause.h"
#include "engine/output/output_formats.h"
#include "engine/output/output_naming.h"
#include "engine/split/cue_sheet.h"
#include "engine/split/silence_detect.h"
#include "engine/split/split_job.h"

namespace tonvale::cli {
namespace {

// inputs is the whole command line, while input is the one file being worked on, set in a copy of
// this struct made for each file. Empty text means the option was not given. The silence settings
// and the pregap start with default text, so defaults pass through the same checks as typed
// values.
struct SplitOptions {
    std::vector<std::string> inputs;
    std::string input, at, every, cue, cue_file, cue_encoding, jobs;
    OutputArgs output;
    std::string threshold = "-40", min_silence = "0.8", bit_rate, sample_rate, format;
    std::string pregap = "first";
    bool silence = false, reencode = false, dry_run = false, quiet = false;
};

// A level in dBFS: a plain number below 0, as "-40" or "-35.5".
std::optional<double> level_option(const std::string& text) {
    // strtod reports where it stopped reading, so trailing text as in -40dB is refused. Empty text
    // would also stop at the terminator and is tested for itself. The range is -200 up to but not
    // including 0, and nan and infinities are refused.
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(value) || value >= 0 || value < -200) {
        std::fprintf(stderr,
                     "tonvale-cli: --threshold '%s': give a level in dBFS below 0, as -40\n",
                     text.c_str());
        return std::nullopt;
    }
    return value;
}

// The split points of --at: times separated by commas.
std::optional<std::vector<double>> time_list(const std::string& text) {
    // 1:30,4:05.5 gives 90.0 and 245.5 seconds. The first piece that is not a time refuses the
    // whole list.
    std::vector<double> out;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = text.find(',', from);
        // For the last piece comma is npos, and npos - from is still larger than what is left, so
        // substr takes the rest. After a trailing comma, from equals the text's size, which substr
        // allows; the piece is then empty and goes to time_option like any other.
        const std::string one = text.substr(from, comma - from);
        const auto ms = time_option("--at", one);
        if (!ms) return std::nullopt;
        out.push_back(*ms / 1000.0);
        if (comma == std::string::npos) return out;
        from = comma + 1;
    }
}

// Which of the sheet's files stands for the input: the one named by
// --cue-file, the only one, or the one with the input's own file name.
std::optional<std::string> sheet_file(const CueSheet& sheet, const SplitOptions& o) {
    // Taken as typed, without looking for it among the sheet's files here; cue_parts receives it
    // next.
    if (!o.cue_file.empty()) return o.cue_file;
    // With a single entry there is no choice to make, so a different name is only mentioned and
    // the split goes on. Sheets often name a file that was since converted to another format, such
    // as a .wav that is now a .flac.
    if (sheet.files.size() == 1) {
        if (path_file_name(sheet.files[0]) != path_file_name(o.input))
            notice(o.cue + " names \"" + sheet.files[0] + "\"; its tracks are taken for " +
                   o.input);
        return sheet.files[0];
    }
    // Only the last part of each path is compared, so folders written in the sheet do not matter.
    // The first match wins.
    for (const auto& f : sheet.files)
        if (path_file_name(f) == path_file_name(o.input)) return f;
    std::string names;
    for (const auto& f : sheet.files) names += (names.empty() ? "\"" : ", \"") + f + "\"";
    report(o.cue,
           "it names several audio files (" + names + "); say which one FILE is with --cue-file");
    return std::nullopt;
}

// Three decimals, rounded: 45.0127 becomes 45.013. It is used for the JSON numbers, which stay
// unquoted.
std::string number_text(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

// The parts of `which`, each with its track, title and times, e.g.
// "part 12 (track 12 \"Song\", 00:45.000 to 00:45.013)".
std::string part_names(const SplitJob& job, const std::vector<int>& which) {
    std::string text;
    // The entries are indexes into job.parts, counted from 0; the text counts from 1.
    for (const int k : which) {
        const SplitPart& p = job.parts[static_cast<std::size_t>(k)];
        text += (text.empty() ? "part " : ", part ") + std::to_string(k + 1) + " (track " +
                std::to_string(p.track) + (p.title.empty() ? "" : " \"" + p.title + "\"") + ", " +
                seconds_text(p.start_s) + " to " + seconds_text(p.end_s) + ")";
    }
    return text;
}

// Why the parts of `which` cannot be copied, naming every one.
std::string empty_parts_text(const SplitJob& job, const std::vector<int>& which) {
    // Shared by the dry run, where it is a notice, and by split_ended, where it is the reason of a
    // failure, so both name the parts in the same words.
    return std::to_string(which.size()) + " of " + std::to_string(job.parts.size()) +
           " parts hold no packet of the audio (each is shorter than one packet where it lies), "
           "so a copy cannot make them: " +
           part_names(job, which) + "; --reencode writes them";
}

// The length is taken from the exact times and not from the rounded ones. A part from 0.0004 to
// 1.0006 prints start 0.000, end 1.001 and length 1.000, so length need not equal the printed end
// minus the printed start.
void print_part_json(const SplitPart& p, int index, const std::string& file) {
    std::string tags;
    for (const auto& [key, value] : p.tags)
        tags += (tags.empty() ? "" : ",") + json_string(key) + ":" + json_string(value);
    std::printf(
        "{\"part\":%d,\"track\":%d,\"start\":%s,\"end\":%s,\"length\":%s,\"title\":%s,"
        "\"performer\":%s,\"file\":%s,\"tags\":{%s}}\n",
        index + 1, p.track, number_text(p.start_s).c_str(), number_text(p.end_s).c_str(),
        number_text(p.end_s - p.start_s).c_str(), json_string(p.title).c_str(),
        json_string(p.performer).c_str(), json_string(file).c_str(), tags.c_str());
}

// What every file of the command shares, read once.
struct SplitPlan {
    // The plan is filled in run_split_command before any file is opened and passed on as const, so
    // files split at the same time can share it.
    OutputTarget target;
    // Holds a value only when --at was given; plan_parts chooses its branch by that, and likewise
    // by every_ms.
    std::optional<std::vector<double>> at;
    // min_silence_ms is set together with threshold, and only for --silence.
    std::optional<int> every_ms, min_silence_ms;
    std::optional<double> threshold;
    EncodeParams params;
};

// The parts of o.input (`length_s` long by the probe; a silence scan
// measures it anew): at the times, every so long, by the sheet, or at the
// silences. kExitOk, or the exit status of a refusal said on stderr.
int plan_parts(const SplitOptions& o, const SplitPlan& plan, double& length_s, PartList& list) {
    // Exactly one source was given, as run_split_command made sure. The last branch therefore has
    // to be --silence, and it reads threshold and min_silence_ms without testing them.
    if (plan.at) {
        list = parts_at_times(*plan.at, length_s);
    } else if (plan.every_ms) {
        list = parts_every(*plan.every_ms / 1000.0, length_s);
    } else if (!o.cue.empty()) {
        // Read anew for each file, because with auto every input has its own sheet. Faults of the
        // sheet are reported under its name and not under the audio file's.
        const CueSheet sheet = read_cue_sheet(o.cue, o.cue_encoding);
        if (!sheet.ok()) {
            report(o.cue, sheet.error);
            return kExitFailed;
        }
        const auto file = sheet_file(sheet, o);
        // sheet_file has already said what is wrong. The status is the one for usage, since
        // --cue-file settles the question.
        if (!file) return kExitUsage;
        list = cue_parts(sheet, length_s, *file,
                         o.pregap == "separate" ? CuePregap::Separate : CuePregap::InFirstTrack);
        if (!list.ok()) {
            report(o.cue, list.error);
            return kExitFailed;
        }
    } else {
        SplitJob unused;  // its stop flag serves the scan
        SilenceScan scan;
        run_stoppable(
            unused.stop_requested,
            [&] {
                scan = scan_silences(o.input, *plan.threshold, *plan.min_silence_ms / 1000.0,
                                     &unused.stop_requested);
            },
            [] {});
        // The stop has to be looked at before the scan's result, because a scan that was cut short
        // is not a finding about the file.
        if (stopped_before_start()) return kExitFailed;
        if (scan.error < 0) {
            report(o.input, scan.what + " (" + failure_cause_text(scan.error) + ")");
            return kExitFailed;
        }
        // length_s is a reference, so the measured length replaces the probed one for the split
        // points, for the last part's end and, in run_split_file, for the progress line.
        length_s = scan.length_s;
        const auto points = silence_split_points(scan.silences, length_s);
        // No points would mean one part holding the whole file. That is reported as a failure
        // rather than written as a copy.
        if (points.empty()) {
            report(o.input, "no silence of at least " + o.min_silence + " s below " + o.threshold +
                                " dBFS between sounds; nothing to split");
            return kExitFailed;
        }
        list = parts_at_times(points, length_s);
    }
    // Catches what the times, the fixed length or the silences made impossible. A cue sheet's own
    // errors have already returned above, with a different status.
    if (!list.ok()) {
        report(o.input, list.error);
        return kExitUsage;
    }
    return kExitOk;
}

// The name each part wants, from the target's folder and name template.
// kExitOk, or kExitUsage when the template makes no name or one name twice.
int wanted_names(const SplitOptions& o, const OutputTarget& target, const SplitJob& job,
                 std::vector<std::string>& wanted) {
    // Appends the names in the order of the parts, so wanted[k] belongs to job.parts[k]. The
    // functions that follow index both lists alike.
    const int count = static_cast<int>(job.parts.size());
    for (int k = 0; k < count; ++k) {
        const SplitPart& p = job.parts[static_cast<std::size_t>(k)];
        NameFields fields;
        fields.stem = job.input_title;
        // Drops the leading dot, so .mp3 becomes mp3. The condition keeps substr(1) away from an
        // empty string, where it would throw.
        fields.ext = job.extension.substr(job.extension.empty() ? 0 : 1);
        // n is the part's place counted from 1. The track comes from the part itself and can
        // differ from it, as when a separate pregap comes first.
        fields.n = k + 1;
        fields.count = count;
        fields.track = p.track;
        fields.title = p.title;
        fields.start_s = p.start_s;
        fields.end_s = p.end_s;
        wanted.push_back(
            wanted_path(target, fields, part_file_title(p, job.input_title, count), job.extension));
        if (wanted.back().empty()) {
            report(o.input, "--name '" + target.name_template + "' makes no name for part " +
                                std::to_string(k + 1));
            return kExitUsage;
        }
    }
    // Can be judged only once all names are made. A template that is just a fixed word gives every
    // part the same name, and the parts would then compete for one file.
    if (const auto same = repeated_paths(wanted); !same.empty()) {
        std::fprintf(stderr,
                     "tonvale-cli: --name '%s' gives several parts the name %s; add {n} or "
                     "{track}\n",
                     target.name_template.c_str(), same[0].c_str());
        return kExitUsage;
    }
    return kExitOk;
}

// --dry-run: the parts as JSON lines, and a notice naming the parts a copy
// would leave empty (found by reading the packets); nothing written.
int print_dry_run(const SplitOptions& o, const OutputTarget& target, SplitJob& job,
                  const std::vector<std::string>& wanted) {
    // run_split then only looks for parts without packets. The job is the same one a real run
    // would use, so the answer fits the same cuts.
    job.find_empty_parts_only = true;
    int found = 0;
    run_stoppable(
        job.stop_requested, [&] { found = run_split(job); }, [] {});
    // Looked at before found, so that a stop is not reported as a failure of the file.
    if (job.stop_is_requested()) return kExitFailed;
    if (found < 0) {
        report(o.input, failure_sentence(job.failure));
        return kExitFailed;
    }
    // Only a notice: the parts are still listed and the status stays kExitOk, because nothing was
    // asked to be written.
    if (!job.empty_parts.empty()) notice(o.input + ": " + empty_parts_text(job, job.empty_parts));
    // Shows the name each part would get. The flag tells planned_path whether a file already there
    // would be replaced.
    for (std::size_t k = 0; k < job.parts.size(); ++k)
        print_part_json(job.parts[k], static_cast<int>(k),
                        planned_path(wanted[k], target.overwrite == Overwrite::Always));
    return kExitOk;
}

// Which parts may replace a file of their name (`replace`, one per part).
// kExitOk, or kExitFailed when a name is an input's or the user kept taken
// names.
int replace_decisions(const SplitOptions& o, const OutputTarget& target,
                      const std::vector<std::string>& wanted, std::vector<char>& replace) {
    // Runs over all names before the first decision, so nobody is asked about one part when
    // another would be refused anyway. With Overwrite::Never no file is replaced and the check is
    // not needed. The cue sheet counts as an input as well.
    for (const std::string& path : wanted) {
        if (target.overwrite != Overwrite::Never &&
            (same_file(path, o.input) || (!o.cue.empty() && same_file(path, o.cue)))) {
            report(o.input, path + " is an input, which is never replaced");
            return kExitFailed;
        }
    }
    replace.assign(wanted.size(), 0);
    int declined = 0;
    // Goes on after a refusal, so the message can give the full count. A single kept name stops
    // the whole split, which avoids a set of parts with gaps. Nothing has been written at this
    // point.
    for (std::size_t k = 0; k < wanted.size(); ++k) {
        bool no = false;
        replace[k] = replace_decision(target, wanted[k], no);
        if (no) ++declined;
    }
    if (declined > 0) {
        report(o.input, std::to_string(declined) +
                            " of the parts' names are taken and were kept; "
                            "nothing written");
        return kExitFailed;
    }
    return kExitOk;
}

// After the run (`ret`: run_split's result): each finished part placed under
// its name and printed; the notices; the exit status, a failure or a stop
// said on stderr.
int split_ended(const SplitOptions& o, const OutputTarget& target, SplitJob& job, int ret,
                const std::vector<std::string>& wanted, const std::vector<char>& replace) {
    // Finished parts are placed first, whatever the result was, so a failure in part 7 does not
    // cost parts 1 to 6. Only then is the result judged, from the most specific reason to the most
    // general.
    const int count = static_cast<int>(job.parts.size());
    if (job.cover_left_out != CoverLeftOut::No)
        notice(o.input + ": " + cover_left_out_text(job.cover_left_out));
    for (const std::string& n : job.notices) notice(o.input + ": " + n);
    int done = 0;
    bool placed_all = true;
    for (int k = 0; k < count; ++k) {
        const auto i = static_cast<std::size_t>(k);
        // Parts that never finished have nothing to place. They show up later as the difference
        // between done and count.
        if (job.part_status[i].load(std::memory_order_acquire) != kStatusDone) continue;
        const std::string placed =
            place_output(target, job.output_paths[i], wanted[i], replace[i] != 0, o.input);
        // One part that cannot be placed does not keep the others from being placed; the flag
        // turns the exit status into a failure afterwards.
        if (placed.empty()) {
            placed_all = false;
            continue;
        }
        // Prints the path that place_output returned, not the one that was wanted.
        std::printf("%s\n", placed.c_str());
        ++done;
    }
    // Has to come before the general failure below, which would name one part at most. This text
    // names every part that has no packet.
    if (ret < 0 && !job.empty_parts.empty() && job.failure.error == kErrorNoAudio) {
        report(o.input, empty_parts_text(job, job.empty_parts));
        return kExitFailed;
    }
    if (ret < 0) {
        std::string where;
        // A failed_part outside the list means no single part is to blame, and the message then
        // goes without a part number. Index 2 of 12 reads as part 3 of 12.
        if (job.failed_part >= 0 && job.failed_part < count)
            where = "part " + std::to_string(job.failed_part + 1) + " of " + std::to_string(count) +
                    ": ";
        report(o.input, where + failure_sentence(job.failure));
        return kExitFailed;
    }
    // Has to come before the count below, since a part that was not placed also leaves done short
    // and would be described as a stop.
    if (!placed_all) return kExitFailed;
    // The run did not fail and every finished part was placed, so missing parts can only come from
    // a stop.
    if (done < count) {
        report(o.input, "stopped after " + std::to_string(done) + " of " + std::to_string(count) +
                            " parts; the unfinished part was removed");
        return kExitFailed;
    }
    return kExitOk;
}

// One file's split (o.input, with its sheet in o.cue): 0 written, 1 a wrong
// name template, 2 refused or failed.
int run_split_file(const SplitOptions& o, const SplitPlan& plan) {
    const OutputTarget& target = plan.target;
    const ProbeResult probed = probe(o.input, stop_flag());
    if (stopped_before_start()) return kExitFailed;
    if (!probed.accepted()) {
        report_refused_input(o.input, probed.cause);
        return kExitFailed;
    }
    // Passed to plan_parts by reference; a silence scan corrects it, so the lines below must not
    // go back to the probe's figure.
    double length_s = static_cast<double>(probed.duration_us) / 1e6;
    PartList list;
    if (const int planned = plan_parts(o, plan, length_s, list); planned != kExitOk) return planned;

    auto job = std::make_unique<SplitJob>();
    job->input_path = o.input;
    // A name that gives no title is used whole, so the job has a title to build part names from.
    job->input_title = path_title(o.input).value_or(std::string(path_file_name(o.input)));
    // A copy keeps the container the probe recognised, and the name's own extension only stands in
    // when the probe gives none. Re-encoding ignores both and takes the format's extension.
    std::string extension = probed.real_extension();
    if (extension.empty()) extension = path_extension(o.input);
    job->extension = o.reencode ? output_format(plan.params.format).extension : extension;
    if (job->extension.empty()) {
        report(o.input, "its name has no extension, so no output name can be made");
        return kExitFailed;
    }
    job->reencode = o.reencode;
    job->params = plan.params;
    // reset_parts comes after the parts are in place, because status and output paths are indexed
    // like them. list is not used again once its parts have moved.
    job->parts = std::move(list.parts);
    job->reset_parts();

    std::vector<std::string> wanted;
    // Names are made before the dry run branches off, so a dry run refuses the same templates as a
    // real one. It leaves before the folder is checked, a name is claimed or a question is asked.
    if (const int named = wanted_names(o, target, *job, wanted); named != kExitOk) return named;
    if (o.dry_run) return print_dry_run(o, target, *job, wanted);
    // The size of the input stands for the room all its parts together will take.
    if (!output_folder_ready(target.folder, total_file_bytes({o.input}))) return kExitFailed;
    // Two files of this run never take one name.
    if (!target.direct())
        for (std::string& path : wanted) path = claim_name(path);
    std::vector<char> replace;
    // Decides on the names as they stand after claiming, since those are the files that would be
    // replaced.
    if (const int decided = replace_decisions(o, target, wanted, replace); decided != kExitOk)
        return decided;
    // Kept until this function returns, so it is still there when split_ended moves the finished
    // parts out of the staging folder.
    Staging staging;
    job->output_folder = output_staging_folder(target, staging);
    if (job->output_folder.empty()) return kExitFailed;

    int ret = 0;
    const int count = static_cast<int>(job->parts.size());
    // Built from the length as planned, which after a silence scan is the measured one.
    const ProgressLine line(length_s);
    run_stoppable(
        job->stop_requested, [&] { ret = run_split(*job); },
        [&] {
            // current_part can be negative before the first part has begun; the clamp makes that
            // read as part 1.
            const int part = std::max(job->current_part.load(std::memory_order_acquire), 0);
            const std::string head =
                "split part " + std::to_string(part + 1) + "/" + std::to_string(count);
            // The carriage return goes back to the start of the line and the escape sequence
            // clears what follows the new text, so a shorter line leaves nothing of a longer one
            // behind.
            std::fprintf(
                stderr, "\r%s\x1b[K",
                line.text(head, job->overall_percent.load(std::memory_order_relaxed)).c_str());
            std::fflush(stderr);
        });
    return split_ended(o, target, *job, ret, wanted, replace);
}

// Checks every option once, before the first file is opened, so a wrong value is reported a single
// time and not once per file. Then each file runs through run_split_file with its own copy of the
// options.
int run_split_command(const SplitOptions& o) {
    set_quiet(o.quiet);
    // Each test counts as 0 or 1. The parser already refuses two sources together; this also
    // catches none at all, and an empty value such as --at '', which counts as not given.
    const int sources = !o.at.empty() + !o.every.empty() + !o.cue.empty() + o.silence;
    if (sources != 1) {
        std::fprintf(stderr,
                     "tonvale-cli: split: give exactly one of --at, --every, --cue, --silence\n");
        return kExitUsage;
    }
    const int files = static_cast<int>(o.inputs.size());
    // A sheet describes the tracks of one recording, so its times would be wrong for the other
    // files. The word auto is set aside for this option; a sheet really named auto can be given as
    // ./auto.
    if (files > 1 && !o.cue.empty() && o.cue != "auto") {
        std::fprintf(stderr,
                     "tonvale-cli: --cue '%s': one sheet for %d files; give --cue auto to take "
                     "each file's own sheet (its name with .cue)\n",
                     o.cue.c_str(), files);
        return kExitUsage;
    }
    const auto jobs = jobs_option(o.jobs, files);
    if (!jobs) return kExitUsage;
    SplitPlan plan;
    const auto target = output_target(o.output, false);
    if (!target) return kExitUsage;
    plan.target = *target;
    if (!o.at.empty() && !(plan.at = time_list(o.at))) return kExitUsage;
    if (!o.every.empty() && !(plan.every_ms = time_option("--every", o.every))) return kExitUsage;
    // The default texts are parsed here too. Without --silence both stay unset, and plan_parts
    // does not get to the branch that reads them.
    if (o.silence) {
        if (!(plan.threshold = level_option(o.threshold))) return kExitUsage;
        if (!(plan.min_silence_ms = time_option("--min-silence", o.min_silence))) return kExitUsage;
    }
    if (o.pregap != "first" && o.pregap != "separate") {
        std::fprintf(stderr, "tonvale-cli: --pregap '%s': give first or separate\n",
                     o.pregap.c_str());
        return kExitUsage;
    }
    // Called for copies as well, and told by o.reencode which of the two this is.
    const auto settings = encode_settings_option(o.format, o.bit_rate, o.sample_rate, o.reencode);
    if (!settings) return kExitUsage;
    plan.params = *settings;
    const BatchResult result = run_batch(files, *jobs, [&](int i) {
        // A copy for each file, because several may run at once and each sets its own input and
        // cue. Everything captured by reference is only read.
        SplitOptions one = o;
        one.input = o.inputs[static_cast<std::size_t>(i)];
        if (o.cue == "auto") {
            // The sheet beside the file, with its name: album.flac -> album.cue.
            one.cue =
                one.input.substr(0, one.input.size() - path_extension(one.input).size()) + ".cue";
            // Looked for here, so the message can say that auto chose this name. A missing sheet
            // fails this file alone, and the others go on.
            struct stat st;
            if (stat(one.cue.c_str(), &st) != 0) {
                report(one.input, "--cue auto: no sheet " + one.cue + " beside it");
                return kExitFailed;
            }
        }
        return run_split_file(one, plan);
    });
    // Comes after all files are through; the exit status covers them together.
    print_summary("split", o.inputs, result, "split");
    return result.exit_code();
}

// CLI11 writes into *o while parsing, so the function returned at the end shares it. The option
// pointers are kept only to tie options to each other, as with --pregap, which is refused without
// --cue.
std::function<int()> attach(CLI::App& app) {
    auto o = std::make_shared<SplitOptions>();
    app.add_option("FILE", o->inputs,
                   "The audio files to split, each into its parts (never changed)")
        ->required()
        ->type_name("");
    auto* at = app.add_option("-a,--at", o->at, "Split at these times, e.g. 1:30,4:05.5")
                   ->type_name("T1,T2,...");
    auto* every =
        app.add_option("--every", o->every, "Split into parts of this length (the last shorter)")
            ->type_name("TIME");
    auto* cue = app.add_option("--cue", o->cue,
                               "Split at the tracks of this cue sheet (auto: each FILE's own, "
                               "its name with .cue)")
                    ->type_name("SHEET");
    app.add_option("--cue-file", o->cue_file,
                   "Which of the sheet's FILE entries FILE stands for (sheets naming several)")
        ->type_name("NAME")
        ->needs(cue);
    app.add_option("--pregap", o->pregap,
                   "Where the audio before the first track goes: first (into its part, the "
                   "default) or separate (a part 0 of its own)")
        ->type_name("first|separate")
        ->needs(cue);
    app.add_option("--cue-encoding", o->cue_encoding,
                   "Encoding of a sheet that is not UTF-8 (e.g. WINDOWS-1251, SHIFT_JIS, GBK; "
                   "default: a guess of a non-Latin script's encoding, else WINDOWS-1252)")
        ->type_name("NAME")
        ->needs(cue);
    auto* silence = app.add_flag("--silence", o->silence,
                                 "Split in the middle of every silence between sounds");
    app.add_option("--threshold", o->threshold, "Silence is quieter than this (default -40)")
        ->type_name("DBFS")
        ->needs(silence);
    app.add_option("--min-silence", o->min_silence, "Shortest silence that splits (default 0.8 s)")
        ->type_name("TIME")
        ->needs(silence);
    // An exclusion in CLI11 works both ways, so each pair is named once: three here, then two,
    // then one, which covers all six pairs of the four sources.
    at->excludes(every)->excludes(cue)->excludes(silence);
    every->excludes(cue)->excludes(silence);
    cue->excludes(silence);
    add_output_options(app, o->output, "The folder to write the parts in", false);
    // The three settings are passed as the fields themselves, and the format as a pointer.
    add_reencode_options(app, "Re-encode the parts (to --format) instead of copying the audio",
                         o->reencode, o->bit_rate, o->sample_rate, &o->format);
    app.add_flag("-n,--dry-run", o->dry_run,
                 "Print the parts as JSON lines and write nothing (here -n is --dry-run, as it "
                 "always was in split, not --overwrite never)");
    add_jobs_option(app, o->jobs);
    app.add_flag("-q,--quiet", o->quiet, "Print nothing on stderr but errors");
    app.footer(
        "Each FILE is split on its own, up to --jobs at once; a file that fails does not stop\n"
        "the others, and with several files a summary line ends stderr (exit status 2 when any\n"
        "failed). With several files --cue takes auto: each FILE's own sheet.\n"
        "Give one of --at, --every, --cue, --silence. Prints the path of every part written on\n"
        "stdout; with --dry-run, one JSON object a line per part instead (part, track, start,\n"
        "end and length in seconds, title, performer, file). Parts are named \"NN - Title\" when\n"
        "they have a title, else after FILE with their number (or by --name); a taken name gets\n"
        "(0), (1), ... unless -y/--overwrite always replaces it (once the part is complete) or\n"
        "--overwrite ask asks. -n is --dry-run here, not --overwrite never (the default anyway).\n"
        "Without --reencode every packet of FILE goes to exactly one part (PCM is cut at the\n"
        "sample; Ogg Opus, Ogg Vorbis and m4a parts also repeat the packets the next part's\n"
        "start needs, and trim them); a part shorter than one packet where it lies holds none\n"
        "and is named, not written. A cue track runs from its INDEX 01 to the next track's; the\n"
        "first also takes what lies before it (a pregap or hidden track) unless --pregap\n"
        "separate makes that a part 0.\n"
        "TIME: seconds (90, 90.5, 200ms), MM:SS(.fff) or HH:MM:SS(.fff).");
    return [o] { return run_split_command(*o); };
}

// The single link between this file and the command table: name, help line and the function that
// adds the options.
const Registration reg({"split", "Split an audio file into parts", attach});

}  // namespace
}  // namespace tonvale::cli

/*
 * Turns the stretches a user asks to keep or remove into a list of kept ones, and fills a join or
 * merge job with them. parse_stretches reads the text, plan_stretches checks it against the file's
 * length and gives the kept stretches, and fill_stretch_join_job or fill_stretch_reencode_job
 * makes each one a row of the same input file. The mark `to_end` runs through all of it: it
 * overrides a stretch's `end_ms` and becomes a clip end of 0 in the job. Apart from these,
 * seam_info tells how closely a file's codec can be cut without re-encoding.
 */
#include "engine/join/stretch_join.h"

#include <algorithm>
#include <climits>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "engine/input/av_input.h"
#include "engine/input/av_ptr.h"
#include "engine/join/join_compat.h"
#include "engine/output/output_formats.h"
#include "engine/split/split_parts.h"
#include "engine/time/user_time.h"

namespace tonvale {
namespace {

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

std::string length_text(std::int64_t length_us) { return seconds_text(length_us / 1e6); }

}  // namespace

// Stretches are appended to `out` as they are read, so after a failure it may hold those before
// the bad one. An empty list, or a comma at the end, gives an empty stretch, which is refused for
// having no dash.
bool parse_stretches(std::string_view list, std::vector<Stretch>& out, std::string& error) {
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = list.find(',', from);
        const std::string_view one = list.substr(
            from, comma == std::string_view::npos ? std::string_view::npos : comma - from);
        // A time never holds a '-' (negative times are refused anyway).
        const std::size_t dash = one.find('-');
        if (dash == std::string_view::npos || one.find('-', dash + 1) != std::string_view::npos) {
            error = quoted(one) + ": give a stretch as START-END, e.g. 1:00-1:30";
            return false;
        }
        const UserTime start = parse_user_time(one.substr(0, dash));
        if (!start.ok()) {
            error = quoted(one) + ": START: " + user_time_error_text(start.error);
            return false;
        }
        const UserTime end = parse_user_time(one.substr(dash + 1));
        if (!end.ok()) {
            error = quoted(one) + ": END: " + user_time_error_text(end.error);
            return false;
        }
        // An END before START passes here; plan_stretches refuses it, quoting the text kept with
        // the stretch.
        out.push_back({start.ms, end.ms, false, std::string(one)});
        if (comma == std::string_view::npos) return true;
        from = comma + 1;
    }
}

// A `length_us` of 0 or less means the length is unknown: nothing is then checked against the
// file's end and no given stretch is marked `to_end`. On an error `kept` stays empty.
StretchPlan plan_stretches(StretchMode mode, const std::vector<Stretch>& given,
                           std::int64_t length_us, std::string_view option) {
    StretchPlan plan;
    const std::string opt(option);
    if (given.empty()) {
        plan.error = opt + ": no stretch given";
        return plan;
    }
    const bool known = length_us > 0;
    const std::int64_t length_ms = length_us / 1000;
    std::vector<Stretch> list;
    for (Stretch s : given) {
        if (s.end_ms <= s.start_ms) {
            plan.error =
                opt + " " + quoted(s.text) +
                (s.end_ms == s.start_ms ? ": the stretch is empty" : ": END comes before START");
            return plan;
        }
        if (known && static_cast<std::int64_t>(s.start_ms) * 1000 >= length_us) {
            plan.error = opt + " " + quoted(s.text) + ": starts at or past the end of the file (" +
                         length_text(length_us) + ")";
            return plan;
        }
        // Compared in whole milliseconds, as a user's time cannot name the rest. For a file of
        // 90.0005 s, an end of 90.000 s already counts as the file's end, so no half millisecond
        // is left over; 90.001 s does too, but with a notice.
        if (known && static_cast<std::int64_t>(s.end_ms) >= length_ms) {
            if (static_cast<std::int64_t>(s.end_ms) * 1000 > length_us)
                plan.notices.push_back(opt + " " + quoted(s.text) +
                                       " ends past the end of the file (" + length_text(length_us) +
                                       "); the stretch ends there");
            s.to_end = true;
        }
        list.push_back(std::move(s));
    }
    // Kept stretches stay in the order given, which is the order of the output, so 20-30 may come
    // before 10-20. Hence each pair is compared; stretches that only touch are apart.
    if (mode == StretchMode::Keep) {
        for (std::size_t i = 0; i < list.size(); ++i)
            for (std::size_t j = i + 1; j < list.size(); ++j) {
                const Stretch& a = list[i];
                const Stretch& b = list[j];
                const bool apart =
                    (a.end_ms <= b.start_ms && !a.to_end) || (b.end_ms <= a.start_ms && !b.to_end);
                if (!apart) {
                    plan.error = opt + " " + quoted(b.text) + " overlaps " + quoted(a.text);
                    return plan;
                }
            }
        plan.kept = std::move(list);
        return plan;
    }
    // Removals: sorted, merged, and what lies between them kept.
    std::sort(list.begin(), list.end(),
              [](const Stretch& a, const Stretch& b) { return a.start_ms < b.start_ms; });
    // `kept_from` is where the audio not yet removed begins. Removing 10-20, 15-30 and 40-50 of 60
    // seconds merges the first two into 10-30, and keeps 0-10, 30-40 and 50 to the end.
    int kept_from = 0;
    bool reached_end = false;
    std::string removed;
    for (std::size_t i = 0; i < list.size();) {
        int start = list[i].start_ms;
        int end = list[i].end_ms;
        bool to_end = list[i].to_end;
        removed = list[i].text;
        std::size_t j = i + 1;
        // Sorting by start lets one pass find the whole group. Removals that touch are merged too,
        // and one that runs to the file's end takes in all that follow.
        for (; j < list.size() && (to_end || list[j].start_ms <= end); ++j) {
            end = std::max(end, list[j].end_ms);
            to_end = to_end || list[j].to_end;
        }
        // False for a removal that starts at 0, which would otherwise keep an empty stretch before
        // it.
        if (start > kept_from) plan.kept.push_back({kept_from, start, false, {}});
        kept_from = end;
        reached_end = to_end;
        i = j;
    }
    // With the length unknown, INT_MAX only fills the field; `to_end` is what marks the end.
    if (!reached_end)
        plan.kept.push_back(
            {kept_from,
             known ? static_cast<int>(std::min<std::int64_t>(length_ms, INT_MAX)) : INT_MAX,
             true,
             {}});
    for (std::size_t k = 0; k < plan.kept.size(); ++k)
        plan.kept[k].text =
            seconds_text(plan.kept[k].start_ms / 1000.0) + "-" +
            (plan.kept[k].to_end ? std::string("end") : seconds_text(plan.kept[k].end_ms / 1000.0));
    // Reached when the removals together cover the file from 0 to its end.
    if (plan.kept.empty())
        plan.error = opt + " removes the whole file" +
                     (known ? " (" + length_text(length_us) + ")" : std::string()) +
                     "; nothing would be left";
    return plan;
}

// The length in microseconds is used for an open end because `end_ms` may lie past the file's end
// or be cut to a millisecond.
double stretch_end_seconds(const Stretch& s, std::int64_t length_us) {
    if (s.to_end && length_us > 0) return length_us / 1e6;
    return s.end_ms / 1000.0;
}

double kept_seconds(const std::vector<Stretch>& kept, std::int64_t length_us) {
    double total = 0;
    for (const Stretch& s : kept)
        total += std::max(stretch_end_seconds(s, length_us) - s.start_ms / 1000.0, 0.0);
    return total;
}

// Without a length to go by, a stretch to the file's end adds 0 to the total: 0-10 and 50 to the
// end count as 10 seconds.
FillResult fill_stretch_join_job(ConversionJob& job, const std::string& path,
                                 const std::vector<Stretch>& kept, const std::string& output_folder,
                                 const std::string& extension, std::string& output_path) {
    std::vector<MergeItem> items;
    for (const Stretch& s : kept) items.push_back({path, s.start_ms, s.end_ms});
    // A caller gives no encoding settings for a join that copies, but fill_merge_job takes some,
    // so the default format's are passed.
    const OutputFormatInfo& any = output_format(kDefaultOutputFormat);
    const EncodeParams params{any.default_bit_rate, any.default_sample_rate, any.default_channels,
                              any.id};
    const FillResult filled =
        fill_merge_job(job, items, output_folder, extension, params, output_path);
    if (filled != FillResult::Ok) return filled;
    double total = 0;
    // Row k of the job is stretch k. This has to follow fill_merge_job, which gets the stretches
    // with their real ends.
    for (std::size_t k = 0; k < kept.size(); ++k) {
        // An end at or before the start is the file's end to the join.
        if (kept[k].to_end) job.clip_end[k] = 0;
        total += kept[k].to_end ? 0 : job.clip_end[k] - job.clip_start[k];
    }
    job.merge_total_seconds = static_cast<int>(total);
    job.join_without_reencoding = true;
    return FillResult::Ok;
}

FillResult fill_stretch_reencode_job(ConversionJob& job, const std::string& path,
                                     const std::vector<Stretch>& kept, std::int64_t length_us,
                                     const std::string& output_folder, const EncodeParams& params,
                                     std::string& output_path) {
    std::vector<MergeItem> items;
    for (const Stretch& s : kept) items.push_back({path, s.start_ms, s.end_ms});
    const FillResult filled = fill_merge_job(
        job, items, output_folder, output_format(params.format).extension, params, output_path);
    if (filled != FillResult::Ok) return filled;
    // An end at or before the start is the file's end to the merge, which
    // then decodes the row to the last sample the decoder gives.
    for (std::size_t k = 0; k < kept.size(); ++k)
        if (kept[k].to_end) job.clip_end[k] = 0;
    // Here the file's length is known to the caller, so open ends count in full: 0-10 and 50 to
    // the end of 60.4 seconds make 20.4, stored as 20.
    job.merge_total_seconds = static_cast<int>(kept_seconds(kept, length_us));
    return FillResult::Ok;
}

// When the file does not open or has no audio, the result comes back with its default kind and no
// codec name.
SeamInfo seam_info(const std::string& path) {
    SeamInfo info;
    InputFormatPtr fmt;
    if (open_input_file(path, fmt) < 0 || read_stream_info(fmt.get()) < 0) return info;
    const int audio = av_find_best_stream(fmt.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (audio < 0) return info;
    const AVCodecParameters* par = fmt->streams[audio]->codecpar;
    info.codec = avcodec_get_name(par->codec_id);
    // Asked before the kind of codec, so a lossless one that the join has no container for is
    // still not joinable.
    if (!join_container(par->codec_id)) {
        info.kind = SeamKind::NotJoinable;
        return info;
    }
    const AVCodecDescriptor* desc = avcodec_descriptor_get(par->codec_id);
    // Both flags are needed: lossless alone does not say that a packet decodes without the ones
    // before it. FLAC is named apart, so its answer does not hang on the flags FFmpeg lists for
    // it.
    if (par->codec_id == AV_CODEC_ID_FLAC || (desc && (desc->props & AV_CODEC_PROP_LOSSLESS) &&
                                              (desc->props & AV_CODEC_PROP_INTRA_ONLY))) {
        info.kind = SeamKind::Exact;
        return info;
    }
    info.kind = SeamKind::WholeFrames;
    return info;
}

}  // namespace tonvale

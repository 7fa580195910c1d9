// tonvale-cli probe FILE...: one JSON line per file, as the window would judge it.

#include <CLI/CLI.hpp>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cli/batch.h"
#include "cli/command.h"
#include "cli/job_runner.h"
#include "cli/json.h"
#include "cli/stop_signals.h"
#include "engine/input/probe.h"
#include "engine/input/probe_details.h"
#include "engine/job/failure_cause.h"

namespace tonvale::cli {
namespace {

// The fields of one file, in order: name and its JSON value.
using Fields = std::vector<std::pair<std::string, std::string>>;

std::string number(long long value) { return std::to_string(value); }

// Six decimals show every microsecond: 1234567 gives 1.234567. The result is an unquoted JSON
// number.
std::string seconds(std::int64_t us) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", static_cast<double>(us) / 1e6);
    return text;
}

// One file's fields; empty when a stop cut the probe short (it then says
// nothing about the file). `tags` gets the tags as name and text.
Fields probe_fields(const std::string& path, bool& accepted,
                    std::vector<std::pair<std::string, std::string>>& tags) {
    // The file is read twice, first for the verdict and then for the stream's details. Either read
    // can be cut short, so the stop is looked at after each one, before its findings are used.
    const ProbeResult found = probe(path, stop_flag());
    if (stop_requested()) return {};
    accepted = found.accepted();
    const FailureCause& cause = found.cause;
    const ProbeDetails d = read_probe_details(path, stop_flag());
    if (stop_requested()) return {};
    auto flag = [](bool b) { return std::string(b ? "true" : "false"); };
    // The order of these calls is the order of the output. The path is added without condition, so
    // an empty result can only mean a stop; run_probe relies on that.
    Fields f;
    f.emplace_back("path", json_string(path));
    // A name that is not UTF-8 is shown with U+FFFD and given exactly in hex.
    if (!is_valid_utf8(path)) f.emplace_back("path_hex", "\"" + hex_bytes(path) + "\"");
    f.emplace_back("accepted", flag(accepted));
    f.emplace_back("result", number(found.code));
    f.emplace_back("duration_us", number(found.duration_us));
    f.emplace_back("aac_in_mp3", flag(found.aac_in_mp3));
    f.emplace_back("mp2_in_mp3", flag(found.mp2_in_mp3));
    f.emplace_back("pcm_in_mp3", flag(found.pcm_in_mp3));
    f.emplace_back("flac_in_mp3", flag(found.flac_in_mp3));
    if (!accepted) {
        // A file can be refused without a failure cause when it opens but has no audio codec. That
        // case gets its own words, and every other refusal takes them from the cause.
        const std::string why = !cause.failed() && d.opened && d.codec.empty()
                                    ? std::string("it holds no audio stream")
                                    : refused_input_text(cause);
        f.emplace_back("error", json_string(why));
    }
    // Without details the line ends here, and tags stays empty for the caller.
    if (!d.opened) return f;
    auto text_or_null = [](const std::string& t) {
        return t.empty() ? std::string("null") : json_string(t);
    };
    // Zero and negative counts mean the value is not known and are written as null, so a reader
    // never meets a sample rate of 0.
    auto count_or_null = [](long long v) { return v > 0 ? std::to_string(v) : "null"; };
    f.emplace_back("container", text_or_null(d.container));
    f.emplace_back("codec", text_or_null(d.codec));
    f.emplace_back("profile", text_or_null(d.profile));
    f.emplace_back("sample_rate", count_or_null(d.sample_rate));
    f.emplace_back("channels", count_or_null(d.channels));
    f.emplace_back("channel_layout", text_or_null(d.channel_layout));
    f.emplace_back("sample_format", text_or_null(d.sample_format));
    f.emplace_back("bit_depth", count_or_null(d.bit_depth));
    f.emplace_back("bit_rate", count_or_null(d.bit_rate));
    f.emplace_back("duration", found.duration_us > 0 ? seconds(found.duration_us) : "null");
    // Builds the object's inside pair by pair, with a comma before each pair but the first. No
    // tags at all give {}. The pairs are not merged, so a key that occurs twice is written twice.
    std::string object;
    for (const auto& [key, value] : d.tags)
        object += (object.empty() ? "" : ",") + json_string(key) + ":" + json_string(value);
    f.emplace_back("tags", "{" + object + "}");
    f.emplace_back("cover", flag(d.cover));
    // Handed out unescaped next to the JSON form, because text_block prints the tags from this
    // list.
    tags = d.tags;
    return f;
}

// The first pair opens the object and later ones begin with a comma, as in
// {"path":"a.mp3","accepted":true}. Values must already be JSON text, and keys are written without
// escaping, so they have to be plain names. An empty f would give a lone closing brace, which is
// why the caller leaves it out.
std::string json_line(const Fields& f) {
    std::string line;
    for (const auto& [key, value] : f) line += (line.empty() ? "{\"" : ",\"") + key + "\":" + value;
    return line + "}";
}

// The same fields for people: one "name  value" a line, values unquoted,
// the tags one a line; a blank line after each file.
std::string text_block(const Fields& f,
                       const std::vector<std::pair<std::string, std::string>>& tags,
                       const std::string& path) {
    std::string out;
    // Names are padded to 16 characters so the values line up; codec gets 11 spaces and then the
    // separating one. A longer name is kept whole and pushes its value to the right.
    auto row = [&](const std::string& key, const std::string& value) {
        std::string k = key;
        if (k.size() < 16) k.resize(16, ' ');
        out += k + " " + value + "\n";
    };
    for (const auto& [key, value] : f) {
        // This value is a JSON object, which would not read well in a row. The loop after this one
        // prints the tags instead.
        if (key == "tags") continue;
        std::string v = value;
        if (key == "path")
            v = path;  // as given, bytes and all
        else if (!v.empty() && v.front() == '"')
            v = v.substr(1, v.size() - 2);
        // Unknown values are dropped here, though JSON shows them as null. The three exempt keys
        // carry free text, so a file that is itself named null still gets its row.
        if (key == "path" || key == "path_hex" || key == "error" || v != "null") row(key, v);
    }
    for (const auto& [key, value] : tags) row("tag " + key, value);
    return out + "\n";
}

// Judges the files in parallel but prints in the order given. Each worker builds its text on its
// own, stores it under the lock, and then prints every line whose turn has come.
int run_probe(const std::vector<std::string>& paths, const std::string& jobs_text,
              const std::string& format) {
    if (format != "json" && format != "text") {
        std::fprintf(stderr, "tonvale-cli: --format '%s': give json or text\n", format.c_str());
        return kExitUsage;
    }
    const int files = static_cast<int>(paths.size());
    const auto jobs = jobs_option(jobs_text, files);
    if (!jobs) return kExitUsage;
    // Lines are printed in the order of the files, each as soon as the ones
    // before it are out.
    std::mutex mutex;
    // Each entry has three states: no value while the file is unfinished, an empty string when a
    // stop cut it short, and the finished text otherwise.
    std::vector<std::optional<std::string>> lines(paths.size());
    // Index of the first entry not yet dealt with. Like lines and stopped, it is changed by the
    // workers only under the mutex.
    std::size_t next = 0;
    bool stopped = false;
    const BatchResult result = run_batch(files, *jobs, [&](int i) {
        const auto k = static_cast<std::size_t>(i);
        bool accepted = false;
        std::vector<std::pair<std::string, std::string>> tags;
        const Fields fields = probe_fields(paths[k], accepted, tags);
        std::string line;
        if (!fields.empty())
            line = format == "json" ? json_line(fields) + "\n" : text_block(fields, tags, paths[k]);
        // Taken only after the probing and formatting are done, so the slow work runs side by side
        // and just the bookkeeping and printing wait for each other.
        const std::lock_guard<std::mutex> lock(mutex);
        if (line.empty()) stopped = true;
        lines[k] = std::move(line);
        // If three files finish in the order third, first, second, the third is stored and waits,
        // the first is printed at once, and the second prints itself and then the third. After a
        // stop the index still moves on, but nothing more is printed.
        for (; next < lines.size() && lines[next]; ++next) {
            if (stopped || lines[next]->empty()) continue;
            std::fputs(lines[next]->c_str(), stdout);
        }
        return accepted ? kExitOk : kExitFailed;
    });
    // Both are asked because a stop can also arrive without cutting any probe short.
    if (stopped || stop_requested()) {
        // Writes the finished lines out before the message, so they come first when both streams
        // go to the same place.
        std::fflush(stdout);
        std::fprintf(stderr, "tonvale-cli: probe stopped; not every file was judged\n");
        return kExitFailed;
    }
    print_summary("probe", paths, result, "accepted", "refused");
    return result.exit_code();
}

// format starts as json, so leaving the option out needs no special case; run_probe checks the
// text. The returned function shares all three values, which CLI11 fills through references during
// parsing.
std::function<int()> attach(CLI::App& app) {
    auto paths = std::make_shared<std::vector<std::string>>();
    auto jobs = std::make_shared<std::string>();
    auto format = std::make_shared<std::string>("json");
    app.add_option("FILE", *paths, "The files to judge")->required()->type_name("");
    add_jobs_option(app, *jobs);
    app.add_option("--format", *format,
                   "json: one object a line (the default); text: aligned rows for people")
        ->type_name("json|text");
    app.footer(
        "Prints one JSON object a line, each file in turn, always valid UTF-8:\n"
        "  path         the name as given; bytes that are not UTF-8 show as U+FFFD\n"
        "  path_hex     only when the name is not valid UTF-8: its exact bytes in hex\n"
        "  accepted     whether the window would take the file\n"
        "  result       the probe: 0 or more opened without video, below 0 refused\n"
        "  duration_us  the length in microseconds\n"
        "  aac_in_mp3, mp2_in_mp3, pcm_in_mp3, flac_in_mp3   a .mp3 that holds another codec\n"
        "  error        only for a refused file: why, in words\n"
        "Then, for a file FFmpeg opens (null for what it does not tell):\n"
        "  container    the demuxer, as ffprobe's format_name\n"
        "  codec, profile, sample_rate, channels, channel_layout, sample_format,\n"
        "  bit_depth    of the audio stream, as ffprobe names them\n"
        "  bit_rate     bit/s of the stream, else of the whole file\n"
        "  duration     seconds\n"
        "  tags         an object of the file's and the stream's tags\n"
        "  cover        whether a cover picture is there\n"
        "--format text prints the same as aligned rows, a blank line after each file.\n"
        "The lines come in the order of the files, up to --jobs files judged at once; with\n"
        "several files a summary line ends stderr.\n"
        "Exit status 0 when every file is accepted, 2 otherwise (or after Ctrl+C). Put -- before\n"
        "a FILE whose name starts with -.");
    return [paths, jobs, format] { return run_probe(*paths, *jobs, *format); };
}

// Makes the command known under its name at static initialisation, along with the line of help
// shown for it.
const Registration reg({"probe", "Tell how each file would be judged, as JSON lines", attach});

}  // namespace
}  // namespace tonvale::cli

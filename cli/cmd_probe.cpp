// tonvale-cli probe FILE...: one JSON line per file, as the window would judge it.

#include <CLI/CLI.hpp>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cli/batch.h"
#include "cli/command.h"
#include "cli/json.h"
#include "cli/stop_signals.h"
#include "engine/input/probe.h"

namespace tonvale::cli {
namespace {

// One file's line; empty when a stop cut the probe short (it then says
// nothing about the file).
std::string probe_line(const std::string& path, bool& accepted) {
    ConversionJob job;
    job.probe_path = path;
    const int result = probe(job, stop_flag());
    if (stop_requested()) return {};
    accepted = probe_accepted(result, job);
    // A name that is not UTF-8 is shown with U+FFFD and given exactly in hex.
    const std::string exact =
        is_valid_utf8(path) ? std::string{} : ",\"path_hex\":\"" + hex_bytes(path) + "\"";
    char tail[256];
    std::snprintf(tail, sizeof tail,
                  ",\"accepted\":%s,\"result\":%d,\"duration_us\":%lld,"
                  "\"aac_in_mp3\":%s,\"mp2_in_mp3\":%s,\"pcm_in_mp3\":%s,\"flac_in_mp3\":%s}",
                  accepted ? "true" : "false", result, static_cast<long long>(job.media_duration),
                  job.aac_in_mp3 ? "true" : "false", job.mp2_in_mp3 ? "true" : "false",
                  job.pcm_in_mp3 ? "true" : "false", job.flac_in_mp3 ? "true" : "false");
    return "{\"path\":" + json_string(path) + exact + tail;
}

int run_probe(const std::vector<std::string>& paths, const std::string& jobs_text) {
    const int files = static_cast<int>(paths.size());
    const auto jobs = jobs_option(jobs_text, files);
    if (!jobs) return kExitUsage;
    // Lines are printed in the order of the files, each as soon as the ones
    // before it are out.
    std::mutex mutex;
    std::vector<std::optional<std::string>> lines(paths.size());
    std::size_t next = 0;
    bool stopped = false;
    const BatchResult result = run_batch(files, *jobs, [&](int i) {
        const auto k = static_cast<std::size_t>(i);
        bool accepted = false;
        std::string line = probe_line(paths[k], accepted);
        const std::lock_guard<std::mutex> lock(mutex);
        if (line.empty()) stopped = true;
        lines[k] = std::move(line);
        for (; next < lines.size() && lines[next]; ++next) {
            if (stopped || lines[next]->empty()) continue;
            std::printf("%s\n", lines[next]->c_str());
        }
        return accepted ? kExitOk : kExitFailed;
    });
    if (stopped || stop_requested()) {
        std::fflush(stdout);
        std::fprintf(stderr, "tonvale-cli: probe stopped; not every file was judged\n");
        return kExitFailed;
    }
    print_summary("probe", paths, result, "accepted", "refused");
    return result.exit_code();
}

std::function<int()> attach(CLI::App& app) {
    auto paths = std::make_shared<std::vector<std::string>>();
    auto jobs = std::make_shared<std::string>();
    app.add_option("FILE", *paths, "The files to judge")->required()->type_name("");
    add_jobs_option(app, *jobs);
    app.footer(
        "Prints one JSON object a line, each file in turn, always valid UTF-8:\n"
        "  path         the name as given; bytes that are not UTF-8 show as U+FFFD\n"
        "  path_hex     only when the name is not valid UTF-8: its exact bytes in hex\n"
        "  accepted     whether the window would take the file\n"
        "  result       the probe: 0 or more opened without video, below 0 refused\n"
        "  duration_us  the length in microseconds\n"
        "  aac_in_mp3, mp2_in_mp3, pcm_in_mp3, flac_in_mp3   a .mp3 that holds another codec\n"
        "The lines come in the order of the files, up to --jobs files judged at once; with\n"
        "several files a summary line ends stderr.\n"
        "Exit status 0 when every file is accepted, 2 otherwise (or after Ctrl+C). Put -- before\n"
        "a FILE whose name starts with -.");
    return [paths, jobs] { return run_probe(*paths, *jobs); };
}

const Registration reg({"probe", "Tell how each file would be judged, as JSON lines", attach});

}  // namespace
}  // namespace tonvale::cli

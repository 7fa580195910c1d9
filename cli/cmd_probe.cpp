// tonvale-cli probe FILE...: one JSON line per file, as the window would judge it.

#include <CLI/CLI.hpp>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/json.h"
#include "cli/stop_signals.h"
#include "engine/input/probe.h"

namespace tonvale::cli {
namespace {

int run_probe(const std::vector<std::string>& paths) {
    bool all_accepted = true;
    ConversionJob job;
    for (const auto& path : paths) {
        job.probe_path = path;
        const int result = probe(job, stop_flag());
        // A probe the stop cut short says nothing about its file.
        if (stop_requested()) {
            std::fflush(stdout);
            std::fprintf(stderr, "tonvale-cli: stopped before %s\n", path.c_str());
            return kExitFailed;
        }
        const bool accepted = probe_accepted(result, job);
        all_accepted = all_accepted && accepted;
        // A name that is not UTF-8 is shown with U+FFFD and given exactly in hex.
        const std::string exact =
            is_valid_utf8(path) ? std::string{} : ",\"path_hex\":\"" + hex_bytes(path) + "\"";
        std::printf(
            "{\"path\":%s%s,\"accepted\":%s,\"result\":%d,\"duration_us\":%lld,"
            "\"aac_in_mp3\":%s,\"mp2_in_mp3\":%s,\"pcm_in_mp3\":%s,\"flac_in_mp3\":%s}\n",
            json_string(path).c_str(), exact.c_str(), accepted ? "true" : "false", result,
            static_cast<long long>(job.media_duration), job.aac_in_mp3 ? "true" : "false",
            job.mp2_in_mp3 ? "true" : "false", job.pcm_in_mp3 ? "true" : "false",
            job.flac_in_mp3 ? "true" : "false");
    }
    return all_accepted ? kExitOk : kExitFailed;
}

std::function<int()> attach(CLI::App& app) {
    auto paths = std::make_shared<std::vector<std::string>>();
    app.add_option("FILE", *paths, "The files to judge")->required()->type_name("");
    app.footer(
        "Prints one JSON object a line, each file in turn, always valid UTF-8:\n"
        "  path         the name as given; bytes that are not UTF-8 show as U+FFFD\n"
        "  path_hex     only when the name is not valid UTF-8: its exact bytes in hex\n"
        "  accepted     whether the window would take the file\n"
        "  result       the probe: 0 or more opened without video, below 0 refused\n"
        "  duration_us  the length in microseconds\n"
        "  aac_in_mp3, mp2_in_mp3, pcm_in_mp3, flac_in_mp3   a .mp3 that holds another codec\n"
        "Exit status 0 when every file is accepted, 2 otherwise (or after Ctrl+C). Put -- before a "
        "FILE\n"
        "whose name starts with -.");
    return [paths] { return run_probe(*paths); };
}

const Registration reg({"probe", "Tell how each file would be judged, as JSON lines", attach});

}  // namespace
}  // namespace tonvale::cli

// tonvale-cli probe FILE...: one JSON line per file, as the window would judge it.

#include <cstdio>

#include "cli/command.h"
#include "cli/json.h"
#include "engine/probe.h"

namespace tonvale::cli {
namespace {

int run_probe(const std::vector<std::string>& args) {
    if (args.empty()) {
        std::fprintf(stderr, "usage: tonvale-cli probe FILE...\n");
        return kExitUsage;
    }
    av_log_set_level(AV_LOG_QUIET);
    bool all_accepted = true;
    ConversionJob job;
    for (const auto& path : args) {
        job.probe_path = path;
        const int result = probe(job);
        const bool accepted = probe_accepted(result, job);
        all_accepted = all_accepted && accepted;
        std::printf(
            "{\"path\":%s,\"accepted\":%s,\"result\":%d,\"duration_us\":%lld,"
            "\"aac_in_mp3\":%s,\"mp2_in_mp3\":%s,\"pcm_in_mp3\":%s,\"flac_in_mp3\":%s}\n",
            json_string(path).c_str(), accepted ? "true" : "false", result,
            static_cast<long long>(job.media_duration), job.aac_in_mp3 ? "true" : "false",
            job.mp2_in_mp3 ? "true" : "false", job.pcm_in_mp3 ? "true" : "false",
            job.flac_in_mp3 ? "true" : "false");
    }
    return all_accepted ? kExitOk : kExitFailed;
}

const Registration reg({"probe", "probe FILE...", run_probe});

}  // namespace
}  // namespace tonvale::cli

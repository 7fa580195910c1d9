// Runs one merge without re-encoding through the engine, the way the window
// and the command line start it: join_run OUTPUT INPUT... (bench/join.sh);
// join_run --loaded only starts and ends.
// Exits 0 when the joined file was written, 1 with the failure otherwise.

#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/job/conversion_job.h"
#include "engine/job/conversion_worker.h"

int main(int argc, char** argv) {
    using namespace tonvale;
    // Started and ended at once: what loading the program and its libraries
    // costs (bench/join.sh sets it beside `ffmpeg -version`).
    if (argc == 2 && std::strcmp(argv[1], "--loaded") == 0) return 0;
    if (argc < 4) {
        std::fprintf(stderr, "usage: join_run OUTPUT INPUT INPUT...\n");
        return 2;
    }
    auto job = std::make_unique<ConversionJob>();
    const int count = argc - 2;
    if (!job->reset_inputs(count)) return 2;
    for (int i = 0; i < count; ++i) job->input_paths[static_cast<std::size_t>(i)] = argv[i + 2];
    job->output_paths[0] = argv[1];
    job->merge_mode = 1;
    job->reencode = 1;
    job->join_without_reencoding = true;
    if (run_conversion(*job) == 0 && job->read_status(count - 1) == kStatusDone) return 0;
    const int at = job->read_current_input();
    if (at >= 0 && at < count)
        std::fprintf(stderr, "row %d: %s\n", at + 1,
                     failure_sentence(job->failure[static_cast<std::size_t>(at)]).c_str());
    return 1;
}

// The conversion worker over arbitrary input files: a copy cut, a
// re-encoding cut, or a merge of the file with itself, re-encoded or
// without re-encoding. Byte 0 picks the input's extension, byte 1 the job and
// its clip; the rest is the file.
//
// Each input gets a time limit: after kStopAfter the job is asked to stop,
// the way the progress window's Cancel does, and the run must then end.
// Whatever the outcome, the input is left as it was, a failed run leaves no
// output, and a finished one leaves an output file.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sys/stat.h>
#include <thread>

#include "engine/job/conversion_worker.h"
#include "engine/job/launch_checks.h"
#include "fuzz/targets/fuzz_target.h"

namespace tonvale::fuzz {
namespace {

namespace fs = std::filesystem;

constexpr auto kStopAfter = std::chrono::seconds(3);

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Sets the job's stop flag after kStopAfter unless the run ends first.
class StopWatch {
  public:
    explicit StopWatch(ConversionJob& job)
        : thread_([this, &job] {
              std::unique_lock<std::mutex> g(lock_);
              if (!cv_.wait_for(g, kStopAfter, [this] { return done_; })) job.stop_requested = 1;
          }) {}
    ~StopWatch() {
        {
            std::lock_guard<std::mutex> g(lock_);
            done_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }

  private:
    std::mutex lock_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread thread_;
};

}  // namespace

std::string convert_target(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return {};
    const std::string input = scratch_path(std::string("in.") + extension_for(data[0]));
    if (!write_bytes(input, data + 2, size - 2)) return {};
    const fs::path out_dir = scratch_path("out");
    std::error_code ec;
    fs::remove_all(out_dir, ec);
    fs::create_directory(out_dir, ec);

    // Byte 1: bits 0-1 the job (0 copy cut, 1 re-encoding cut, 2 merge, 3
    // merge without re-encoding: the whole file, then the clip), bits 2-4 the
    // clip start in quarter seconds, bits 5-7 its length.
    const int kind = data[1] & 3;
    const int start_ms = ((data[1] >> 2) & 7) * 250;
    const int end_ms = start_ms + (((data[1] >> 5) & 7) + 1) * 250;
    EncodeParams params;
    params.bit_rate = 32000;
    params.sample_rate = (data[1] & 0x10) ? 22050 : 44100;
    params.channels = (data[1] & 0x20) ? 1 : 2;

    auto job = std::make_unique<ConversionJob>();
    std::string output;
    FillResult filled;
    if (kind >= 2) {
        filled = fill_merge_job(*job, {{input, 0, end_ms}, {input, start_ms, end_ms}},
                                out_dir.string(), ".mp3", params, output);
        if (kind == 3) {
            job->join_without_reencoding = true;
            if (!job->clip_end.empty()) job->clip_end[0] = 0;  // to the end of the file
        }
    } else if (kind == 1) {
        filled = fill_reencode_cut_job(*job, {input, start_ms, end_ms, out_dir.string(), ""},
                                       params, output);
    } else {
        filled = fill_cut_job(*job, {input, start_ms, end_ms, out_dir.string(), ""}, output);
    }
    if (filled != FillResult::Ok) return {};
    prepare_start(*job);

    const std::string before = slurp(input);
    int code;
    {
        StopWatch watch(*job);
        code = run_conversion(*job);
    }
    if (slurp(input) != before) return "the input file changed";
    // A join without re-encoding writes the inputs' own container.
    if (kind == 3) output = job->output_paths[0];

    const int reached = job->read_current_input();
    if (reached < 0 || reached > job->input_count)
        return "current_input " + std::to_string(reached) + " outside 0.." +
               std::to_string(job->input_count);
    for (int i = 0; i < job->input_count; ++i) {
        const int status = job->read_status(i);
        if (status != kStatusPending && status != kStatusDone && status != kStatusFailed)
            return "input " + std::to_string(i) + " has status " + std::to_string(status);
    }
    const bool output_left = !output.empty() && fs::exists(output, ec);
    if (code < 0) {
        if (reached >= job->input_count || job->read_status(reached) != kStatusFailed)
            return "run returned " + std::to_string(code) +
                   " without a failed input at current_input";
        if (output_left) return "a failed run left its output " + output;
    } else {
        const bool all_done =
            reached == job->input_count && job->read_status(job->input_count - 1) == kStatusDone;
        if (all_done && !output_left) return "a finished run left no output";
        if (kind >= 2 && !all_done && output_left && !job->stop_is_requested())
            return "an unfinished merge left its output";
    }
    for (const auto& entry : fs::directory_iterator(out_dir, ec))
        if (entry.path() != fs::path(output))
            return "a stray file was left: " + entry.path().string();
    return {};
}

}  // namespace tonvale::fuzz

#pragma once
// Ctrl+C (SIGINT) and SIGTERM, from the first instruction of main on: each
// asks whatever runs to stop (the checks before a job, its probes, the job
// itself), and the command ends as any stop ends: the finished parts kept,
// the unfinished output removed, exit status 2. A signal that comes before a
// job exists is remembered and handed to the job when it starts.
//
// Threads: the handler may run on any thread; the flags it sets are
// lock-free atomics, the only things it touches.

#include <atomic>
#include <cstdint>

namespace tonvale::cli {

// Installs the handler for both signals, even when the parent left them
// ignored (a command started in the background by a shell script), and
// unblocks them. The first call in main().
void catch_stop_signals();

// Whether a stop was asked. Any thread.
bool stop_requested();

// The process's stop flag, for an InterruptSource that lets a blocking FFmpeg
// call (a probe's open) give up.
const std::atomic<std::uint8_t>& stop_flag();

// While it lives, a stop also sets `flag` (a job's own stop flag); at once
// when one was asked before. Up to kMaxForwardings at once (the jobs of a
// batch run side by side).
inline constexpr int kMaxForwardings = 64;
class StopForwarding {
  public:
    explicit StopForwarding(std::atomic<std::uint8_t>& flag);
    ~StopForwarding();
    StopForwarding(const StopForwarding&) = delete;
    StopForwarding& operator=(const StopForwarding&) = delete;

  private:
    int slot_ = -1;
};

}  // namespace tonvale::cli

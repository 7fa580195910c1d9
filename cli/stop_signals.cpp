#include "cli/stop_signals.h"

#include <csignal>

namespace tonvale::cli {
namespace {

std::atomic<std::uint8_t> g_stop{0};
// The running job's flag, when one runs.
std::atomic<std::atomic<std::uint8_t>*> g_job_flag{nullptr};

static_assert(std::atomic<std::uint8_t>::is_always_lock_free &&
                  std::atomic<std::atomic<std::uint8_t>*>::is_always_lock_free,
              "the signal handler may touch only lock-free atomics");

extern "C" void on_stop_signal(int) {
    g_stop.store(1, std::memory_order_relaxed);
    if (std::atomic<std::uint8_t>* flag = g_job_flag.load(std::memory_order_acquire))
        flag->store(1, std::memory_order_relaxed);
}

}  // namespace

void catch_stop_signals() {
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    // Reads and writes the signal meets go on: a stop is seen where the
    // program looks for it, not as a failed write to stderr.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigset_t both;
    sigemptyset(&both);
    sigaddset(&both, SIGINT);
    sigaddset(&both, SIGTERM);
    sigprocmask(SIG_UNBLOCK, &both, nullptr);
}

bool stop_requested() { return g_stop.load(std::memory_order_relaxed) != 0; }

const std::atomic<std::uint8_t>& stop_flag() { return g_stop; }

StopForwarding::StopForwarding(std::atomic<std::uint8_t>& flag) {
    g_job_flag.store(&flag, std::memory_order_release);
    // A stop asked before this point (or while the pointer was being set).
    if (stop_requested()) flag.store(1, std::memory_order_relaxed);
}

StopForwarding::~StopForwarding() { g_job_flag.store(nullptr, std::memory_order_release); }

}  // namespace tonvale::cli

#include "cli/stop_signals.h"

#include <csignal>

namespace tonvale::cli {
namespace {

std::atomic<std::uint8_t> g_stop{0};
// The running jobs' flags.
std::atomic<std::atomic<std::uint8_t>*> g_job_flags[kMaxForwardings] = {};

static_assert(std::atomic<std::uint8_t>::is_always_lock_free &&
                  std::atomic<std::atomic<std::uint8_t>*>::is_always_lock_free,
              "the signal handler may touch only lock-free atomics");

extern "C" void on_stop_signal(int) {
    g_stop.store(1, std::memory_order_relaxed);
    for (auto& slot : g_job_flags)
        if (std::atomic<std::uint8_t>* flag = slot.load(std::memory_order_acquire))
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
    for (int i = 0; i < kMaxForwardings && slot_ < 0; ++i) {
        std::atomic<std::uint8_t>* none = nullptr;
        if (g_job_flags[i].compare_exchange_strong(none, &flag, std::memory_order_acq_rel))
            slot_ = i;
    }
    // A stop asked before this point (or while the pointer was being set).
    if (stop_requested()) flag.store(1, std::memory_order_relaxed);
}

StopForwarding::~StopForwarding() {
    if (slot_ >= 0) g_job_flags[slot_].store(nullptr, std::memory_order_release);
}

}  // namespace tonvale::cli

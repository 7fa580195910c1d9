#include "app/conversion_launcher.h"

#include "app/launch_host.h"

namespace tonvale {

struct ConversionLauncher::State {
    explicit State(LaunchHost& h) : host(h) {}
    LaunchHost& host;
    bool running = false;
};

ConversionLauncher::ConversionLauncher(LaunchHost& host) : state_(new State(host)) {}

ConversionLauncher::~ConversionLauncher() { delete state_; }

void ConversionLauncher::launch_cut() {}

void ConversionLauncher::launch_reencode_cut() {}

void ConversionLauncher::launch_merge() {}

void ConversionLauncher::monitor_conversion() {}

bool ConversionLauncher::running() const { return state_->running; }

}  // namespace tonvale

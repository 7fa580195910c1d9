#pragma once
// The window's side of a conversion: the launches (Convert, the MP3 retry of
// a failed copy cut, Merge, and Cut out: the loaded file without the
// selection) and the monitor that follows the worker on the window's monitor
// timer. UI thread only.

#include <QString>

namespace tonvale {

class LaunchHost;

class ConversionLauncher {
  public:
    explicit ConversionLauncher(LaunchHost& host);
    ~ConversionLauncher();
    ConversionLauncher(const ConversionLauncher&) = delete;
    ConversionLauncher& operator=(const ConversionLauncher&) = delete;

    void launch_cut();
    void launch_reencode_cut();
    void launch_merge();
    // The loaded file without the clip's stretch: what lies before and after
    // it joined without re-encoding (engine/join/stretch_join.h), or the one
    // side that is left copied as a clip.
    void launch_cut_out();

    // Body of the monitor timer (every 500 ms while a job runs).
    void monitor_conversion();

    // The program is closing: a running job is stopped as its Stop button
    // stops it, and no message is shown from now on.
    void stop_for_close();

    // True from a launch's start of the worker until the monitor has seen the end.
    bool running() const;

  private:
    struct State;
    State* state_;
};

}  // namespace tonvale

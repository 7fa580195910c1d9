#pragma once
// The window's side of a conversion: the launches (Convert, the MP3 retry of
// a failed copy cut, Merge, and Cut out: the loaded file without the
// selection), the progress window painted on the window's progress timer,
// and the job's ending.
//
// Threads: everything here runs on the UI thread. A launch fills the job and
// starts the worker on a thread of its own (WorkerThread); while it runs,
// the UI thread reads only the job's progress atomics (to paint) and writes
// only its stop flag. When the worker's run has returned, its end is handed
// to the UI thread by a queued call, which reads the job's outcome and shows
// it: the window never polls for the end.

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

    // Body of the progress timer (every 500 ms while a job runs): paints the
    // progress window from the job's progress atomics.
    void monitor_conversion();

    // The program is closing: a running job is stopped as its Stop button
    // stops it, and no message is shown from now on.
    void stop_for_close();

    // True from a launch's start of the worker until its end has been handled.
    bool running() const;

  private:
    struct State;
    State* state_;
};

}  // namespace tonvale

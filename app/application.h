#pragma once
// The application object: sets up the process and runs the main window until
// it closes. One instance, in main().
// Threads: the main thread (Qt's user-interface thread).

#include <QApplication>

namespace tonvale {

// Standard error stays silent (FFmpeg's log, SDL's log and Qt's warnings
// discarded) unless the diagnostics variable TONVALE_FFMPEG_LOG is set.
// Called by main() before Qt starts, and by Application.
void keep_diagnostics_quiet();

class Application {
  public:
    Application(int& argc, char** argv);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Builds the main window, runs it modally and returns the process's exit
    // code once it has closed.
    int run();

  private:
    QApplication app_;
};

}  // namespace tonvale

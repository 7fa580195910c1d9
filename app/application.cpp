#include "app/application.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

#include <QSocketNotifier>
#include <SDL.h>

#include "app/main_window.h"
#include "engine/ffmpeg_log.h"

namespace tonvale {

namespace {

// SIGTERM and SIGINT reach the window through a pipe: the handler only writes
// the signal's number; the UI thread reads it and closes the window.
int signal_pipe[2] = {-1, -1};

void on_close_signal(int signal_number) {
    const int saved = errno;
    const char byte = static_cast<char>(signal_number);
    [[maybe_unused]] const ssize_t n = ::write(signal_pipe[1], &byte, 1);
    errno = saved;
}

void install_close_signals() {
    if (::pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction action = {};
    action.sa_handler = on_close_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

}  // namespace

Application::Application(int& argc, char** argv) : app_(argc, argv) {
    QApplication::setApplicationName(QStringLiteral("Tonvale"));
    QApplication::setOrganizationName(QStringLiteral("Tonvale"));
    // FFmpeg's messages (stream dumps, warnings) go to standard error only
    // when TONVALE_FFMPEG_LOG is set, for diagnostics.
    if (!std::getenv("TONVALE_FFMPEG_LOG")) silence_ffmpeg_log();
    // The window handles SIGTERM and SIGINT itself; SDL must not take them.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    install_close_signals();
    // The player opens the audio device on its own threads; SDL's audio
    // subsystem is set up once here.
    SDL_Init(SDL_INIT_AUDIO);
}

Application::~Application() { SDL_Quit(); }

int Application::InitInstance() {
    MainWindow dialog;
    std::unique_ptr<QSocketNotifier> notifier;
    if (signal_pipe[0] >= 0) {
        notifier = std::make_unique<QSocketNotifier>(signal_pipe[0], QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, &dialog, [&dialog] {
            char bytes[16];
            while (::read(signal_pipe[0], bytes, sizeof bytes) > 0) {
            }
            dialog.close_for_signal();
        });
    }
    dialog.exec();
    return 0;
}

}  // namespace tonvale

#include "app/application.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

#include <QCommandLineParser>
#include <QSocketNotifier>
#include <QTimer>
#include <SDL.h>

#include "app/command_line_files.h"
#include "app/main_window.h"
#include "engine/input/ffmpeg_library.h"
#include "platform/single_instance.h"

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

void discard_sdl_log(void*, int, SDL_LogPriority, const char*) {}

// Qt's warnings (a desktop without a file manager, a missing runtime folder)
// are diagnostics too; only a fatal message is still written, as Qt ends the
// program after it.
void quiet_qt_message(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg) std::fprintf(stderr, "tonvale: %s\n", qPrintable(message));
}

// Files a later start handed over: the window comes to the front and takes
// them as a drop, once no dialog of its own is open.
void take_handed_files(MainWindow& window, const QStringList& files) {
    // (The window itself runs modally.)
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != &window) {
        QTimer::singleShot(500, &window, [&window, files] { take_handed_files(window, files); });
        return;
    }
    if (window.isMinimized()) window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.raise();
    window.activateWindow();
    open_command_line_files(window, files);
}

}  // namespace

void keep_diagnostics_quiet() {
    // FFmpeg's messages (stream dumps, warnings), SDL's log (the player's
    // pause notes among them) and Qt's warnings go to standard error only
    // when TONVALE_FFMPEG_LOG is set, for diagnostics.
    if (std::getenv("TONVALE_FFMPEG_LOG")) return;
    silence_ffmpeg_log();
    SDL_LogSetOutputFunction(discard_sdl_log, nullptr);
    qInstallMessageHandler(quiet_qt_message);
}

Application::Application(int& argc, char** argv) : app_(argc, argv) {
    QApplication::setApplicationName(QStringLiteral("Tonvale"));
    QApplication::setOrganizationName(QStringLiteral("Tonvale"));
    QApplication::setApplicationVersion(QStringLiteral(TONVALE_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.tonvale.Tonvale"));
    // main() has done this before Qt started; again for other owners (harmless).
    keep_diagnostics_quiet();
    // The window handles SIGTERM and SIGINT itself; SDL must not take them.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    install_close_signals();
    // The player opens the audio device on its own threads; SDL's audio
    // subsystem is set up once here.
    SDL_Init(SDL_INIT_AUDIO);
}

Application::~Application() { SDL_Quit(); }

int Application::run() {
    // `tonvale [FILE...]`: besides Qt's own options (taken by QApplication),
    // only --help and --version; a junk option is refused before any window.
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Cut audio files losslessly and join them. Files named here are loaded as "
        "if dropped on the window: one file in the cut mode, several in the merge list."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("Audio files to open."),
                                 QStringLiteral("[FILE...]"));
    const QCommandLineOption new_window(
        QStringLiteral("new-window"),
        QStringLiteral("Open a window of its own, even when one is open already (without it, "
                       "the files go to the open window)."));
    parser.addOption(new_window);
    if (!parser.parse(QCoreApplication::arguments())) {
        std::fprintf(stderr, "tonvale: %s\nTry 'tonvale --help'.\n",
                     qPrintable(parser.errorText()));
        return 2;
    }
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        std::printf("tonvale %s\n", TONVALE_VERSION);
        return 0;
    }
    const QStringList files = command_line_files(parser.positionalArguments());
    // One window per session: a window already open takes the files.
    const bool own_window = parser.isSet(new_window);
    if (!own_window && platform::SingleInstance::hand_over(files)) return 0;

    MainWindow dialog;
    platform::SingleInstance instance;
    if (!own_window && instance.listen())
        QObject::connect(
            &instance, &platform::SingleInstance::files_handed, &dialog,
            [&dialog](const QStringList& handed) { take_handed_files(dialog, handed); });
    if (!files.isEmpty()) {
        // Once the window is up, so a refusal shows over it.
        QTimer::singleShot(0, &dialog,
                           [&dialog, files] { open_command_line_files(dialog, files); });
    }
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

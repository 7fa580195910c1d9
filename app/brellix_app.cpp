#include "app/brellix_app.h"

#include <SDL.h>

#include "app/brellix_dlg.h"

namespace tonvale {

CBrellixApp::CBrellixApp(int& argc, char** argv) : app_(argc, argv) {
    QApplication::setApplicationName(QStringLiteral("Tonvale"));
    QApplication::setOrganizationName(QStringLiteral("Tonvale"));
    // The player opens the audio device on its own threads; SDL's audio
    // subsystem is set up once here.
    SDL_Init(SDL_INIT_AUDIO);
}

CBrellixApp::~CBrellixApp() {
    SDL_Quit();
}

int CBrellixApp::InitInstance() {
    CBrellixDlg dialog;
    dialog.exec();
    return 0;
}

}  // namespace tonvale

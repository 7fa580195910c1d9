#pragma once
// The application object: sets up the process and runs the main window until
// it closes. One instance, in main().

#include <QApplication>

namespace tonvale {

class CBrellixApp {
public:
    CBrellixApp(int& argc, char** argv);
    ~CBrellixApp();
    CBrellixApp(const CBrellixApp&) = delete;
    CBrellixApp& operator=(const CBrellixApp&) = delete;

    // Builds the main window, runs it modally and returns the process's exit
    // code once it has closed.
    int InitInstance();

private:
    QApplication app_;
};

}  // namespace tonvale

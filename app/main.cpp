#include "app/application.h"

int main(int argc, char** argv) {
    // Before Qt starts: its own start-up warnings are diagnostics too.
    tonvale::keep_diagnostics_quiet();
    tonvale::Application app(argc, argv);
    return app.run();
}

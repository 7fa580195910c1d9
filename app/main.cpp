#include "app/brellix_app.h"

int main(int argc, char** argv) {
    tonvale::CBrellixApp app(argc, argv);
    return app.InitInstance();
}

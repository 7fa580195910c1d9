#include "app/application.h"

int main(int argc, char** argv) {
    tonvale::Application app(argc, argv);
    return app.InitInstance();
}

#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("Tonvale"));
    window.setWindowTitle(QStringLiteral("Tonvale"));
    window.resize(400, 120);
    window.show();
    return app.exec();
}

#include "tools/picture_folder.h"

#include <cstdio>
#include <cstdlib>

#include <QDir>
#include <QFileInfo>

namespace tonvale::tools {
namespace {

const char* g_out_arg = nullptr;  // OUT_DIR as given, for messages
QString g_out;
int g_written = 0;

}  // namespace

int open_picture_folder(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT_DIR\n", argv[0]);
        return 2;
    }
    g_out_arg = argv[1];
    g_out = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(g_out)) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    return 0;
}

void save_picture(const QImage& image, const QString& name) {
    const QString path = QDir(g_out).filePath(name + QStringLiteral(".png"));
    if (!QDir().mkpath(QFileInfo(path).path()) || !image.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    ++g_written;
}

int report_pictures() {
    std::printf("%d pictures written to %s\n", g_written, g_out_arg ? g_out_arg : "");
    return 0;
}

}  // namespace tonvale::tools

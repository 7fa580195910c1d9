#pragma once
// The output folder of the artwork programs: named by their one argument,
// made when missing, and the PNG files written into it, counted. One folder
// per program, used from main()'s thread only.

#include <QColor>
#include <QImage>
#include <QString>

namespace tonvale::tools {

// The window's light blue body, under every button picture and every
// rendered control.
inline const QColor kWindowBlue(0xBB, 0xDE, 0xFB);

// Takes OUT_DIR from "PROGRAM OUT_DIR" and creates it when missing. Returns 0,
// or the program's exit status after saying why on stderr: 2 for a wrong
// command line, 1 when the folder cannot be made.
int open_picture_folder(int argc, char** argv);

// Writes `image` as OUT_DIR/<name>.png (a name may hold a subfolder, made
// when missing). A failed write says which file and ends the program with
// status 1 (a partial set of pictures is no use).
void save_picture(const QImage& image, const QString& name);

// Says how many pictures were written and where; returns 0 for main().
int report_pictures();

}  // namespace tonvale::tools

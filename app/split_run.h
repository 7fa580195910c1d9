#pragma once
// Running a split (see split_job.h) through the window's progress window:
// the parts the split dialog made are written on a thread of their own while
// the progress window shows the current part and the whole, and its Stop
// button (or close box) stops the split, which keeps the finished parts and
// removes the unfinished one. Ends with a message: all written, stopped, or
// failed at a part. UI thread only; returns once the split's thread has ended.

#include <vector>

#include <QString>
#include <QStringList>

#include "engine/job/encode_params.h"
#include "engine/split/split_parts.h"

class QWidget;

namespace tonvale {

struct SplitRunRequest {
    QString input_path;     // the loaded file (never changed)
    QString output_folder;  // checked by the caller (exists, writable, room)
    std::vector<SplitPart> parts;
    bool reencode = false;  // false: copy the audio; true: MP3 with `params`
    EncodeParams params;
};

struct SplitRunResult {
    QStringList written;  // the parts' files, in order
    int total = 0;
    bool stopped = false;
    bool failed = false;
    QString message;  // what was shown at the end
};

// `settings_file`: where the progress window keeps its "open the folder" box
// (empty: the program's settings file).
SplitRunResult run_split_in_window(QWidget* parent, const SplitRunRequest& request,
                                   const std::string& settings_file = {});

}  // namespace tonvale

#pragma once
// Output format and encoding parameters. Two process-wide records: the merge
// format, chosen in the format settings dialog, and the cut format, chosen in
// the encode settings dialog after a copy cut failed. UI thread only; of the
// merge format only the format itself is kept in setting.ini (app_settings).

#include <string>

#include "engine/output/output_formats.h"

namespace tonvale {

struct OutputFormat {
    std::string encoder_name;  // display name, the format's label ("MP3")
    int bit_rate = 0;          // bit/s; 0 for a lossless format
    int sample_rate = 0;       // Hz
    int channels = 0;          // 1 mono, 2 stereo
    // A row of output_formats().
    OutputFormatId format = kDefaultOutputFormat;
    // The merge copies the inputs' packets unchanged (the settings above are
    // then not used).
    bool join_without_reencoding = false;
};

// "MP3", 128000, 44100, 2 once the main window has initialised.
extern OutputFormat merge_output_format;
// No start values; filled by the encode settings dialog before it is read.
extern OutputFormat cut_output_format;

}  // namespace tonvale

#pragma once
// MP3 encoding parameters. Two process-wide records: the merge format, chosen
// in the format settings dialog, and the cut format, chosen in the encode
// settings dialog after a copy cut failed. UI thread only; never saved.

#include <string>

namespace tonvale {

struct OutputFormat {
    std::string encoder_name;  // display name; only "MP3"
    int bit_rate = 0;          // bit/s
    int sample_rate = 0;       // Hz
    int channels = 0;          // 1 mono, 2 stereo
};

// "MP3", 128000, 44100, 2 once the main window has initialised.
extern OutputFormat merge_output_format;
// No start values; filled by the encode settings dialog before it is read.
extern OutputFormat cut_output_format;

}  // namespace tonvale

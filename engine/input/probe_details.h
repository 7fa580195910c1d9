#pragma once
// What the command line's `probe` tells about a file beyond the window's
// verdict (probe.h), read with FFmpeg as ffprobe reads it: the container,
// the audio stream's codec and its parameters, the tags and whether a cover
// picture is there. Plain values: the caller formats them.

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tonvale {

struct ProbeDetails {
    bool opened = false;    // the rest is set only when it opened
    std::string container;  // FFmpeg's demuxer name, as ffprobe's format_name
    std::string codec;      // as ffprobe's codec_name; empty: no audio stream
    std::string profile;    // empty when the codec has none
    int sample_rate = 0;    // Hz
    int channels = 0;
    std::string channel_layout;  // "stereo", "5.1", ...
    std::string sample_format;   // "s16", "fltp", ...
    int bit_depth = 0;           // bits of a sample as stored, 0 when not told
    long long bit_rate = 0;      // bit/s of the stream, else of the file; 0 unknown
    std::vector<std::pair<std::string, std::string>> tags;  // the file's, then the stream's
    bool cover = false;
};

// Reads `path`, given up (opened false) as soon as `stop` reads non-zero.
// Any thread; nothing is shared. Never throws.
ProbeDetails read_probe_details(const std::string& path, const std::atomic<std::uint8_t>& stop);

}  // namespace tonvale

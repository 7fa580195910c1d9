#pragma once
// Generated inputs shared by the waveform tests.

#include <string>
#include <vector>

#include "engine/waveform/waveform_peaks.h"
#include "tests/support/fixtures.h"

namespace tonvale::test {

// A file of `silent_s` seconds of digital silence followed by a 440 Hz tone of
// amplitude `amp` up to `total_s`, at `rate` Hz, `channels` channels, written
// with the FFmpeg options `codec_args` into the cached fixture `name`.
inline std::string step_file(const std::string& name, double silent_s, double total_s, double amp,
                             int rate, int channels, const std::vector<std::string>& codec_args) {
    const std::string expr = "if(lt(t\\," + std::to_string(silent_s) + ")\\,0\\," +
                             std::to_string(amp) + "*sin(2*PI*440*t))";
    std::string exprs = expr;
    for (int c = 1; c < channels; ++c) exprs += "|" + expr;
    std::vector<std::string> args = {
        "-f", "lavfi", "-i",
        "aevalsrc=" + exprs + ":s=" + std::to_string(rate) + ":d=" + std::to_string(total_s)};
    args.insert(args.end(), codec_args.begin(), codec_args.end());
    return fixture(name, args);
}

// Seeded-noise speech-like or music-like material of `seconds`, as MP3.
inline std::string long_mp3(const std::string& name, double seconds, int rate = 22050) {
    return fixture(name, {"-f", "lavfi", "-i",
                          "anoisesrc=color=pink:seed=7:amplitude=0.5:sample_rate=" +
                              std::to_string(rate) + ":duration=" + std::to_string(seconds),
                          "-ac", "1", "-c:a", "libmp3lame", "-b:a", "32k"});
}

}  // namespace tonvale::test

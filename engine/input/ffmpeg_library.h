#pragma once
// FFmpeg as a library, for programs that keep FFmpeg's headers out of their
// own code: its log (stream dumps, warnings, which go to standard error), its
// versions, and its number reader.

#include <string>

namespace tonvale {

// Nothing of FFmpeg's log reaches standard error any more. Call it at
// start-up, before other threads use FFmpeg.
void silence_ffmpeg_log();

// "FFmpeg 5.1.x (libavformat 59.27.100, libavcodec ..., libavutil ...,
// libswresample ...)": the libraries this program runs with.
std::string ffmpeg_versions_text();

// FFmpeg's reader of numbers with SI multipliers ("44.1k" is 44100):
// av_strtod, with `tail` set past the last character read.
double ffmpeg_strtod(const char* text, char** tail);

}  // namespace tonvale

/*
 * Thin wrappers that let callers set FFmpeg's log level, name its libraries' versions and parse
 * numbers without including FFmpeg headers.
 */
#include "engine/input/ffmpeg_library.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/eval.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
}

namespace tonvale {
namespace {

// FFmpeg packs a version into one integer, major << 16 | minor << 8 | micro, so 59 << 16 | 27 << 8
// | 100 gives "59.27.100".
std::string library_version(const char* name, unsigned version) {
    return std::string(name) + " " + std::to_string(AV_VERSION_MAJOR(version)) + "." +
           std::to_string(AV_VERSION_MINOR(version)) + "." +
           std::to_string(AV_VERSION_MICRO(version));
}

}  // namespace

void silence_ffmpeg_log() { av_log_set_level(AV_LOG_QUIET); }

// The version functions ask the libraries loaded at run time, whereas header macros would give the
// versions compiled against.
std::string ffmpeg_versions_text() {
    return std::string("FFmpeg ") + av_version_info() + " (" +
           library_version("libavformat", avformat_version()) + ", " +
           library_version("libavcodec", avcodec_version()) + ", " +
           library_version("libavutil", avutil_version()) + ", " +
           library_version("libswresample", swresample_version()) + ")";
}

double ffmpeg_strtod(const char* text, char** tail) { return av_strtod(text, tail); }

}  // namespace tonvale

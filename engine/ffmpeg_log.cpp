/*
 * Sets FFmpeg's process-wide log level, which its default log callback obeys.
 */
#include "engine/ffmpeg_log.h"

extern "C" {
#include <libavutil/log.h>
}

namespace tonvale {

void silence_ffmpeg_log() { av_log_set_level(AV_LOG_QUIET); }

}  // namespace tonvale

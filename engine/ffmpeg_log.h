#pragma once
// FFmpeg's own log (stream dumps, warnings), which goes to standard error.
// For programs that keep FFmpeg's headers out of their own code.

namespace tonvale {

// Nothing of FFmpeg's log reaches standard error any more. Call it at
// start-up, before other threads use FFmpeg.
void silence_ffmpeg_log();

}  // namespace tonvale

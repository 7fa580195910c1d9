#pragma once
// Why a job failed on an input: the step it was at and the error it met.
// The conversion worker records one per input in the job record; the probe
// can fill one too. The window and the command line show it through
// failure_sentence(), so both say the same thing.

#include <cstdint>
#include <string>

extern "C" {
#include <libavutil/error.h>
}

namespace tonvale {

enum class FailureStep : std::uint8_t {
    None,    // no failure recorded
    Open,    // opening the input or reading its stream information
    Decode,  // reading or decoding the input's packets
    Encode,  // setting up the encoder or encoding
    Write,   // creating the output, setting up its container, writing to it
    Finish,  // trailer, flush, close, checking the result, giving it its name
};

// Causes that are no FFmpeg or system error. Tagged like FFmpeg's own codes,
// so they never collide with a negative errno value.
inline constexpr int kErrorNotRegularFile = FFERRTAG('T', 'v', 'N', 'F');  // a pipe, a device
inline constexpr int kErrorHoldsVideo = FFERRTAG('T', 'v', 'V', 'd');
inline constexpr int kErrorNoContainer = FFERRTAG('T', 'v', 'N', 'C');  // unknown extension
inline constexpr int kErrorStreamsRefused = FFERRTAG('T', 'v', 'S', 'R');
inline constexpr int kErrorEncoderSettings = FFERRTAG('T', 'v', 'E', 'S');
inline constexpr int kErrorStartPastEnd = FFERRTAG('T', 'v', 'P', 'E');
inline constexpr int kErrorNoAudio = FFERRTAG('T', 'v', 'N', 'A');     // the clip holds none
inline constexpr int kErrorNoLength = FFERRTAG('T', 'v', 'N', 'L');    // its length is unknown
inline constexpr int kErrorUnplayable = FFERRTAG('T', 'v', 'U', 'P');  // the result does not play

struct FailureCause {
    FailureStep step = FailureStep::None;
    int error = 0;  // negative: an FFmpeg code, AVERROR(errno), or one of the kError codes above
    // The output's container or codec cannot take the input's stream: writing
    // the clip in another format (MP3) may work. Never set for I/O, naming,
    // permission or input errors.
    bool format_refused = false;

    bool failed() const { return step != FailureStep::None; }
};

// One plain English sentence naming the step and the cause, e.g.
// "Writing the output failed: no space left on device."
std::string failure_sentence(const FailureCause& cause);

// The plain cause alone, e.g. "no space left on device".
std::string failure_cause_text(int error);

}  // namespace tonvale

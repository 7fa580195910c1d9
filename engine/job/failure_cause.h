#pragma once
// Why a job failed on an input: the step it was at and the error it met.
// The conversion worker records one per input in the job record; the probe
// can fill one too. The window and the command line show it through
// failure_sentence(), so both say the same thing.

#include <cstdint>
#include <string>

namespace tonvale {

// An error code made of four letters the way FFmpeg makes its own
// (FFERRTAG), so this header needs no FFmpeg header.
constexpr int error_tag(char a, char b, char c, char d) {
    return -static_cast<int>(static_cast<unsigned>(a) | (static_cast<unsigned>(b) << 8) |
                             (static_cast<unsigned>(c) << 16) | (static_cast<unsigned>(d) << 24));
}

enum class FailureStep : std::uint8_t {
    None,  // no failure recorded
    Open,  // opening the input or reading its stream information
    // A join without re-encoding: the rows differ in what the join needs
    // alike, or a row changes it mid-file (kErrorJoinMismatch). Nothing
    // failed to open or read.
    CheckRows,
    Decode,  // reading or decoding the input's packets
    Encode,  // setting up the encoder or encoding
    Write,   // creating the output, setting up its container, writing to it
    Finish,  // trailer, flush, close, checking the result, giving it its name
};

// Causes that are no FFmpeg or system error. Tagged like FFmpeg's own codes,
// so they never collide with a negative errno value.
inline constexpr int kErrorNotRegularFile = error_tag('T', 'v', 'N', 'F');  // a pipe, a device
inline constexpr int kErrorHoldsVideo = error_tag('T', 'v', 'V', 'd');
inline constexpr int kErrorNoContainer = error_tag('T', 'v', 'N', 'C');  // unknown extension
inline constexpr int kErrorStreamsRefused = error_tag('T', 'v', 'S', 'R');
inline constexpr int kErrorEncoderSettings = error_tag('T', 'v', 'E', 'S');
inline constexpr int kErrorStartPastEnd = error_tag('T', 'v', 'P', 'E');
inline constexpr int kErrorNoAudio = error_tag('T', 'v', 'N', 'A');     // the clip holds none
inline constexpr int kErrorNoLength = error_tag('T', 'v', 'N', 'L');    // its length is unknown
inline constexpr int kErrorUnplayable = error_tag('T', 'v', 'U', 'P');  // the result does not play
// An Ogg file that chains streams one after another: a copy cannot place a
// time in it.
inline constexpr int kErrorChainedOgg = error_tag('T', 'v', 'C', 'O');
// An MP3 whose frames state no bit rate (free format): FFmpeg cannot read it.
inline constexpr int kErrorFreeFormatMp3 = error_tag('T', 'v', 'F', 'F');
// A join without re-encoding: the inputs differ in a parameter the join needs
// alike, or an input changes one mid-file (`detail` says which row and how).
inline constexpr int kErrorJoinMismatch = error_tag('T', 'v', 'J', 'M');

struct FailureCause {
    FailureStep step = FailureStep::None;
    int error = 0;  // negative: an FFmpeg code, AVERROR(errno), or one of the kError codes above
    // The output's container or codec cannot take the input's stream: writing
    // the clip in another format (MP3) may work. Never set for I/O, naming,
    // permission or input errors.
    bool format_refused = false;
    // Which input and what of it, when the code alone cannot say it, e.g.
    // "row 3: sample rate 44100 Hz, row 1 has 48000 Hz". Empty for most causes.
    std::string detail{};

    bool failed() const { return step != FailureStep::None; }
};

// One plain English sentence naming the step and the cause, e.g.
// "Writing the output failed: no space left on device.", with the detail in
// parentheses when there is one.
std::string failure_sentence(const FailureCause& cause);

// The sentence's first part, naming the step, e.g. "Writing the output failed".
std::string failure_step_text(FailureStep step);

// The plain cause alone, e.g. "no space left on device".
std::string failure_cause_text(int error);

}  // namespace tonvale

/*
 * Turns a FailureCause into English: the step gives the first half of the sentence, the error code
 * the second. failure_sentence joins the two and adds the detail, while the two other public
 * functions hand out one half each. Codes listed here get wording of their own, and the rest go to
 * FFmpeg's av_strerror, which also covers errno values. There is no shared state, so calls may
 * come in any order.
 */
#include "engine/job/failure_cause.h"

#include <cctype>

extern "C" {
#include <libavutil/error.h>
}

namespace tonvale {

// The header builds its tags without FFmpeg's macro; if the two ever packed the letters
// differently, the build stops here. Four different letters make a swapped byte order show.
static_assert(error_tag('T', 'v', 'N', 'F') == FFERRTAG('T', 'v', 'N', 'F'),
              "the causes are tagged the way FFmpeg tags its codes");

namespace {

const char* step_text(FailureStep step) {
    switch (step) {
        case FailureStep::None:
            return "Nothing failed";
        case FailureStep::Open:
            return "Opening the input failed";
        case FailureStep::CheckRows:
            return "Checking the rows failed";
        case FailureStep::Decode:
            return "Reading the input failed";
        case FailureStep::Encode:
            return "Encoding failed";
        case FailureStep::Write:
            return "Writing the output failed";
        case FailureStep::Finish:
            return "Finishing the output failed";
    }
    // Reached only by a value outside the enumerators, such as one cast from a stray byte.
    return "The conversion failed";
}

}  // namespace

std::string failure_cause_text(int error) {
    // Case labels must differ, so a new kError code equal to a listed FFmpeg code does not
    // compile.
    switch (error) {
        case 0:
            return "no error was reported";
        case kErrorNotRegularFile:
            return "it is not a regular file (a pipe, a device or a socket)";
        case kErrorHoldsVideo:
            return "it holds video";
        case kErrorNoContainer:
            return "no file format is known for the output's extension";
        case kErrorStreamsRefused:
            return "the output's file format cannot hold the input's audio";
        case kErrorEncoderSettings:
            return "the encoder cannot take this sample rate, channel count or bit rate";
        case kErrorStartPastEnd:
            return "the start point is at or past the end of the file";
        case kErrorNoAudio:
            return "the clip holds no audio";
        case kErrorNoLength:
            return "its length cannot be read";
        case kErrorUnplayable:
            return "the written file holds no playable audio";
        case kErrorChainedOgg:
            return "it chains Ogg streams one after another, and a copy can cut only a file of "
                   "one stream";
        case kErrorFreeFormatMp3:
            return "it is a free-format MP3 (its frames state no bit rate), which FFmpeg cannot "
                   "read";
        case kErrorJoinMismatch:
            return "the inputs cannot be joined without re-encoding";
        case AVERROR_EOF:
            return "the file ended early";
        case AVERROR_EXIT:
            return "it was stopped, or took too long";
        case AVERROR_INVALIDDATA:
            return "the data is damaged or not audio";
        case AVERROR_DECODER_NOT_FOUND:
            return "no decoder for its audio";
        case AVERROR_ENCODER_NOT_FOUND:
            return "no encoder for the output format";
        case AVERROR_STREAM_NOT_FOUND:
            return "it holds no audio stream";
        default:
            break;
    }
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    // A negative result means no description was found, so the number itself is shown.
    if (av_strerror(error, buf, sizeof buf) < 0) return "error " + std::to_string(error);
    // Only a capital followed by a small letter is lowered, to read on after the colon: "No space"
    // becomes "no space", but "I/O error" keeps its capital. The casts matter because the ctype
    // functions are undefined for negative char values.
    std::string text = buf;
    // System messages start with a capital ("No space left on device").
    if (text.size() > 1 && std::isupper(static_cast<unsigned char>(text[0])) &&
        std::islower(static_cast<unsigned char>(text[1])))
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

std::string failure_step_text(FailureStep step) { return step_text(step); }

std::string failure_sentence(const FailureCause& cause) {
    // The step alone decides: an error code stored with step None is not shown.
    if (!cause.failed()) return "Nothing failed.";
    std::string text = std::string(step_text(cause.step)) + ": " + failure_cause_text(cause.error);
    if (!cause.detail.empty()) text += " (" + cause.detail + ")";
    return text + ".";
}

}  // namespace tonvale

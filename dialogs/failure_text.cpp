/*
 * Turns a failure record into text in the user's language. failure_text joins the words for the
 * step with the words for the error code and adds the detail when there is one. Error codes are
 * looked up in one table first; a code without a row gets its words from failure_cause_text.
 */
#include "dialogs/failure_text.h"

#include <cerrno>

#include "i18n/language.h"

namespace tonvale {

namespace {

QString ui_text(const LanguageKey& key) { return QString::fromStdString(language_text(key)); }

// FFmpeg's error codes are its four-letter tags, negated (FFERRTAG); the
// window includes no FFmpeg header, so they are made here the same way.
constexpr int ffmpeg_tag(unsigned a, unsigned b, unsigned c, unsigned d) {
    // The first character lands in the lowest byte: 'E', 'O', 'F', ' ' gives 0x20464F45, so the
    // code is -541478725. The last character must stay below 0x80 for the value to fit an int
    // before it is negated; 0xF8 is passed only as the first.
    return -static_cast<int>(a | (b << 8) | (c << 16) | (d << 24));
}

// Keeps a reference to the key, not the text, so the words are fetched at each lookup and follow
// the language loaded by then.
struct CauseText {
    int error;
    const LanguageKey& text;
};

const CauseText kCauses[] = {
    {0, texts::cause_no_error},
    {-ENOSPC, texts::cause_no_space},
    {-EDQUOT, texts::cause_no_space},
    {-EFBIG, texts::cause_no_space},
    {-EACCES, texts::cause_permission},
    {-EPERM, texts::cause_permission},
    {-ENOENT, texts::cause_not_found},
    {-ENOTDIR, texts::cause_not_found},
    {-EEXIST, texts::cause_exists},
    {-EROFS, texts::cause_read_only},
    {-EIO, texts::cause_io},
    {-ENAMETOOLONG, texts::cause_name_too_long},
    {kErrorNotRegularFile, texts::cause_not_regular},
    {kErrorHoldsVideo, texts::cause_holds_video},
    {kErrorNoContainer, texts::cause_no_container},
    {kErrorStreamsRefused, texts::cause_format_refused},
    {kErrorEncoderSettings, texts::cause_encoder_settings},
    {kErrorStartPastEnd, texts::cause_start_past_end},
    {kErrorNoAudio, texts::cause_no_audio},
    {kErrorNoLength, texts::cause_no_length},
    {kErrorUnplayable, texts::cause_unplayable},
    {kErrorJoinMismatch, texts::cause_join_mismatch},
    {ffmpeg_tag('E', 'O', 'F', ' '), texts::cause_ended_early},
    {ffmpeg_tag('E', 'X', 'I', 'T'), texts::cause_stopped},
    {ffmpeg_tag('I', 'N', 'D', 'A'), texts::cause_invalid_data},
    {ffmpeg_tag(0xF8, 'D', 'E', 'C'), texts::cause_no_decoder},
    {ffmpeg_tag(0xF8, 'E', 'N', 'C'), texts::cause_no_encoder},
    {ffmpeg_tag(0xF8, 'S', 'T', 'R'), texts::cause_no_stream},
    {ffmpeg_tag(0xF8, 'M', 'U', 'X'), texts::cause_no_container},
};

}  // namespace

QString failure_step_words(FailureStep step) {
    switch (step) {
        case FailureStep::None:
            return {};
        case FailureStep::Open:
            return ui_text(texts::step_open);
        case FailureStep::Decode:
            return ui_text(texts::step_read);
        case FailureStep::Encode:
            return ui_text(texts::step_encode);
        case FailureStep::Write:
            return ui_text(texts::step_write);
        case FailureStep::Finish:
            return ui_text(texts::step_finish);
        case FailureStep::CheckRows:
            return ui_text(texts::checking_rows_failed);
    }
    // Reached only by a value that is none of the cases above; it reads as no step.
    return {};
}

QString failure_cause_words(int error) {
    for (const CauseText& c : kCauses)
        if (c.error == error) return ui_text(c.text);
    return QString::fromStdString(failure_cause_text(error));
}

QString failure_text(const FailureCause& cause) {
    // Without a failure there is no step to name; error 0 finds the table's first row.
    if (!cause.failed()) return failure_cause_words(cause.error);
    QString text = ui_text(texts::failure_step_and_cause)
                       .arg(failure_step_words(cause.step), failure_cause_words(cause.error));
    // Both values go into one arg call, so a "%1" inside the detail, in a file name for instance,
    // stays as it is; chained calls would take it for a placeholder.
    if (!cause.detail.empty())
        text = ui_text(texts::failure_with_detail).arg(text, QString::fromStdString(cause.detail));
    return text;
}

}  // namespace tonvale

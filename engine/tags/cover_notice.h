#pragma once
// Why an output was written without its input's cover picture, for the notice
// the command line prints (the job goes on either way; see tags.h). No FFmpeg
// type, so the job records can carry it.

#include <cstdint>
#include <string>

namespace tonvale {

enum class CoverLeftOut : std::uint8_t {
    No,          // the cover was kept, or the input had no picture
    TooLarge,    // over kMaxCoverBytes (tags.h)
    NotAnImage,  // its bytes are no JPEG or PNG image that decodes (text, a GIF, cut short)
};

// The notice's cause, e.g. "its cover picture is not a JPEG or PNG image, so
// the output has none"; empty for CoverLeftOut::No.
std::string cover_left_out_text(CoverLeftOut why);

}  // namespace tonvale

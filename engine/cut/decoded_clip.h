#pragma once
// The samples a re-encoding cut keeps of what its decoder gives.
//
// The clip is [first, end) on the input's decoded time line, counted in the
// input's samples: sample 0 is the first sample a decode from the file's
// start gives (what sits at the stream's start time, the decoder's own
// priming already dropped). A frame that holds the clip's start is trimmed
// to it, one that holds its end is cut there; frames wholly before the start
// or at or after the end give nothing.
//
// The first frame after a seek is placed by its time stamp (a seek lands on
// a packet, not on the asked sample); the frames after it follow one another
// without gaps, as a decode from the file's start puts them.

#include <cstdint>
#include <optional>

#include "engine/cut/pcm_trim.h"

namespace tonvale {

class DecodedClip {
  public:
    // `start_guess`: where the first frame sits when it has no time stamp
    // (the sample the input was sought to, or 0).
    DecodedClip(std::int64_t first, std::int64_t end, std::int64_t start_guess = 0)
        : first_(first), end_(end), next_(start_guess) {}

    // What to keep of the next decoded frame of `samples` samples; `at` is
    // its first sample as its time stamp says, when it has one.
    PcmKeep take(std::optional<std::int64_t> at, std::int64_t samples) {
        if (!placed_ && at) next_ = *at;
        placed_ = true;
        const PcmKeep keep = pcm_keep(next_, samples, first_, end_);
        next_ += samples;
        if (keep.past_end || next_ >= end_) done_ = true;
        return keep;
    }

    // The clip's last sample has been given: no later frame adds anything.
    bool done() const { return done_; }
    std::int64_t first() const { return first_; }
    std::int64_t end() const { return end_; }

  private:
    std::int64_t first_;
    std::int64_t end_;
    std::int64_t next_;
    bool placed_ = false;
    bool done_ = false;
};

}  // namespace tonvale

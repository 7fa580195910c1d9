#pragma once
// The conversion worker's own state of a run, kept apart from the job record
// (conversion_job.h) it works on: the record is what the window and the
// worker share, this is what only the worker touches.
//
// Threads: the worker's thread only, while the run lasts. A caller that hands
// its own state to run_conversion() may read it once the run has returned
// (tests and diagnostics do); the FFmpeg handles are empty by then.

#include "engine/input/av_ptr.h"

namespace tonvale {

struct ConversionState {
    // Output time, in seconds, of the last packet written; 0 at the start.
    double written_position = 0.0;
    // Start time of the current input as its container reports it, seconds
    // (0 when it reports none); a cut's clip start is shifted by it.
    double input_start_offset = 0.0;
    // The output got its final name (job.output_paths[0]); false at the start.
    // A stopped cut may still have published its shorter clip.
    bool output_published = false;

    // Per input of a re-encoding job, released at the end of every input:
    FramePtr decoded_frame;  // the decoder writes into it
    FramePtr converted;      // the resampler writes into it
    SwrPtr resampler;        // present only while the input's audio needs converting

    // Releases the handles of the input just done.
    void drop_input() {
        decoded_frame.reset();
        converted.reset();
        resampler.reset();
    }
};

}  // namespace tonvale

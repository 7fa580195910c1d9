#pragma once
// The inner seams of an MP3 join without re-encoding (copy_join.h): the few
// frames around a seam made anew, everything else copied.
//
// Where two rows meet inside their files, whole frames cannot meet cleanly:
// the frame holding the first row's end holds audio left out after it, the
// frame holding the next row's start audio left out before it, and that
// frame's main data begins in frames that are not there (the bit reservoir),
// which decodes as a click. Instead, the first row's frames are copied up to
// a frame start a little before its end, the next row's from a frame start a
// little after its start, and the frames between are encoded anew from the
// decoded audio of both sides (LAME through FFmpeg, of the stream's shape,
// the bit reservoir off, so that none of them leans on a frame before it).
//
// Every position here is on a file's raw decoded time line: the decoder's
// output before any gapless trim, the first audio frame's first sample at 0,
// frame n holding the samples [N n, N n + N) (N samples a frame: 1152 for
// MPEG-1, 576 for MPEG-2 and 2.5). The encoder's frames are lined up on the
// same grid: fed from its total delay (its own and the decoder's, 1105
// samples for LAME) before the first sample wanted, after some frames to
// settle that are dropped, its frame j decodes where the output's frame
// stands. Copied frame and made frame overlap in the decoder as the input's
// own frames do.
//
// A made frame of N samples holds N samples: the audio between the copied
// frames is a whole number of frames, so the seam moves by at most half a
// frame (the first row keeps a few samples more or fewer, or, where its file
// ends, the next row a few before its start; nothing is ever filled with
// silence). Where a file's end meets a file's start neither side has audio
// to give, and the seam leaves out less than a frame. The first copied frame after the seam may
// begin its main data up to 511 bytes (255 for MPEG-2 and 2.5) before itself: the made frames' main
// data is packed as early as the reservoir allows (each frame's main_data_begin rewritten) and the
// bytes it needs put at the end of the last made frame; where they do not fit, the last frames are
// given a higher bit rate (more room, the same audio). Layer II, free format and any step that
// fails give no seam (the join keeps whole frames there).
//
// Worker thread (the join's); pure of any state but the files it reads.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/join/seam_audio.h"

namespace tonvale {

struct InterruptSource;

// The two stretches a seam joins, each on its own file's raw time line.
using Mp3SeamSides = SeamSides;

struct Mp3Seam {
    std::int64_t left_stop = 0;     // the left row's copied frames end here (a frame start)
    std::int64_t right_resume = 0;  // the right row's copied frames begin here (a frame start)
    // Samples the seam keeps of the left file after its asked end (> 0), or
    // leaves out before it (< 0): at most half a frame.
    int moved = 0;
    // Samples the seam keeps of the right file before its asked start (where
    // the left file ends too soon to keep more of it).
    int earlier = 0;
    std::int64_t left_end = 0;  // the left row's end it was made for (its file's, when asked)
    int frame_samples = 0;      // N
    std::vector<std::vector<std::uint8_t>> frames;  // written between, in order
};

// Makes the frames of one seam; nothing, with `why` set (a clause such as
// "the stretch after it is shorter than ..."), when it cannot.
std::optional<Mp3Seam> make_mp3_seam(const Mp3SeamSides& sides, std::string& why,
                                     const InterruptSource* interrupt = nullptr);

// A file's raw time line: the offset of its decoded time line on it (the
// encoder's delay and the decoder's, which a gapless reader skips), its
// sample rate, and the end of its decoded audio. False when it is no MPEG
// audio file that opens.
struct Mp3RawTimeLine {
    int sample_rate = 0;
    std::int64_t offset = 0;  // raw sample of decoded sample 0
    double offset_s = 0;      // the same, in seconds, as the demuxer gives it
    double duration_s = 0;    // the decoded length, as the demuxer gives it
    std::int64_t end = 0;     // raw sample after the last decoded one
};
bool read_mp3_raw_time_line(const std::string& path, Mp3RawTimeLine& out,
                            const InterruptSource* interrupt = nullptr);

}  // namespace tonvale

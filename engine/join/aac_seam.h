#pragma once
// The inner seams of an AAC join into .m4a without re-encoding (copy_join.h):
// the few packets around a seam made anew, everything else copied.
//
// An AAC packet does not lean on the bytes of earlier packets, but its
// samples are the overlap of its transform with the one before: where two
// rows meet at whole packets, the packet holding the first row's end keeps
// audio left out after it, the one holding the next row's start audio left
// out before it, and that packet overlaps with a packet that is not its own
// (a glitch). Instead, the first row's packets are copied up to a packet
// start at least one packet before its end (so that the last copied
// packet's transform holds only audio of that row), the next row's from the
// first packet start at or after its start, and the packets between are
// encoded anew from the decoded audio of both sides with FFmpeg's own AAC
// encoder (AAC-LC, the stream's rate and channels).
//
// Positions are samples on a file's decoded time line: a packet whose time
// is t decodes to the samples [t, t + 1024) (1024 samples a packet). The
// encoder has a delay of one packet: fed from S packets before the first
// packet wanted, its packets 0..S are dropped and packet S + 1 + j decodes
// where the output's made packet j stands. Copied packet and made packet
// overlap in the decoder as one encoder's do, as long as the window halves
// that meet are of one kind and shape; where they are not, the made stretch
// is widened by a packet on that side.
//
// The audio between the copied packets is a whole number of packets, so the
// seam moves by at most half a packet (512 samples): the first row keeps a
// few samples more or fewer, or, where its file ends, the next row a few
// before its start. Only AAC-LC in MP4 whose AudioSpecificConfig says what
// the encoder's says (object type, rate, channels, 1024-sample frames, no
// SBR or PS) gets made seams; anything else, and any step that fails, gives
// no seam (the join keeps whole packets there).
//
// Worker thread (the join's); pure of any state but the files it reads.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/join/seam_audio.h"

namespace tonvale {

struct InterruptSource;

// Samples an AAC-LC packet decodes to.
inline constexpr int kAacPacketSamples = 1024;

// The two stretches a seam joins, each on its own file's decoded time line.
using AacSeamSides = SeamSides;

struct AacSeam {
    std::int64_t left_stop = 0;     // the left row's copied packets end here (a packet's time)
    std::int64_t right_resume = 0;  // the right row's copied packets begin here (a packet's time)
    // Samples the seam keeps of the left file after its asked end (> 0), or
    // leaves out before it (< 0): at most half a packet.
    int moved = 0;
    // Samples the seam keeps of the right file before its asked start.
    int earlier = 0;
    std::int64_t left_end = 0;  // the left row's end it was made for (its file's, when asked)
    std::vector<std::vector<std::uint8_t>> packets;  // 1024 samples each, in order
};

// A file's decoded time line, as the demuxer gives it.
struct AacTimeLine {
    int sample_rate = 0;
    double offset_s = 0;    // the file's start time
    double duration_s = 0;  // its decoded length
    std::int64_t end = 0;   // the sample after the last decoded one
    int grid = 0;           // every packet's time, modulo 1024
};
// False, with `why`, when the file is no AAC-LC in MP4 whose packets can be
// made anew.
bool read_aac_time_line(const std::string& path, AacTimeLine& out, std::string& why,
                        const InterruptSource* interrupt = nullptr);

// Makes the packets of one seam; nothing, with `why` set, when it cannot.
std::optional<AacSeam> make_aac_seam(const AacSeamSides& sides, std::string& why,
                                     const InterruptSource* interrupt = nullptr);

}  // namespace tonvale

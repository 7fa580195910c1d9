#pragma once
// What the seam tests of joins without re-encoding share (and the cut
// tests of the command line): running a cut, the coded units of a file, the
// lossy tolerance of re-encoding a whole file, where a stretch of the output
// sits in the input, and how far the audio around a seam is from the input's.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include "engine/input/av_input.h"
#include "engine/input/av_ptr.h"
#include "tests/engine/media_check.h"
#include "tests/support/fixtures.h"

namespace tonvale::test {

// Runs `tonvale-cli cut <in> <args...> --out <out_dir>`.
inline CommandResult run_cut(const std::string& in, const std::vector<std::string>& args,
                             const std::string& out_dir) {
    std::vector<std::string> argv = {built_program("tonvale-cli"), "cut", in};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.insert(argv.end(), {"--out", out_dir});
    return run_command(argv);
}

// How often `what` stands in `text`.
inline std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

// The bytes of every audio frame or packet of a file, in order, as the
// demuxer hands them over (an MP3's Info frame is not among them).
inline std::vector<std::string> coded_units_of(const std::string& path) {
    std::vector<std::string> out;
    InputFormatPtr ctx;
    if (open_input_file(path, ctx) < 0 || avformat_find_stream_info(ctx.get(), nullptr) < 0)
        return out;
    PacketPtr pkt(av_packet_alloc());
    while (av_read_frame(ctx.get(), pkt.get()) >= 0) {
        out.emplace_back(reinterpret_cast<const char*>(pkt->data),
                         static_cast<std::size_t>(pkt->size));
        av_packet_unref(pkt.get());
    }
    return out;
}

// Runs of units of `output` that are none of `known` (made anew), and how
// many units they hold; with `from_first_known`, units before the first known
// one are passed over.
struct MadeRuns {
    std::size_t runs = 0;
    std::size_t made = 0;
};
inline MadeRuns made_runs(const std::vector<std::string>& output,
                          const std::set<std::string>& known, bool from_first_known) {
    MadeRuns m;
    bool in_run = false;
    bool started = !from_first_known;
    for (const auto& u : output) {
        const bool copied = known.count(u) > 0;
        started = started || copied;
        if (!started) continue;
        if (!copied) ++m.made;
        if (!copied && !in_run) ++m.runs;
        in_run = !copied;
    }
    return m;
}

// The fixture `name` decoded, encoded again with `codec` (ffmpeg's
// arguments) and decoded: what a re-encoding of the whole file gives.
inline DecodedAudio reencoded(const std::string& in, const std::string& name,
                              const std::vector<std::string>& codec) {
    const std::string wav = fixture(name + ".wav", {"-i", in, "-c:a", "pcm_f32le"});
    std::vector<std::string> again = {"-i", wav};
    again.insert(again.end(), codec.begin(), codec.end());
    return decode_audio(fixture("second-" + name, again), true);
}

// The lossy tolerance: the peak difference between a decoded input and its
// re-encoding (reencoded()) over their common length, `margin` samples in
// from either end.
inline double reencoding_tolerance(const DecodedAudio& input, const DecodedAudio& again,
                                   std::int64_t margin) {
    return peak_difference(
        input.mono, again.mono, 0, static_cast<std::size_t>(margin),
        static_cast<std::size_t>(std::min(input.samples, again.samples) - margin));
}

// Peak difference over the output's samples [from, to) against the input:
// output sample i stands for input sample i + shift_a before `a_end` (where
// the first stretch's audio ends) and i + shift_b from `b_start` on (where the
// second one's begins); within half a frame of the seam the two may overlap
// (the seam moved), and there the nearer of the two counts.
inline double seam_peak(const std::vector<float>& input, const std::vector<float>& out,
                        std::int64_t from, std::int64_t to, std::int64_t a_end,
                        std::int64_t b_start, std::int64_t shift_a, std::int64_t shift_b) {
    const auto sample = [&](std::int64_t j) {
        return j >= 0 && j < static_cast<std::int64_t>(input.size())
                   ? input[static_cast<std::size_t>(j)]
                   : 0.0f;
    };
    double peak = 0;
    for (std::int64_t i = std::max<std::int64_t>(from, 0);
         i < to && i < static_cast<std::int64_t>(out.size()); ++i) {
        const float o = out[static_cast<std::size_t>(i)];
        double d = 1e9;
        if (i < a_end) d = std::min(d, static_cast<double>(std::fabs(o - sample(i + shift_a))));
        if (i >= b_start) d = std::min(d, static_cast<double>(std::fabs(o - sample(i + shift_b))));
        if (i >= a_end && i < b_start) d = std::fabs(o);  // a gap: nothing belongs there
        peak = std::max(peak, d);
    }
    return peak;
}

// Where the output's samples [from, from + count) sit in the input: the
// shift (input sample minus output sample) in [expected - search, expected +
// search] with the least squared difference, and that difference's RMS.
inline std::pair<std::int64_t, double> shift_of(const std::vector<float>& input,
                                                const std::vector<float>& out,
                                                std::int64_t expected, std::int64_t search,
                                                std::int64_t from, std::int64_t count) {
    std::int64_t best = INT64_MIN;
    double best_sum = 0;
    for (std::int64_t shift = expected - search; shift <= expected + search; ++shift) {
        if (from + shift < 0 || from + count + shift > static_cast<std::int64_t>(input.size()) ||
            from + count > static_cast<std::int64_t>(out.size()))
            continue;
        double sum = 0;
        for (std::int64_t i = from; i < from + count; ++i) {
            const double d =
                out[static_cast<std::size_t>(i)] - input[static_cast<std::size_t>(i + shift)];
            sum += d * d;
            if (best != INT64_MIN && sum >= best_sum) break;
        }
        if (best == INT64_MIN || sum < best_sum) {
            best = shift;
            best_sum = sum;
        }
    }
    return {best, std::sqrt(best_sum / std::max<std::int64_t>(count, 1))};
}

// A kept stretch: the input's samples [first, first + length).
struct KeptStretch {
    std::int64_t first = 0;
    std::int64_t length = 0;
};

// Finds each kept stretch in the output by its samples, in order: searched
// within `search` samples of where it is expected (the first at `first_at`,
// every next one where the one before it ended), each must be copied (its
// samples exactly the input's), lie within `slack` of that place, and the
// first exactly at `first_at`. Returns each stretch's output start; fewer,
// with a failure recorded, when one is not found.
inline std::vector<std::int64_t> place_stretches(const std::vector<float>& input,
                                                 const std::vector<float>& out,
                                                 const std::vector<KeptStretch>& kept,
                                                 std::int64_t first_at, std::int64_t search,
                                                 std::int64_t slack) {
    std::vector<std::int64_t> placed;
    std::int64_t expected = first_at;
    for (std::size_t j = 0; j < kept.size(); ++j) {
        const auto [first, len] = kept[j];
        const auto [shift, rms] =
            shift_of(input, out, first - expected, search, expected + len / 4, len / 2);
        if (shift == INT64_MIN) {
            ADD_FAILURE() << "stretch " << j << " not found";
            return placed;
        }
        const std::int64_t start = first - shift;  // in the output
        EXPECT_EQ(rms, 0.0) << "stretch " << j << " is copied";
        if (j == 0) {
            EXPECT_EQ(start, first_at);
        }
        EXPECT_LE(std::abs(start - expected), slack) << "stretch " << j;
        placed.push_back(start);
        expected = start + len;
    }
    return placed;
}

// The peak difference (seam_peak) over the `half` samples either side of
// each seam, where a stretch after the first begins (`placed`:
// place_stretches()); each side against the input where its stretch lies.
inline std::vector<double> seam_peaks(const std::vector<float>& input,
                                      const std::vector<float>& out,
                                      const std::vector<KeptStretch>& kept,
                                      const std::vector<std::int64_t>& placed, std::int64_t half) {
    std::vector<double> peaks;
    for (std::size_t j = 0; j + 1 < placed.size() && j + 1 < kept.size(); ++j) {
        const std::int64_t seam = placed[j + 1];
        const std::int64_t a_end = placed[j] + kept[j].length;
        peaks.push_back(seam_peak(input, out, seam - half, seam + half, std::max(a_end, seam),
                                  std::min(a_end, seam), kept[j].first - placed[j],
                                  kept[j + 1].first - placed[j + 1]));
    }
    return peaks;
}

}  // namespace tonvale::test

/*
 * Looks up a codec's sample size in a table, and intersects a packet's span with the clip's to get
 * the frames to skip and keep; neither function holds state.
 */
#include "engine/cut/pcm_trim.h"

#include <algorithm>
#include <utility>

namespace tonvale {
namespace {

// Interleaved PCM codecs without block headers, with the bytes of a sample.
constexpr std::pair<AVCodecID, int> kSplittablePcm[] = {
    {AV_CODEC_ID_PCM_U8, 1},    {AV_CODEC_ID_PCM_S8, 1},    {AV_CODEC_ID_PCM_MULAW, 1},
    {AV_CODEC_ID_PCM_ALAW, 1},  {AV_CODEC_ID_PCM_S16LE, 2}, {AV_CODEC_ID_PCM_S16BE, 2},
    {AV_CODEC_ID_PCM_U16LE, 2}, {AV_CODEC_ID_PCM_U16BE, 2}, {AV_CODEC_ID_PCM_F16LE, 2},
    {AV_CODEC_ID_PCM_S24LE, 3}, {AV_CODEC_ID_PCM_S24BE, 3}, {AV_CODEC_ID_PCM_U24LE, 3},
    {AV_CODEC_ID_PCM_U24BE, 3}, {AV_CODEC_ID_PCM_F24LE, 3}, {AV_CODEC_ID_PCM_S32LE, 4},
    {AV_CODEC_ID_PCM_S32BE, 4}, {AV_CODEC_ID_PCM_U32LE, 4}, {AV_CODEC_ID_PCM_U32BE, 4},
    {AV_CODEC_ID_PCM_F32LE, 4}, {AV_CODEC_ID_PCM_F32BE, 4}, {AV_CODEC_ID_PCM_S64LE, 8},
    {AV_CODEC_ID_PCM_S64BE, 8}, {AV_CODEC_ID_PCM_F64LE, 8}, {AV_CODEC_ID_PCM_F64BE, 8},
};

}  // namespace

int pcm_sample_bytes(AVCodecID codec) {
    for (const auto& [id, bytes] : kSplittablePcm)
        if (id == codec) return bytes;
    return 0;
}

PcmKeep pcm_keep(std::int64_t first, std::int64_t samples, std::int64_t clip_first,
                 std::int64_t clip_end) {
    PcmKeep k;
    if (first >= clip_end) {
        k.past_end = true;
        return k;
    }
    // A negative count is taken as zero, so the end never falls before `first`.
    const std::int64_t end = first + std::max<std::int64_t>(samples, 0);
    const std::int64_t from = std::max(first, clip_first);
    const std::int64_t to = std::min(end, clip_end);
    // An empty packet or one wholly before the clip leaves keep at 0 with past_end false, unlike
    // one past the end.
    if (to <= from) return k;
    // Packet of 1000 at 4000, clip [4300, 4800): skip 300, keep 500.
    k.skip = from - first;
    k.keep = to - from;
    return k;
}

}  // namespace tonvale

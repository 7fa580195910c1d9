// The media probe over arbitrary bytes. The first byte picks the file's
// extension (it changes the demuxer's guess and the ".mp3" mislabel flags);
// the rest is the file.

#include "engine/input/probe.h"
#include "fuzz/targets/fuzz_target.h"

namespace tonvale::fuzz {

std::string probe_target(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return {};
    const std::string path = scratch_path(std::string("probe.") + extension_for(data[0]));
    if (!write_bytes(path, data + 1, size - 1)) return {};
    ConversionJob job;
    job.probe_path = path;
    const int result = probe(job);
    if (result > 0) return "probe returned " + std::to_string(result) + ", above 0";
    const bool named_mp3 = path.size() > 4 && (path.ends_with(".mp3") || path.ends_with(".MP3"));
    if (!named_mp3 && (job.aac_in_mp3 || job.mp2_in_mp3 || job.pcm_in_mp3 || job.flac_in_mp3))
        return "a mislabel flag was set for a file not named .mp3";
    return {};
}

}  // namespace tonvale::fuzz

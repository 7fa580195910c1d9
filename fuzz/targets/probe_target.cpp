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
    const ProbeResult found = probe(path);
    if (found.code > 0) return "probe returned " + std::to_string(found.code) + ", above 0";
    if (found.accepted() == found.cause.failed())
        return found.accepted() ? "an accepted file came with a cause"
                                : "a refused file came without a cause";
    const bool named_mp3 = path.size() > 4 && (path.ends_with(".mp3") || path.ends_with(".MP3"));
    if (!named_mp3 &&
        (found.aac_in_mp3 || found.mp2_in_mp3 || found.pcm_in_mp3 || found.flac_in_mp3))
        return "a mislabel flag was set for a file not named .mp3";
    return {};
}

}  // namespace tonvale::fuzz

/*
 * Gathers a file's descriptive facts into one ProbeDetails value, from the container first and
 * then from its best audio stream. Each early return hands back what was filled so far, so a file
 * without audio still reports its container, tags and cover. File tags are added before stream
 * tags, and that order decides which value a shared key keeps.
 */
#include "engine/input/probe_details.h"

#include <algorithm>

#include "engine/input/av_input.h"
#include "engine/tags/tags.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

namespace tonvale {
namespace {

// An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, and passing the previous entry back
// continues the walk until null.
void add_tags(const AVDictionary* dict, std::vector<std::pair<std::string, std::string>>& tags) {
    const AVDictionaryEntry* e = nullptr;
    while ((e = av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX))) {
        const std::string key = repaired_utf8(e->key);
        // A key the file and the stream both hold is told once.
        if (std::none_of(tags.begin(), tags.end(), [&](const auto& t) { return t.first == key; }))
            tags.emplace_back(key, repaired_utf8(e->value ? e->value : ""));
    }
}

}  // namespace

ProbeDetails read_probe_details(const std::string& path, const std::atomic<std::uint8_t>& stop) {
    ProbeDetails d;
    // Declared before `fmt` so that it is destroyed after it: the context keeps a pointer to it.
    InterruptSource interrupt;
    interrupt.stop = &stop;
    InputFormatPtr fmt;
    if (open_input_file(path, fmt, &interrupt) < 0 || read_stream_info(fmt.get()) < 0) return d;
    d.opened = true;
    d.container = fmt->iformat && fmt->iformat->name ? fmt->iformat->name : "";
    add_tags(fmt->metadata, d.tags);
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        if (fmt->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC) d.cover = true;
    const int audio = av_find_best_stream(fmt.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (audio < 0) return d;
    const AVStream* stream = fmt->streams[audio];
    const AVCodecParameters* par = stream->codecpar;
    d.codec = avcodec_get_name(par->codec_id);
    if (const char* profile = avcodec_profile_name(par->codec_id, par->profile))
        d.profile = profile;
    d.sample_rate = par->sample_rate;
    d.channels = par->ch_layout.nb_channels;
    char layout[128] = "";
    // A count without a layout is told as no layout, as ffprobe's "unknown".
    if (par->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC &&
        av_channel_layout_describe(&par->ch_layout, layout, sizeof layout) > 0)
        d.channel_layout = layout;
    if (const char* name = av_get_sample_fmt_name(static_cast<AVSampleFormat>(par->format)))
        d.sample_format = name;
    // The raw depth comes first because samples may be decoded into a wider type: 24-bit FLAC
    // decodes to 32-bit samples but has 24 raw bits.
    d.bit_depth =
        par->bits_per_raw_sample > 0 ? par->bits_per_raw_sample : par->bits_per_coded_sample;
    // Last resort, the codec's fixed sample size: 16 for pcm_s16le, 0 for codecs without one.
    if (d.bit_depth <= 0) d.bit_depth = av_get_bits_per_sample(par->codec_id);
    d.bit_rate = par->bit_rate > 0 ? par->bit_rate : fmt->bit_rate;
    add_tags(stream->metadata, d.tags);
    return d;
}

}  // namespace tonvale

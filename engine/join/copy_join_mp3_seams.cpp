// The inner seams of an MP3 join (engine/join/joiner.h): planned before a
// byte is written, each made anew around the seam (mp3_seam.h) or, where that
// cannot be done, left to whole frames as before; a notice for every seam.
// The rows' stretches, the seams' sides and a made seam's wording are the
// AAC seams' too (seam_audio.h).

#include <algorithm>
#include <cmath>
#include <map>

extern "C" {
#include <libavutil/intreadwrite.h>
}

#include "engine/bitstream/mpeg_audio_seek.h"
#include "engine/join/joiner.h"
#include "engine/join/mp3_seam.h"
#include "engine/join/seam_audio.h"
#include "engine/split/split_parts.h"

namespace tonvale::joining {

void Joiner::plan_mp3_seams() {
    const int count = job_.input_count;
    mp3_seams_.assign(static_cast<std::size_t>(std::max(count - 1, 0)), std::nullopt);
    if (rows_.empty() || count < 2) return;
    const AVCodecID codec = rows_.front().codec;
    if (codec != AV_CODEC_ID_MP3 && codec != AV_CODEC_ID_MP2 && codec != AV_CODEC_ID_MP1) return;
    // Only layer III frames are made anew; layers I and II meet whole.
    const bool layer3 = codec == AV_CODEC_ID_MP3;
    const char* kind = layer3 ? "mp3" : codec == AV_CODEC_ID_MP2 ? "mp2" : "mp1";
    std::map<std::string, Mp3RawTimeLine> lines;
    const auto line_of = [&](std::size_t k) -> const Mp3RawTimeLine* {
        const std::string& path = job_.input_paths[k];
        auto it = lines.find(path);
        if (it == lines.end()) {
            Mp3RawTimeLine line;
            if (!read_mp3_raw_time_line(path, line, &interrupt_)) line.sample_rate = 0;
            it = lines.emplace(path, line).first;
        }
        return it->second.sample_rate > 0 ? &it->second : nullptr;
    };
    const auto span_of = [&](std::size_t k, const Mp3RawTimeLine& line) {
        return seam_span(job_.clip_start[k], job_.clip_end[k], line.sample_rate, line.offset_s,
                         line.duration_s, line.end);
    };
    double output_at = 0;          // the seam's asked place in the output, seconds
    std::int64_t next_first = -1;  // where a seam moved the next row's start
    for (int i = 0; i + 1 < count; ++i) {
        if (stopped()) return;
        const auto k = static_cast<std::size_t>(i);
        const Mp3RawTimeLine* left = line_of(k);
        const Mp3RawTimeLine* right = line_of(k + 1);
        if (!left || !right) return;
        const SeamSpan l = span_of(k, *left);
        const SeamSpan r = span_of(k + 1, *right);
        double length_s = l.length_s;
        // The left row's end as asked, or its file's end.
        const std::string left_end_text =
            l.to_end ? std::string("the end") : seconds_text(job_.clip_end[k]);
        const std::string right_start_text = seconds_text(std::max(job_.clip_start[k + 1], 0.0));
        const auto place = [&]() {
            return seam_place_text(output_at + length_s, left_end_text, right_start_text);
        };
        const double frame_samples = codec == AV_CODEC_ID_MP1                ? 384.0
                                     : !layer3 || left->sample_rate >= 32000 ? 1152.0
                                                                             : 576.0;
        const double frame_s = frame_samples / left->sample_rate;
        const std::string whole =
            " is not exact: " + std::string(kind) + " frames meet whole there";
        const std::string whole_end = ", so up to one frame (" + seam_ms_text(frame_s) +
                                      ") of the audio left out may sound on each side";
        // Whole rows are copied straight from their files: their own ends
        // meet as the files have them.
        const bool left_whole = seam_row_whole(job_.clip_start[k], l);
        const bool right_whole = seam_row_whole(job_.clip_start[k + 1], r);
        if (left_whole || right_whole || !layer3) {
            next_first = -1;
            if (!left_whole) job_.notices.push_back(place() + whole + whole_end);
            output_at += length_s;
            continue;
        }
        const Mp3SeamSides sides =
            seam_sides(job_.input_paths[k], l, next_first, job_.input_paths[k + 1], r);
        std::string why;
        mp3_seams_[k] = make_mp3_seam(sides, why, &interrupt_);
        if (!mp3_seams_[k]) {
            next_first = -1;
            job_.notices.push_back(place() + whole + (why.empty() ? "" : " (" + why + ")") +
                                   whole_end);
            output_at += length_s;
            continue;
        }
        const Mp3Seam& seam = *mp3_seams_[k];
        next_first = seam.right_resume;
        // A row to its file's end: as long as its decoded audio.
        if (l.to_end) length_s = static_cast<double>(seam.left_end - l.first) / left->sample_rate;
        MadeSeamFacts facts;
        facts.count = seam.frames.size();
        facts.units = "MP3 frames";
        facts.unit = "frame";
        facts.made_s =
            static_cast<double>(seam.frames.size()) * seam.frame_samples / left->sample_rate;
        facts.moved = seam.moved;
        facts.earlier = seam.earlier;
        facts.sample_rate = left->sample_rate;
        const std::string said = made_seam_notice(place(), facts, left_end_text, right_start_text);
        job_.notices.push_back(said);
        output_at += length_s;
    }
}

void Joiner::bend_to_mp3_seams(int index, double offset, bool to_the_end, double& start,
                               double& length) const {
    if (mp3_seams_.empty() || rows_.empty()) return;
    const double rate = rows_.front().sample_rate;
    const auto k = static_cast<std::size_t>(index);
    if (index > 0 && k - 1 < mp3_seams_.size() && mp3_seams_[k - 1]) {
        // From the first copied frame after the seam's made frames.
        const double old_start = std::max(start, 0.0);
        start = static_cast<double>(mp3_seams_[k - 1]->right_resume) / rate - offset;
        if (!to_the_end) length -= start - old_start;
    }
    if (k < mp3_seams_.size() && mp3_seams_[k]) {
        // Up to the seam's first made frame.
        const std::int64_t first = std::llround((std::max(start, 0.0) + offset) * rate);
        length = static_cast<double>(mp3_seams_[k]->left_stop - first) / rate;
    }
}

int Joiner::write_mp3_seam(int index) {
    const auto k = static_cast<std::size_t>(index);
    if (k >= mp3_seams_.size() || !mp3_seams_[k]) return 0;
    for (const std::vector<std::uint8_t>& frame : mp3_seams_[k]->frames) {
        const std::uint32_t header = AV_RB32(frame.data());
        start_mp3_frames(header);
        info_.add_frame(frame.size(), static_cast<int>(header >> 12 & 15));
        const int error = put_frames(frame.data(), frame.size());
        if (error < 0) return error;
        ++packets_written_;
        end_pts_ += av_rescale_q(mp3_seams_[k]->frame_samples,
                                 AVRational{1, out_->codecpar->sample_rate}, tb_);
    }
    return 0;
}

}  // namespace tonvale::joining

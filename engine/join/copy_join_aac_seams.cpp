// The inner seams of an AAC join into .m4a (engine/join/joiner.h): planned
// before a byte is written, each made anew around the seam (aac_seam.h) or,
// where that cannot be done, left to whole packets as before; the notice of
// a made seam is said with the others once the join knows where it lies.
// The rows' stretches, the seams' sides and a made seam's wording are the
// MP3 seams' too (seam_audio.h).

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/join/aac_seam.h"
#include "engine/join/joiner.h"
#include "engine/join/seam_audio.h"
#include "engine/split/split_parts.h"

namespace tonvale::joining {

void Joiner::plan_aac_seams() {
    const int count = job_.input_count;
    const auto borders = static_cast<std::size_t>(std::max(count - 1, 0));
    aac_seams_.assign(borders, std::nullopt);
    aac_seam_why_.assign(borders, std::string());
    if (rows_.empty() || count < 2 || rows_.front().codec != AV_CODEC_ID_AAC) return;
    struct Line {
        bool ok = false;
        AacTimeLine line;
        std::string why;
    };
    std::map<std::string, Line> lines;
    const auto line_of = [&](std::size_t k) -> const Line& {
        const std::string& path = job_.input_paths[k];
        auto it = lines.find(path);
        if (it == lines.end()) {
            Line l;
            l.ok = read_aac_time_line(path, l.line, l.why, &interrupt_);
            it = lines.emplace(path, l).first;
        }
        return it->second;
    };
    const auto span_of = [&](std::size_t k, const AacTimeLine& line) {
        return seam_span(job_.clip_start[k], job_.clip_end[k], line.sample_rate, line.offset_s,
                         line.duration_s, line.end);
    };
    std::int64_t next_first = -1;  // where a seam moved the next row's start
    for (std::size_t k = 0; k < borders; ++k) {
        if (stopped()) return;
        const Line& left = line_of(k);
        const Line& right = line_of(k + 1);
        if (!left.ok || !right.ok) {
            aac_seam_why_[k] = left.ok ? right.why : left.why;
            next_first = -1;
            continue;
        }
        const SeamSpan l = span_of(k, left.line);
        const SeamSpan r = span_of(k + 1, right.line);
        // Whole rows meet as their files have them, as in a plain merge.
        if (seam_row_whole(job_.clip_start[k], l) || seam_row_whole(job_.clip_start[k + 1], r)) {
            next_first = -1;
            continue;
        }
        const AacSeamSides sides =
            seam_sides(job_.input_paths[k], l, next_first, job_.input_paths[k + 1], r);
        std::string why;
        aac_seams_[k] = make_aac_seam(sides, why, &interrupt_);
        aac_seam_why_[k] = aac_seams_[k] ? std::string() : why;
        next_first = aac_seams_[k] ? aac_seams_[k]->right_resume : -1;
    }
}

Joiner::AacRowBounds Joiner::aac_row_bounds(int index) const {
    AacRowBounds b;
    const auto k = static_cast<std::size_t>(index);
    if (index > 0 && k - 1 < aac_seams_.size() && aac_seams_[k - 1])
        b.from = aac_seams_[k - 1]->right_resume;
    if (k < aac_seams_.size() && aac_seams_[k]) b.until = aac_seams_[k]->left_stop;
    return b;
}

int Joiner::write_aac_seam(int index) {
    const auto k = static_cast<std::size_t>(index);
    if (k >= aac_seams_.size() || !aac_seams_[k]) return 0;
    const AacSeam& seam = *aac_seams_[k];
    const int rate = out_->codecpar->sample_rate;
    const AVRational samples_tb{1, rate};
    // Where the left row's audio ends in the output: inside the made packets.
    const double output_at =
        static_cast<double>(end_pts_) * av_q2d(tb_) +
        static_cast<double>(seam.left_end + seam.moved - seam.left_stop) / rate;
    PacketPtr pkt(av_packet_alloc());
    if (!pkt) return AVERROR(ENOMEM);
    for (const std::vector<std::uint8_t>& bytes : seam.packets) {
        int ret = av_new_packet(pkt.get(), static_cast<int>(bytes.size()));
        if (ret < 0) return ret;
        std::copy(bytes.begin(), bytes.end(), pkt->data);
        pkt->pts = pkt->dts = end_pts_;
        pkt->duration = av_rescale_q(kAacPacketSamples, samples_tb, tb_);
        pkt->stream_index = out_->index;
        pkt->flags |= AV_PKT_FLAG_KEY;
        end_pts_ += pkt->duration;
        ret = write_packet(pkt.get());
        if (ret < 0) return ret;
    }

    // The notice, as the MP3 seams say theirs.
    const std::string left_end_text =
        job_.clip_end[k] > job_.clip_start[k] ? seconds_text(job_.clip_end[k]) : "the end";
    const std::string right_start_text = seconds_text(std::max(job_.clip_start[k + 1], 0.0));
    MadeSeamFacts facts;
    facts.count = seam.packets.size();
    facts.units = "AAC packets";
    facts.unit = "packet";
    facts.made_s = static_cast<double>(seam.packets.size()) * kAacPacketSamples / rate;
    facts.moved = seam.moved;
    facts.earlier = seam.earlier;
    facts.sample_rate = rate;
    std::string said = made_seam_notice(seam_place_text(output_at, left_end_text, right_start_text),
                                        facts, left_end_text, right_start_text);
    aac_seam_said_.resize(aac_seams_.size());
    aac_seam_said_[k] = std::move(said);
    return 0;
}

}  // namespace tonvale::joining

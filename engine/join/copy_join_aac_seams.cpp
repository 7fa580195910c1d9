// The inner seams of an AAC join into .m4a (engine/join/joiner.h): planned
// before a byte is written, each made anew around the seam (aac_seam.h) or,
// where that cannot be done, left to whole packets as before; the notice of
// a made seam is said with the others once the join knows where it lies.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "engine/join/aac_seam.h"
#include "engine/join/joiner.h"
#include "engine/split/split_parts.h"

namespace tonvale::joining {
namespace {

std::string ms_text(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f ms", seconds * 1000);
    return text;
}

}  // namespace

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
    // A row's asked stretch on its file's time line, in samples.
    struct Span {
        std::int64_t first = 0;
        std::int64_t end = 0;
        bool to_end = false;
    };
    const auto span_of = [&](std::size_t k, const AacTimeLine& line) {
        Span s;
        const double start = std::max(job_.clip_start[k], 0.0);
        const double end = job_.clip_end[k];
        s.to_end =
            !(end > job_.clip_start[k]) || (line.duration_s > 0 && end >= line.duration_s - 1e-3);
        s.first = std::llround((start + line.offset_s) * line.sample_rate);
        s.end = s.to_end ? line.end : std::llround((end + line.offset_s) * line.sample_rate);
        return s;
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
        const Span l = span_of(k, left.line);
        const Span r = span_of(k + 1, right.line);
        // Whole rows meet as their files have them, as in a plain merge.
        if ((job_.clip_start[k] <= 0 && l.to_end) || (job_.clip_start[k + 1] <= 0 && r.to_end)) {
            next_first = -1;
            continue;
        }
        AacSeamSides sides;
        sides.left_path = job_.input_paths[k];
        sides.left_first = next_first >= 0 ? next_first : l.first;
        sides.left_end = l.to_end ? -1 : l.end;
        sides.right_path = job_.input_paths[k + 1];
        sides.right_start = r.first;
        sides.right_end = r.end;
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
    const double made_s = static_cast<double>(seam.packets.size()) * kAacPacketSamples / rate;
    std::string said = "the seam at " + seconds_text(output_at) + " of the output (" +
                       left_end_text + " of the input meets " + right_start_text +
                       ") is made anew in " + std::to_string(seam.packets.size()) +
                       " AAC packets (" + ms_text(made_s) + "), every other packet copied; ";
    const double moved_s = std::abs(seam.moved) / static_cast<double>(rate);
    if (seam.earlier > 0)
        said += "it keeps " + ms_text(seam.earlier / static_cast<double>(rate)) +
                " of the audio left out (" + std::to_string(seam.earlier) + " samples before " +
                right_start_text + " of the input)";
    else if (seam.moved == 0)
        said += "it is exact";
    else if (seam.moved > 0)
        said += "it keeps " + ms_text(moved_s) + " of the audio left out (" +
                std::to_string(seam.moved) + " samples after " + left_end_text + " of the input)";
    else
        said += "it leaves out " + ms_text(moved_s) + " of the stretch before it (" +
                std::to_string(-seam.moved) + " samples before " + left_end_text + " of the input)";
    aac_seam_said_.resize(aac_seams_.size());
    aac_seam_said_[k] = std::move(said);
    return 0;
}

}  // namespace tonvale::joining

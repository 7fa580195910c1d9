#include "dialogs/format_lists.h"

#include <algorithm>
#include <map>
#include <span>
#include <vector>

#include <QComboBox>

#include "engine/job/encode_params.h"
#include "engine/output/encoder_rates.h"
#include "engine/output/output_formats.h"

namespace tonvale {

namespace {

// `values` shown as "<value / divisor> <unit>", each holding its value.
void fill_numbers(QComboBox* list, std::span<const int> values, int divisor, const char* unit,
                  int selected) {
    list->clear();
    for (const int v : values) list->addItem(QStringLiteral("%1 %2").arg(v / divisor).arg(unit), v);
    const auto at = std::find(values.begin(), values.end(), selected);
    list->setCurrentIndex(values.empty() ? -1 : at == values.end() ? 0 : int(at - values.begin()));
}

// The format's bit rates that its encoder writes as asked at the format's
// default sample rate and channel count. A format whose encoder takes only
// listed rates (MP3) has rates in the table for every sample rate it takes
// (8 kbit/s exists only below 32 kHz, 320 only from 32 kHz up); offering one
// the encoder would change would write another rate than the one chosen.
// Asked once per format (each rate opens the encoder once).
const std::vector<int>& offered_bit_rates(const OutputFormatInfo& format) {
    static std::map<OutputFormatId, std::vector<int>> known;
    const auto found = known.find(format.id);
    if (found != known.end()) return found->second;
    std::vector<int> rates;
    for (const int rate : format.bit_rates) {
        EncodeParams asked;
        asked.format = format.id;
        asked.bit_rate = rate;
        asked.sample_rate = format.default_sample_rate;
        asked.channels = format.default_channels;
        const int written = format.listed_bit_rates_only ? written_bit_rate(asked) : rate;
        // 0: the encoder did not tell (or is missing); the table's word stands.
        if (written == rate || written == 0) rates.push_back(rate);
    }
    return known.emplace(format.id, std::move(rates)).first->second;
}

}  // namespace

void fill_bit_rate_list(QComboBox* list, const OutputFormatInfo& format, int selected_bps,
                        const QString& lossless_text) {
    if (format.has_bit_rate()) {
        fill_numbers(list, offered_bit_rates(format), 1000, "kbps", selected_bps);
        return;
    }
    list->clear();
    list->addItem(lossless_text, 0);
    list->setCurrentIndex(0);
}

void fill_sample_rate_list(QComboBox* list, const OutputFormatInfo& format, int selected_hz) {
    fill_numbers(list, format.sample_rates, 1, "Hz", selected_hz);
}

void fill_channel_list(QComboBox* list, int selected, const QString& mono_text,
                       const QString& stereo_text) {
    list->clear();
    list->addItem(mono_text, 1);
    list->addItem(stereo_text, 2);
    list->setCurrentIndex(std::max(0, list->findData(selected)));
}

int chosen_number(const QComboBox* list) {
    return list->currentIndex() < 0 ? 0 : list->currentData().toInt();
}

}  // namespace tonvale

#include "dialogs/format_lists.h"

#include <algorithm>
#include <functional>
#include <map>
#include <span>
#include <utility>
#include <vector>

#include <QComboBox>
#include <QSignalBlocker>

#include "engine/job/encode_params.h"
#include "engine/output/encoder_rates.h"
#include "engine/output/output_formats.h"

namespace tonvale {

namespace {

// `values` shown as "<value / divisor> <unit>", each holding its value.
void fill_numbers(QComboBox* list, std::span<const int> values, int divisor, const char* unit,
                  int selected) {
    // Filled quietly: a list that follows this one (follow_sample_rate) sees
    // the finished choice, not each entry on its way in.
    const QSignalBlocker quiet(list);
    list->clear();
    for (const int v : values) list->addItem(QStringLiteral("%1 %2").arg(v / divisor).arg(unit), v);
    const auto at = std::find(values.begin(), values.end(), selected);
    list->setCurrentIndex(values.empty() ? -1 : at == values.end() ? 0 : int(at - values.begin()));
}

// The format's bit rates that its encoder writes as asked at `sample_rate`
// and the format's default channel count. A format whose encoder takes only
// listed rates (MP3) has rates in the table for every sample rate it takes
// (8 kbit/s exists only below 32 kHz, 320 only from 32 kHz up, 160 is the
// most below it); offering one the encoder would change would write another
// rate than the one chosen. Asked once per format and sample rate (each bit
// rate opens the encoder once).
const std::vector<int>& offered_bit_rates(const OutputFormatInfo& format, int sample_rate) {
    static std::map<std::pair<OutputFormatId, int>, std::vector<int>> known;
    const auto key = std::make_pair(format.id, sample_rate);
    const auto found = known.find(key);
    if (found != known.end()) return found->second;
    std::vector<int> rates;
    for (const int rate : format.bit_rates) {
        EncodeParams asked;
        asked.format = format.id;
        asked.bit_rate = rate;
        asked.sample_rate = sample_rate;
        asked.channels = format.default_channels;
        const int written = format.listed_bit_rates_only ? written_bit_rate(asked) : rate;
        // 0: the encoder did not tell (or is missing); the table's word stands.
        if (written == rate || written == 0) rates.push_back(rate);
    }
    return known.emplace(key, std::move(rates)).first->second;
}

}  // namespace

void fill_bit_rate_list(QComboBox* list, const OutputFormatInfo& format, int selected_bps,
                        const QString& lossless_text, int sample_rate_hz) {
    if (format.has_bit_rate()) {
        const std::vector<int>& offered = offered_bit_rates(
            format, sample_rate_hz > 0 ? sample_rate_hz : format.default_sample_rate);
        // A rate not offered at this sample rate gives way to the highest one
        // below it (or the lowest offered).
        int selected = offered.empty() ? 0 : offered.front();
        for (const int rate : offered)
            if (rate <= selected_bps) selected = rate;
        fill_numbers(list, offered, 1000, "kbps", selected);
        return;
    }
    list->clear();
    list->addItem(lossless_text, 0);
    list->setCurrentIndex(0);
}

void fill_sample_rate_list(QComboBox* list, const OutputFormatInfo& format, int selected_hz) {
    fill_numbers(list, format.sample_rates, 1, "Hz", selected_hz);
}

void follow_sample_rate(QComboBox* bit_rates, QComboBox* sample_rates,
                        std::function<const OutputFormatInfo*()> format,
                        const QString& lossless_text) {
    QObject::connect(sample_rates, &QComboBox::currentIndexChanged, bit_rates, [=](int index) {
        const OutputFormatInfo* f = index < 0 ? nullptr : format();
        if (!f || !f->has_bit_rate()) return;
        fill_bit_rate_list(bit_rates, *f, chosen_number(bit_rates), lossless_text,
                           chosen_number(sample_rates));
    });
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

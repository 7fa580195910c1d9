#include "dialogs/format_lists.h"

#include <algorithm>
#include <span>

#include <QComboBox>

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

}  // namespace

void fill_bit_rate_list(QComboBox* list, const OutputFormatInfo& format, int selected_bps,
                        const QString& lossless_text) {
    if (format.has_bit_rate()) {
        fill_numbers(list, format.bit_rates, 1000, "kbps", selected_bps);
        return;
    }
    list->clear();
    list->addItem(lossless_text, 0);
    list->setCurrentIndex(0);
}

void fill_sample_rate_list(QComboBox* list, const OutputFormatInfo& format, int selected_hz) {
    fill_numbers(list, format.sample_rates, 1, "Hz", selected_hz);
}

void fill_channel_list(QComboBox* list, int selected) {
    list->clear();
    list->addItem(QStringLiteral("1 Channel Mono"), 1);
    list->addItem(QStringLiteral("2 Channel Stereo"), 2);
    list->setCurrentIndex(std::max(0, list->findData(selected)));
}

int chosen_number(const QComboBox* list) {
    return list->currentIndex() < 0 ? 0 : list->currentData().toInt();
}

}  // namespace tonvale

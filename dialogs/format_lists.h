#pragma once
// The lists of the three format dialogs (merge format, re-encode after a
// failed copy cut, split): bit rates, sample rates and channel counts, filled
// from the formats table (engine/output/output_formats.h). Each entry keeps
// its number as item data (bit/s, Hz, channels), so a choice is read back as
// that number and never parsed from the text the user sees ("128 kbps").
// Threads: user-interface thread only (they touch widgets).

#include <functional>

#include <QString>

class QComboBox;

namespace tonvale {

struct OutputFormatInfo;

// "N kbps" for each of the format's bit rates that its encoder writes as
// asked at `sample_rate_hz` (0: the format's default; MP3 at 44100 Hz: 32 to
// 320 kbit/s, not the table's 8, 16, 24 and 144, which only lower sample
// rates take; at 22050 Hz: 8 to 160), ascending; `selected_bps` chosen when
// listed, else the highest listed below it, else the first. A lossless
// format gets one entry, `lossless_text`, holding 0.
void fill_bit_rate_list(QComboBox* list, const OutputFormatInfo& format, int selected_bps,
                        const QString& lossless_text, int sample_rate_hz = 0);

// "N Hz" for each of the format's sample rates, ascending; `selected_hz`
// chosen when listed, else the first. The fill lists emit no signal: fill the
// sample rates first, then the bit rates for the chosen one.
void fill_sample_rate_list(QComboBox* list, const OutputFormatInfo& format, int selected_hz);

// Keeps `bit_rates` to what the encoder writes at the sample rate chosen in
// `sample_rates`: each time that choice changes, the list is filled anew for
// `format()` (the dialog's format then; nothing when it returns null or a
// lossless format), keeping the chosen bit rate where it can.
void follow_sample_rate(QComboBox* bit_rates, QComboBox* sample_rates,
                        std::function<const OutputFormatInfo*()> format,
                        const QString& lossless_text);

// Mono (1) and stereo (2) under the language's names for them, `selected`
// chosen (stereo when it is neither).
void fill_channel_list(QComboBox* list, int selected, const QString& mono_text,
                       const QString& stereo_text);

// The number kept with the chosen entry; 0 when nothing is chosen.
int chosen_number(const QComboBox* list);

}  // namespace tonvale

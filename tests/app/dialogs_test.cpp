// The format settings dialog and the reading of its list texts.

#include <functional>
#include <span>
#include <vector>

#include <QComboBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QStandardItemModel>

#include "app/app_settings.h"
#include "controls/mode_tab_bar.h"
#include "dialogs/merge_format_dialog.h"
#include "dialogs/output_format.h"
#include "dialogs/program_files.h"
#include "dialogs/rate_text.h"
#include "dialogs/reencode_dialog.h"
#include "dialogs/split_dialog.h"
#include "engine/output/encoder_rates.h"
#include "i18n/profile.h"
#include "tests/app/window_fixture.h"

namespace tonvale::test {
namespace {

// The numbers a list holds, in order, and whether each entry's text shows
// its own number ("128 kbps" holds 128000, "44100 Hz" 44100).
std::vector<int> listed_numbers(const QComboBox* list, int divisor, const char* unit) {
    std::vector<int> out;
    for (int i = 0; i < list->count(); ++i) {
        const int n = list->itemData(i).toInt();
        // The division is a whole-number one, so this holds for bit rates that are full multiples
        // of 1000, as 128000 / 1000 gives "128 kbps".
        EXPECT_EQ(list->itemText(i), QStringLiteral("%1 %2").arg(n / divisor).arg(unit))
            << "entry " << i << " holds " << n;
        // Kept even when the text is wrong, so the caller still compares the complete list.
        out.push_back(n);
    }
    return out;
}

// std::span has no comparison of its own; as a vector the table's row can be compared with a list
// and printed when the two differ.
std::vector<int> table_numbers(std::span<const int> values) {
    return {values.begin(), values.end()};
}

// The bit rates a dialog offers for a format: the table's, except for MP3,
// whose encoder writes at 44100 Hz (MPEG-1 Layer III) only the standard's
// rates from 32 to 320 kbit/s; the table's 8, 16, 24 and 144 belong to the
// lower sample rates.
std::vector<int> offered_bit_rates(const OutputFormatInfo& f) {
    // Describes the list at the format's default sample rate. Once another rate is chosen the
    // dialog may list different bit rates, so callers compare before they change it.
    if (f.id == OutputFormatId::Mp3 && f.default_sample_rate == 44100)
        return {32000,  40000,  48000,  56000,  64000,  80000,  96000,
                112000, 128000, 160000, 192000, 224000, 256000, 320000};
    return table_numbers(f.bit_rates);
}

TEST(ParseRateText, ReadsListTextsLikeTheCLibrary) {
    // The unit counts only with a space before it and in this exact case. What stands before it is
    // read as far as it is a number: "64kbps 96 kbps" leaves "64kbps 96", which reads as 64 and
    // gives 64000. A kbps value is multiplied by 1000 before the fraction is cut, so 4.75 gives
    // 4750 and 1.0005 gives 1000. A number too large for an int ends at 2147483647.
    const struct {
        const char* text;
        int expected;
    } cases[] = {
        {"", 0},
        {"128 kbps", 128000},
        {"4.75 kbps", 4750},
        {"  32 kbps", 32000},
        {"320 kbps", 320000},
        {"1.0005 kbps", 1000},  // truncated toward zero
        {"-2.5 kbps", -2500},
        {"kbps", 0},   // no " kbps" (no space before it)
        {" kbps", 0},  // nothing before the unit
        {"abc kbps", 0},
        {"64kbps 96 kbps", 64000},  // reading stops at the first non-number
        {"44100 Hz", 44100},
        {"  22050 Hz", 22050},
        {"48000.9 Hz", 48000},
        {" Hz", 0},
        {"Hz", 0},
        {"44100", 0},  // neither unit
        {"44100 hz", 0},
        {"1 Channel Mono", 0},
        {"99999999999 Hz", 2147483647},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_rate_text(c.text), c.expected) << "text \"" << c.text << "\"";
}

// Adds nothing to WindowTest; the type of its own gives these tests their suite name.
class SettingsDialogTest : public WindowTest {};

TEST_F(SettingsDialogTest, OkUntouchedStoresTheDefaults) {
    install_shipped_settings();
    // None of these values is a default, so a field that OK failed to write would show up below.
    merge_output_format = OutputFormat{"x", 1, 2, 3};
    MergeFormatDialog dialog;
    dialog.show();
    // The expected captions are read from the shipped language file, so a reworded text there does
    // not break the test.
    EXPECT_EQ(dialog.windowTitle(), shipped_text("english.ini", "JIEMIAN", "cssz"));
    EXPECT_EQ(dialog.ok_button()->text(), shipped_text("english.ini", "JIEMIAN", "qd"));
    dialog.ok_button()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(merge_output_format.encoder_name, "MP3");
    EXPECT_EQ(merge_output_format.bit_rate, 128000);
    EXPECT_EQ(merge_output_format.sample_rate, 44100);
    EXPECT_EQ(merge_output_format.channels, 2);
}

TEST_F(SettingsDialogTest, ReopeningShowsDefaultsWhileTheRecordKeepsTheConfirmedValues) {
    install_shipped_settings();
    // Opening the window loads the stored merge format, so the record starts from known values
    // here.
    MainWindow& w = open_window();
    EXPECT_EQ(merge_output_format.bit_rate, 128000);  // set by the window's start-up
    int openings = 0;
    // The handler stands in for the user: it runs when the window opens a dialog of this class,
    // and what it returns is the dialog's result.
    services_.on_modal("tonvale::MergeFormatDialog", [&](QDialog& d) {
        auto& s = static_cast<MergeFormatDialog&>(d);
        s.show();
        ++openings;
        if (openings == 1) {
            // The order matters: 320 kbps exists while the rate is still 44100 Hz, and the change
            // to 22050 Hz then has to bring it down to 160.
            s.bit_rate_list()->setCurrentText("320 kbps");
            s.sample_rate_list()->setCurrentText("22050 Hz");
            // MP3 at 22050 Hz goes up to 160 kbit/s: the list follows the
            // sample rate, so what is chosen is what gets written.
            EXPECT_EQ(s.bit_rate_list()->currentText(), "160 kbps");
            EXPECT_EQ(s.bit_rate_list()->findText("320 kbps"), -1);
            // The low rates missing at 44100 Hz appear now, so the list is filled anew and not
            // merely shortened.
            EXPECT_GE(s.bit_rate_list()->findText("8 kbps"), 0);
            s.channel_list()->setCurrentText("Mono");
            s.accept();
        } else {
            // The second opening starts from the format's defaults although the record holds
            // 160000, 22050 and 1.
            EXPECT_EQ(s.bit_rate_list()->currentText(), "128 kbps");
            EXPECT_EQ(s.sample_rate_list()->currentText(), "44100 Hz");
            EXPECT_EQ(s.channel_list()->currentText(), "Stereo");
            EXPECT_EQ(s.sample_rate_list()->count(),
                      int(output_format(OutputFormatId::Mp3).sample_rates.size()));
            // Cancelling must leave the record as the first opening stored it, which is checked
            // again after the second call.
            s.reject();
        }
        return s.result();
    });
    w.open_format_settings();
    EXPECT_EQ(merge_output_format.bit_rate, 160000);
    EXPECT_EQ(merge_output_format.sample_rate, 22050);
    EXPECT_EQ(merge_output_format.channels, 1);
    w.open_format_settings();
    EXPECT_EQ(openings, 2);
    EXPECT_EQ(merge_output_format.bit_rate, 160000);
    EXPECT_EQ(merge_output_format.sample_rate, 22050);
    EXPECT_EQ(merge_output_format.channels, 1);
}

TEST_F(SettingsDialogTest, EnterNeitherConfirmsNorClosesAndEncoderChangeResets) {
    // Differs from the dialog's defaults in bit rate, sample rate and channels, so an unwanted
    // confirmation would be seen in the record.
    merge_output_format = OutputFormat{"MP3", 64000, 48000, 1};
    MergeFormatDialog dialog;
    dialog.show();
    dialog.bit_rate_list()->setCurrentText("320 kbps");
    // Both are tried because Enter could be taken by the dialog itself or by a focused button.
    for (QWidget* target :
         {static_cast<QWidget*>(&dialog), static_cast<QWidget*>(dialog.ok_button())}) {
        target->setFocus();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        // Qt reports the keypad's Enter as a key separate from Return, so it needs a check of its
        // own.
        QKeyEvent keypad(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier);
        QApplication::sendEvent(target, &keypad);
    }
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(merge_output_format.bit_rate, 64000);
    // A selection change of the encoder list refills the lists.
    emit dialog.encoder_list()->currentIndexChanged(0);
    // The 320 kbps chosen above is gone: a refill goes back to the default instead of keeping the
    // choice.
    EXPECT_EQ(dialog.bit_rate_list()->currentText(), "128 kbps");
    EXPECT_EQ(dialog.bit_rate_list()->count(),
              int(offered_bit_rates(output_format(OutputFormatId::Mp3)).size()));
    // Escape, unlike Enter, still closes the dialog, and it does so without touching the record.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(merge_output_format.bit_rate, 64000);
    EXPECT_EQ(merge_output_format.channels, 1);
}

TEST_F(SettingsDialogTest, FormatListComesFromTheTableAndCopyOnlyWhenAllowed) {
    merge_output_format = OutputFormat{"MP3", 128000, 44100, 2};
    MergeFormatDialog dialog;
    dialog.show();
    QComboBox* formats = dialog.encoder_list();
    // One entry for each format of the table and one more for joining without re-encoding.
    ASSERT_EQ(formats->count(), int(output_formats().size()) + 1);
    for (const auto& f : output_formats())
        EXPECT_GE(formats->findData(static_cast<int>(f.id)), 0) << f.name;
    // The record above names no format, so the one chosen here is the record's default, MP3.
    EXPECT_EQ(formats->currentData().toInt(), static_cast<int>(OutputFormatId::Mp3));
    const int copy = formats->findData(MergeFormatDialog::kCopyEntry);
    ASSERT_GE(copy, 0);
    // A combo box cannot disable a single entry itself; the state sits on the item of its model,
    // which must therefore be a QStandardItemModel.
    auto* model = qobject_cast<QStandardItemModel*>(formats->model());
    ASSERT_NE(model, nullptr);
    // Until set_copy_join allows it, the copy entry is listed but cannot be chosen.
    EXPECT_FALSE(model->item(copy)->isEnabled());
    // The reason given with a refusal becomes the entry's tooltip, so the user can read why it is
    // greyed out.
    dialog.set_copy_join(false, QStringLiteral("row 2 is FLAC at 48000 Hz"));
    EXPECT_EQ(formats->itemData(copy, Qt::ToolTipRole).toString(), "row 2 is FLAC at 48000 Hz");

    // Each format lists its own settings, with its defaults chosen.
    struct Want {
        OutputFormatId id;
        const char* bit_rate;  // nullptr: lossless, no choice
        const char* rate;
    };
    for (const Want& w : {Want{OutputFormatId::M4a, "128 kbps", "44100 Hz"},
                          Want{OutputFormatId::Opus, "128 kbps", "48000 Hz"},
                          Want{OutputFormatId::Flac, nullptr, "44100 Hz"},
                          Want{OutputFormatId::Wav, nullptr, "44100 Hz"}}) {
        formats->setCurrentIndex(formats->findData(static_cast<int>(w.id)));
        EXPECT_EQ(dialog.sample_rate_list()->currentText(), w.rate);
        // The list is disabled for a lossless format, so its text has no meaning there and is not
        // compared.
        EXPECT_EQ(dialog.bit_rate_list()->isEnabled(), w.bit_rate != nullptr);
        if (w.bit_rate) {
            EXPECT_EQ(dialog.bit_rate_list()->currentText(), w.bit_rate);
        }
    }
    formats->setCurrentIndex(formats->findData(static_cast<int>(OutputFormatId::Opus)));
    EXPECT_EQ(dialog.sample_rate_list()->findText("44100 Hz"), -1) << "libopus cannot take it";
    dialog.sample_rate_list()->setCurrentText("24000 Hz");
    dialog.channel_list()->setCurrentText("Mono");
    dialog.accept();
    EXPECT_EQ(merge_output_format.format, OutputFormatId::Opus);
    EXPECT_FALSE(merge_output_format.join_without_reencoding);
    EXPECT_EQ(merge_output_format.sample_rate, 24000);
    EXPECT_EQ(merge_output_format.channels, 1);
    // The bit rate was not touched, so the default of Opus is stored even though sample rate and
    // channels were changed.
    EXPECT_EQ(merge_output_format.bit_rate, 128000);

    // Allowed, the copy join can be chosen; disallowed again, the choice falls back to MP3.
    MergeFormatDialog again;
    again.show();
    // The format itself is taken over from the record when a new dialog opens, unlike the rates,
    // which start from the defaults.
    EXPECT_EQ(again.encoder_list()->currentData().toInt(), static_cast<int>(OutputFormatId::Opus));
    again.set_copy_join(true, {});
    // The index found in the first dialog is used again, which relies on both dialogs listing
    // their entries in the same order.
    again.encoder_list()->setCurrentIndex(copy);
    EXPECT_FALSE(again.bit_rate_list()->isEnabled());
    // Withdrawing the permission while the entry is chosen must not leave a disabled entry
    // selected.
    again.set_copy_join(false, QStringLiteral("no"));
    EXPECT_EQ(again.encoder_list()->currentData().toInt(), static_cast<int>(OutputFormatId::Mp3));
    // Allowed and chosen once more, so that accepting now stores the copy join in the record.
    again.set_copy_join(true, {});
    again.encoder_list()->setCurrentIndex(copy);
    again.accept();
    EXPECT_TRUE(merge_output_format.join_without_reencoding);
}

// Every format of the table, in the merge format dialog and the re-encode
// dialog: the lists are the table's rows, and each entry chosen reaches the
// record as the number it shows.
TEST_F(SettingsDialogTest, EveryListIsTheFormatTablesAndEveryEntryIsStoredAsShown) {
    // Both dialogs live through the whole test and are confirmed many times; accepting the merge
    // dialog hides it, but its lists can still be set.
    MergeFormatDialog merge;
    merge.show();
    ReencodeDialog reencode;
    // Puts the two dialogs in one shape so that the same loop can drive them. They differ in how
    // they are confirmed and in which record they write.
    struct Dialog {
        const char* name;
        QComboBox* formats;
        QComboBox* bit_rates;
        QComboBox* sample_rates;
        std::function<void()> confirm;
        const OutputFormat* record;
    };
    // The confirm functions hold references to the two dialogs, which must therefore outlive this
    // table.
    const Dialog dialogs[] = {
        {"merge", merge.encoder_list(), merge.bit_rate_list(), merge.sample_rate_list(),
         [&] { merge.accept(); }, &merge_output_format},
        {"re-encode", reencode.encoder_list(), reencode.bit_rate_list(), reencode.sample_list(),
         [&] { reencode.begin_cut_button()->click(); }, &cut_output_format},
    };
    for (const Dialog& d : dialogs) {
        for (const auto& f : output_formats()) {
            if (!output_format_available(f)) continue;
            SCOPED_TRACE(std::string(d.name) + " dialog, " + f.name);
            // Found by its id and not by its position, so the order of the entries does not
            // matter.
            d.formats->setCurrentIndex(d.formats->findData(static_cast<int>(f.id)));
            // Stops on a failed choice, since all that follows would compare another format's
            // lists.
            ASSERT_EQ(d.formats->currentData().toInt(), static_cast<int>(f.id));
            EXPECT_EQ(listed_numbers(d.sample_rates, 1, "Hz"), table_numbers(f.sample_rates));
            EXPECT_EQ(d.sample_rates->currentData().toInt(), f.default_sample_rate);
            if (f.has_bit_rate()) {
                EXPECT_EQ(listed_numbers(d.bit_rates, 1000, "kbps"), offered_bit_rates(f));
                EXPECT_EQ(d.bit_rates->currentData().toInt(), f.default_bit_rate);
            }
            // A lossless format counts as one, so the number of passes then depends on its sample
            // rates alone. The count is taken at the default sample rate, before the loop changes
            // it.
            const int bit_count = f.has_bit_rate() ? d.bit_rates->count() : 1;
            const int rate_count = d.sample_rates->count();
            // Walks both lists side by side, the shorter one starting over. With 14 bit rates and
            // 3 sample rates, pass 4 would take bit rate 4 and sample rate 1. Entries are covered
            // this way without trying every pair.
            for (int k = 0; k < std::max(bit_count, rate_count); ++k) {
                // The bit rates listed follow the sample rate chosen (MP3
                // below 32 kHz stops at 160 kbit/s): each is stored as shown
                // and is one the encoder writes as asked.
                d.sample_rates->setCurrentIndex(k % rate_count);
                if (f.has_bit_rate()) d.bit_rates->setCurrentIndex(k % d.bit_rates->count());
                const int shown = f.has_bit_rate() ? d.bit_rates->currentData().toInt() : 0;
                d.confirm();
                EXPECT_EQ(d.record->format, f.id);
                // The list was compared with the table above, so the position in the list is also
                // the position in the table's row.
                EXPECT_EQ(d.record->sample_rate, f.sample_rates[std::size_t(k % rate_count)]);
                EXPECT_EQ(d.record->bit_rate, shown);
                if (f.has_bit_rate()) {
                    // Asks the encoder's side what it would write for the settings just stored; a
                    // result of 0 is accepted as well as the rate asked for.
                    EncodeParams asked;
                    asked.format = f.id;
                    asked.bit_rate = shown;
                    asked.sample_rate = d.record->sample_rate;
                    asked.channels = f.default_channels;
                    const int written = written_bit_rate(asked);
                    EXPECT_TRUE(written == 0 || written == shown)
                        << shown << " at " << asked.sample_rate << " Hz is written as " << written;
                }
            }
        }
    }
}

// The split dialog re-encodes to the default format: its lists are that row's.
TEST_F(SettingsDialogTest, SplitDialogListsTheDefaultFormatsRatesAndHandsBackTheChosenOnes) {
    const OutputFormatInfo& f = output_format(kDefaultOutputFormat);
    // The path serves as a name here; the test creates no such file and hands over the length
    // itself.
    SplitDialog dialog(QStringLiteral("/music/a.mp3"), 60.0);
    const std::vector<int> bit_rates = offered_bit_rates(f);
    // Compared before a sample rate is chosen, while the list is still the one for the default
    // rate.
    EXPECT_EQ(listed_numbers(dialog.bit_rate_list(), 1000, "kbps"), bit_rates);
    EXPECT_EQ(listed_numbers(dialog.sample_rate_list(), 1, "Hz"), table_numbers(f.sample_rates));
    EXPECT_EQ(dialog.encode_params().bit_rate, f.default_bit_rate);
    EXPECT_EQ(dialog.encode_params().sample_rate, f.default_sample_rate);
    // Every bit rate at the default sample rate is handed back as chosen.
    for (std::size_t k = 0; k < bit_rates.size(); ++k) {
        dialog.bit_rate_list()->setCurrentIndex(int(k));
        EXPECT_EQ(dialog.encode_params().bit_rate, bit_rates[k]);
        // Choosing a bit rate must not move the sample rate; the dependence runs the other way.
        EXPECT_EQ(dialog.encode_params().sample_rate, f.default_sample_rate);
        EXPECT_EQ(dialog.encode_params().format, kDefaultOutputFormat);
    }
    // At every sample rate, each bit rate listed is one the encoder writes
    // as asked (MP3 below 32 kHz stops at 160 kbit/s), and is handed back.
    for (std::size_t r = 0; r < f.sample_rates.size(); ++r) {
        dialog.sample_rate_list()->setCurrentIndex(int(r));
        // Without this an empty list would let the loop below pass with nothing checked.
        ASSERT_GT(dialog.bit_rate_list()->count(), 0);
        // The count is read again for each sample rate, because the choice above may have refilled
        // the list.
        for (int k = 0; k < dialog.bit_rate_list()->count(); ++k) {
            dialog.bit_rate_list()->setCurrentIndex(k);
            const EncodeParams params = dialog.encode_params();
            EXPECT_EQ(params.sample_rate, f.sample_rates[r]);
            // Compared with the entry's own number rather than a table index, as positions shift
            // when the list is shortened.
            EXPECT_EQ(params.bit_rate, dialog.bit_rate_list()->itemData(k).toInt());
            const int written = written_bit_rate(params);
            EXPECT_TRUE(written == 0 || written == params.bit_rate)
                << params.bit_rate << " at " << params.sample_rate << " Hz is written as "
                << written;
        }
    }
}

TEST_F(SettingsDialogTest, MergeFormatIsKeptInTheSettingsFileAndOldFilesGiveMp3) {
    install_shipped_settings();  // the shipped file has no [FORMAT] section
    // Makes sure the test starts from a file without the key; otherwise the MP3 expected below
    // could come from a stored value.
    ASSERT_EQ(settings_value(app::kMergeFormatSection, app::kMergeFormatKey), "<missing>");
    // Every field is set to something start-up must replace, the format and the copy flag
    // included.
    merge_output_format = OutputFormat{"x", 1, 2, 3, OutputFormatId::Wav, true};
    MainWindow& w = open_window();
    EXPECT_EQ(merge_output_format.format, OutputFormatId::Mp3);
    EXPECT_FALSE(merge_output_format.join_without_reencoding);
    EXPECT_EQ(merge_output_format.bit_rate, 128000);
    EXPECT_EQ(merge_output_format.sample_rate, 44100);
    EXPECT_EQ(merge_output_format.channels, 2);

    services_.on_modal("tonvale::MergeFormatDialog", [&](QDialog& d) {
        auto& s = static_cast<MergeFormatDialog&>(d);
        s.show();
        s.encoder_list()->setCurrentIndex(
            s.encoder_list()->findData(static_cast<int>(OutputFormatId::Flac)));
        s.accept();
        return s.result();
    });
    w.open_format_settings();
    // Accepting the dialog writes the choice to the settings file at once, in lower case.
    EXPECT_EQ(settings_value(app::kMergeFormatSection, app::kMergeFormatKey), "flac");
    // Read back as the next start reads it; the other keys are untouched.
    merge_output_format = OutputFormat{};
    app::load_merge_format();
    EXPECT_EQ(merge_output_format.format, OutputFormatId::Flac);
    EXPECT_EQ(merge_output_format.sample_rate, 44100);
    // A lossless format has no bit rate, and the record holds 0 for it.
    EXPECT_EQ(merge_output_format.bit_rate, 0);
    EXPECT_EQ(settings_value("LANGUAGE", "file"), "english.ini");

    // The order is useful: "copy" sets the join flag, so the values after it also prove that
    // loading clears it again. "OPUS" shows that case is ignored, and the unknown "ogg" falls back
    // to MP3, as does "copy" for the format field.
    for (const char* value : {"copy", "OPUS", "ogg", ""}) {
        ASSERT_TRUE(write_profile_string(program_settings_path(), app::kMergeFormatSection,
                                         app::kMergeFormatKey, value));
        app::load_merge_format();
        const bool copy = std::string(value) == "copy";
        EXPECT_EQ(merge_output_format.join_without_reencoding, copy) << value;
        EXPECT_EQ(merge_output_format.format,
                  std::string(value) == "OPUS" ? OutputFormatId::Opus : OutputFormatId::Mp3)
            << value;
    }
}

// The window offers "same as the inputs" only for ticked rows that can be
// joined without re-encoding, and says which file differs when not.
TEST_F(SettingsDialogTest, CopyJoinIsOfferedOnlyForTickedRowsThatMatch) {
    install_shipped_settings();
    MainWindow& w = open_window();
    // The merge list belongs to the second tab, so that mode is chosen before files are added.
    w.mode_tab()->setCurrentIndex(1);
    const QString a =
        QString::fromStdString(fixture("join_a_8k.wav", tone_args(440, 1.0, 8000, 1)));
    const QString b =
        QString::fromStdString(fixture("join_b_8k.wav", tone_args(660, 1.0, 8000, 1)));
    const QString odd =
        QString::fromStdString(fixture("join_odd_16k.wav", tone_args(440, 1.0, 16000, 1)));
    // The first two files share 8000 Hz and one channel and differ in pitch, which does not hinder
    // a join. The third has 16000 Hz and is the one that must be named.
    add({a, b, odd});
    ASSERT_EQ(w.merge_row_count(), 3);

    // Holds copies of what the dialog showed, so they can be checked after it has closed.
    struct Seen {
        bool enabled = false;
        QString tip;
    };
    // Opens the settings once and reports the state of the copy entry. The handler is set anew on
    // each call because it refers to that call's own result.
    const auto look = [&] {
        Seen seen;
        services_.on_modal("tonvale::MergeFormatDialog", [&](QDialog& d) {
            auto& dialog = static_cast<MergeFormatDialog&>(d);
            QComboBox* formats = dialog.encoder_list();
            const int copy = formats->findData(MergeFormatDialog::kCopyEntry);
            auto* model = qobject_cast<QStandardItemModel*>(formats->model());
            seen.enabled = copy >= 0 && model && model->item(copy)->isEnabled();
            seen.tip = formats->itemData(copy, Qt::ToolTipRole).toString();
            // 0 is QDialog::Rejected, so looking at the dialog changes no settings.
            return 0;
        });
        w.open_format_settings();
        return seen;
    };
    // With all three ticked, the one odd file is enough to rule out the copy join.
    for (int row = 0; row < 3; ++row) w.set_merge_row_checked(row, true);
    const Seen all = look();
    EXPECT_FALSE(all.enabled);
    EXPECT_TRUE(all.tip.contains(QStringLiteral("16000"))) << all.tip.toStdString();
    EXPECT_TRUE(all.tip.contains(QStringLiteral("join_odd_16k.wav"))) << all.tip.toStdString();

    // The odd file stays in the list and loses only its tick, so this proves that unticked rows
    // are not considered.
    w.set_merge_row_checked(2, false);
    // A second opening is needed, as look reports the state from the time the dialog was opened.
    const Seen matching = look();
    EXPECT_TRUE(matching.enabled);
}

}  // namespace
}  // namespace tonvale::test

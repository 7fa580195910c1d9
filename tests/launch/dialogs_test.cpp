// The progress window and the encode settings dialog on their own.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QProgressBar>
#include <QPushButton>
#include <gtest/gtest.h>

#include "dialogs/output_format.h"
#include "dialogs/progress_dialog.h"
#include "dialogs/reencode_dialog.h"
#include "i18n/profile.h"
#include "i18n/settings_file.h"
#include "tests/support/fixtures.h"
#include "tests/support/qt_app.h"

namespace tonvale {
namespace {

// sendEvent delivers at once, so the handlers have run by the time this returns. It does not take
// ownership, which is why both events can live on the stack. A key the target ignores goes on to
// its parent widget, so a press on a button can still reach the dialog.
void press(QWidget* target, int key) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &up);
}

// Counts the calls a progress dialog makes to its owner. The callbacks hold a pointer to this
// object, so it must stay in place, neither copied nor destroyed, while the dialog may still call
// them.
struct Recorder {
    int stops = 0;
    int timer_kills = 0;
    std::vector<bool> open_flags;
    ProgressDialog::Owner owner() {
        return {[this] { ++stops; }, [this] { ++timer_kills; },
                [this](bool open) { open_flags.push_back(open); }};
    }
};

class ProgressWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        // Qt needs its application object before the first widget is built. The fixture is made
        // anew for each test, so the folder, the settings path and the counters start fresh too.
        test::qt_app();
        settings = dir.file("setting.ini");
    }
    test::TempDir dir;
    std::string settings;
    Recorder rec;
};

TEST_F(ProgressWindow, BoxStartsFromTheSettingAndClosingSavesItsState) {
    struct Case {
        const char* stored;
        bool ticked_at_start;
        bool click;
        const char* saved;
    };
    // The last row shows that closing rewrites the value even without a click: "yes" reads as
    // unticked and is saved as 0. In the third row 1 starts ticked, the click unticks it and 0 is
    // saved.
    const Case cases[] = {
        {"0", false, false, "0"},
        {"0", false, true, "1"},
        {"1", true, true, "0"},
        {"yes", false, false, "0"},
    };
    for (const Case& c : cases) {
        test::write_file(settings, std::string("[DIR]\nopen=") + c.stored + "\n");
        ProgressDialog dlg(nullptr, settings);
        // A new recorder for each row keeps the expected counts at exactly one.
        Recorder r;
        dlg.set_owner(r.owner());
        dlg.show();
        EXPECT_EQ(dlg.open_box()->isChecked(), c.ticked_at_start) << "stored " << c.stored;
        if (c.click) dlg.open_box()->click();
        dlg.close();
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(Profile::read(settings).get("DIR", "open"), c.saved) << "stored " << c.stored;
        // The closing path ends as the stop button does.
        EXPECT_EQ(r.stops, 1);
        EXPECT_EQ(r.timer_kills, 1);
        // The owner hears about the box from the click, not from closing. The flag passed is the
        // state after the click, so it is the opposite of the starting state.
        if (c.click) {
            ASSERT_EQ(r.open_flags.size(), 1u);
            EXPECT_EQ(r.open_flags[0], !c.ticked_at_start);
        } else {
            EXPECT_TRUE(r.open_flags.empty());
        }
    }
}

TEST_F(ProgressWindow, StopButtonStopsWithoutSavingTheBox) {
    test::write_file(settings, "[DIR]\nopen=1\n");
    ProgressDialog dlg(nullptr, settings);
    dlg.set_owner(rec.owner());
    dlg.show();
    dlg.open_box()->click();  // unticked now, never saved by the stop button
    dlg.stop_button()->click();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(rec.stops, 1);
    EXPECT_EQ(rec.timer_kills, 1);
    // The box is unticked by now, so closing the window instead would have saved 0.
    EXPECT_EQ(Profile::read(settings).get("DIR", "open"), "1");
}

TEST_F(ProgressWindow, EnterAndEscapeStopNothing) {
    ProgressDialog dlg(nullptr, settings);
    dlg.set_owner(rec.owner());
    dlg.show();
    dlg.activateWindow();
    // A plain QDialog rejects on Escape and clicks its default button on Return or Enter. The keys
    // are tried on the dialog, the stop button and the box, because the focused widget sees the
    // key first. Key_Return is the main key and Key_Enter the one on the keypad.
    for (QWidget* target : {static_cast<QWidget*>(&dlg), static_cast<QWidget*>(dlg.stop_button()),
                            static_cast<QWidget*>(dlg.open_box())}) {
        for (int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
            target->setFocus();
            press(target, key);
            EXPECT_TRUE(dlg.isVisible()) << "key " << key;
        }
    }
    EXPECT_EQ(rec.stops, 0);
    EXPECT_EQ(rec.timer_kills, 0);
    // Ends the window without calling stop, unlike close, which would go through the stopping
    // path.
    dlg.discard();
}

TEST_F(ProgressWindow, DiscardNeitherSavesNorStops) {
    test::write_file(settings, "[DIR]\nopen=1\n");
    ProgressDialog dlg(nullptr, settings);
    dlg.set_owner(rec.owner());
    dlg.show();
    dlg.open_box()->click();
    dlg.discard();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(rec.stops, 0);
    // The click left the box unticked, so an unchanged 1 shows that nothing was saved.
    EXPECT_EQ(Profile::read(settings).get("DIR", "open"), "1");
}

TEST_F(ProgressWindow, LinesAndBarsShowWhatTheMonitorWrites) {
    ProgressDialog dlg(nullptr, settings);
    dlg.set_file_line(QStringLiteral("a.mp3"), QStringLiteral("   40% done"));
    dlg.set_count_line(QStringLiteral("1 of 3"));
    dlg.set_input_progress(40);
    dlg.set_overall_progress(33);
    // The two parts are joined with nothing between them; the gap comes from the spaces at the
    // start of the progress text.
    EXPECT_EQ(dlg.file_line(), QStringLiteral("a.mp3   40% done"));
    EXPECT_EQ(dlg.count_line(), QStringLiteral("1 of 3"));
    // A name too long for the line loses its middle; the progress stays.
    const QString long_name =
        QStringLiteral("/music/") + QString(300, QLatin1Char('x')) + QStringLiteral("/end.mp3");
    dlg.set_file_line(long_name, QStringLiteral("   7% done"));
    EXPECT_TRUE(dlg.file_line().endsWith(QStringLiteral("   7% done")))
        << dlg.file_line().toStdString();
    EXPECT_TRUE(dlg.file_line().startsWith(QStringLiteral("/music/")));
    // The name has 7 + 300 + 8 = 315 characters and the progress text adds 10, so an unshortened
    // line would have 325. Being shorter than the name alone proves that the cut took place.
    EXPECT_LT(dlg.file_line().size(), long_name.size());
    EXPECT_EQ(dlg.input_bar()->value(), 40);
    EXPECT_EQ(dlg.overall_bar()->value(), 33);
}

class EncodeSettings : public ::testing::Test {
  protected:
    void SetUp() override {
        test::qt_app();
        // The dialog writes its result to this global, which outlives each test. The values 1 for
        // the bit rate and 2 for the sample rate match no real choice, so a test can tell whether
        // the dialog wrote to it.
        cut_output_format = OutputFormat{"none", 1, 2, 3};
    }
};

TEST_F(EncodeSettings, ListsInOrderWithTheirSelections) {
    ReencodeDialog dlg;
    auto entries = [](QComboBox* list) {
        QStringList out;
        for (int i = 0; i < list->count(); ++i) out << list->itemText(i);
        return out;
    };
    // The MP3 row's sample rates, ascending; of its bit rates those the
    // encoder writes at 44100 Hz: every entry of the lists offered before,
    // not the 8 kbit/s that only the lowest sample rates take.
    QStringList mp3_rates;
    // The expected list is built from the format table, so the test follows the table when rates
    // are added; the check below pins two rates that must stay.
    for (const int r : output_format(OutputFormatId::Mp3).sample_rates)
        mp3_rates << QStringLiteral("%1 Hz").arg(r);
    EXPECT_EQ(entries(dlg.sample_list()), mp3_rates);
    EXPECT_TRUE(mp3_rates.contains("22050 Hz") && mp3_rates.contains("48000 Hz"));
    const QStringList bit_rates = entries(dlg.bit_rate_list());
    for (const char* offered : {"32 kbps", "48 kbps", "64 kbps", "80 kbps", "96 kbps", "128 kbps",
                                "160 kbps", "192 kbps", "256 kbps", "320 kbps"})
        EXPECT_TRUE(bit_rates.contains(offered)) << offered;
    EXPECT_FALSE(bit_rates.contains("8 kbps"));
    EXPECT_FALSE(bit_rates.contains("144 kbps"));
    // At 22050 Hz the encoder writes 8 to 160 kbit/s: the list follows the
    // sample rate, keeping the chosen rate, and gets its high rates back.
    dlg.bit_rate_list()->setCurrentText("320 kbps");
    dlg.sample_list()->setCurrentText("22050 Hz");
    const QStringList low = entries(dlg.bit_rate_list());
    EXPECT_TRUE(low.contains("8 kbps") && low.contains("144 kbps")) << low.join(',').toStdString();
    EXPECT_EQ(low.last(), "160 kbps");
    // 320 kbps is not on offer at 22050 Hz, so the selection drops to the highest rate that is.
    EXPECT_EQ(dlg.bit_rate_list()->currentText(), "160 kbps");
    dlg.sample_list()->setCurrentText("44100 Hz");
    EXPECT_EQ(entries(dlg.bit_rate_list()), bit_rates);
    // 160 kbps is in both lists and therefore stays chosen. The earlier 320 kbps is offered again
    // but not selected again.
    EXPECT_EQ(dlg.bit_rate_list()->currentText(), "160 kbps");
    // This selection is made here, so the check for 128 kbps below does not test the starting
    // value; the first row of BeginCutFillsTheCutFormat does.
    dlg.bit_rate_list()->setCurrentText("128 kbps");
    QStringList labels;
    for (const auto& f : output_formats()) labels << QString::fromLatin1(f.label);
    EXPECT_EQ(entries(dlg.encoder_list()), labels);  // MP3 first and chosen
    EXPECT_EQ(dlg.encoder_list()->currentText(), "MP3");
    EXPECT_EQ(dlg.sample_list()->currentText(), "44100 Hz");
    EXPECT_EQ(dlg.bit_rate_list()->currentText(), "128 kbps");
    EXPECT_TRUE(dlg.begin_cut_button()->isDefault());
    EXPECT_EQ(dlg.windowTitle(), "Re-encoding Settings");

    // Another format lists its own rates; a lossless one has no bit rate.
    dlg.encoder_list()->setCurrentText("Opus");
    EXPECT_EQ(entries(dlg.sample_list()),
              QStringList({"8000 Hz", "12000 Hz", "16000 Hz", "24000 Hz", "48000 Hz"}));
    // The 44100 Hz chosen for MP3 is not in the Opus list, so another entry, 48000 Hz, has to be
    // selected.
    EXPECT_EQ(dlg.sample_list()->currentText(), "48000 Hz");
    dlg.encoder_list()->setCurrentText("FLAC");
    EXPECT_FALSE(dlg.bit_rate_list()->isEnabled());
    // Sets the marker values again right before the click, so what is checked next must come from
    // the click. The bit rate has to change from 1 to 0, the value stored for a format without
    // one.
    cut_output_format = OutputFormat{"none", 1, 2, 3};
    dlg.begin_cut_button()->click();
    EXPECT_EQ(cut_output_format.format, OutputFormatId::Flac);
    EXPECT_EQ(cut_output_format.bit_rate, 0);
    // Opus last stood at 48000 Hz, yet FLAC comes out at 44100.
    EXPECT_EQ(cut_output_format.sample_rate, 44100);
}

TEST_F(EncodeSettings, BeginCutFillsTheCutFormat) {
    struct Case {
        const char* sample;
        const char* bit_rate;
        int want_rate;
        int want_bits;
    };
    // A null entry leaves the dialog's own starting choice, 44100 Hz and 128 kbps. The labels are
    // in kbps but the result is in bits per second, so 80 kbps becomes 80000.
    const Case cases[] = {{nullptr, nullptr, 44100, 128000},
                          {"24000 Hz", "80 kbps", 24000, 80000},
                          {"22050 Hz", "160 kbps", 22050, 160000}};
    for (const Case& c : cases) {
        cut_output_format = OutputFormat{"none", 1, 2, 3};
        ReencodeDialog dlg;
        // The sample rate goes first because changing it rebuilds the bit rate list, which could
        // replace a bit rate chosen earlier.
        if (c.sample) dlg.sample_list()->setCurrentText(c.sample);
        if (c.bit_rate) dlg.bit_rate_list()->setCurrentText(c.bit_rate);
        dlg.begin_cut_button()->click();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(cut_output_format.sample_rate, c.want_rate);
        EXPECT_EQ(cut_output_format.bit_rate, c.want_bits);
        EXPECT_EQ(cut_output_format.channels, 2);
        EXPECT_EQ(cut_output_format.encoder_name, "MP3");
    }
}

TEST_F(EncodeSettings, EnterConfirmsEscapeLeavesTheFormat) {
    {
        ReencodeDialog dlg;
        dlg.show();
        dlg.sample_list()->setCurrentText("48000 Hz");
        press(&dlg, Qt::Key_Escape);
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
        // These are still the marker values from SetUp, so the 48000 Hz picked in the list never
        // reached the global.
        EXPECT_EQ(cut_output_format.sample_rate, 2);
        EXPECT_EQ(cut_output_format.bit_rate, 1);
    }
    {
        ReencodeDialog dlg;
        dlg.show();
        dlg.sample_list()->setCurrentText("48000 Hz");
        // The key goes to the dialog itself, not to a button, and has the same effect as clicking
        // the default button, which begins the cut.
        press(&dlg, Qt::Key_Return);
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(cut_output_format.sample_rate, 48000);
    }
}

}  // namespace
}  // namespace tonvale

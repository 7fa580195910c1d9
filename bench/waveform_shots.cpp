// Pictures for judging the waveform's look: makes a music-like, a
// speech-like and a partly silent file and saves, for each, the channel
// pictures alone and the main window in the cut mode with the file loaded,
// without a selection and with one. Runs beside the built program (its
// setting.ini and languages/), on Qt's offscreen platform or under Xvfb.
// Usage: waveform_shots OUT_DIR

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "app/main_window.h"
#include "app/waveform_presenter.h"
#include "bench/child_process.h"
#include "controls/bitmap_slider.h"
#include "controls/mode_tab_bar.h"
#include "controls/time_edit.h"
#include "controls/waveform_renderer.h"
#include "engine/waveform/waveform_builder.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_services.h"

namespace fs = std::filesystem;
using namespace tonvale;
using tonvale::bench::ffmpeg;
using tonvale::test::run_events_for;
using tonvale::test::wait_until;

namespace {

std::string music(const fs::path& dir) {
    const std::string out = (dir / "music.mp3").string();
    // Chords under a tremolo, a kick-like pulse every half second and a quiet
    // bridge in the middle: a shape with loud and soft passages.
    ffmpeg({"-f", "lavfi", "-i",
            "aevalsrc=(0.25*sin(2*PI*220*t)+0.18*sin(2*PI*277.2*t)+0.14*sin(2*PI*329.6*t))*(0.7+0."
            "3*sin(2*PI*0.5*t))"
            "*if(between(t\\,80\\,110)\\,0.25\\,1)"
            "+0.5*sin(2*PI*60*t)*exp(-12*mod(t\\,0.5))*if(between(t\\,80\\,110)\\,0\\,1):s=44100:d="
            "200",
            "-f", "lavfi", "-i",
            "anoisesrc=color=pink:amplitude=0.06:seed=5:sample_rate=44100:duration=200",
            "-filter_complex", "[0][1]amix=inputs=2:normalize=0", "-ac", "2", "-c:a", "libmp3lame",
            "-b:a", "128k", out});
    return out;
}

std::string speech(const fs::path& dir) {
    const std::string out = (dir / "speech.mp3").string();
    const std::string wav = (dir / "speech.wav").string();
    const std::string text =
        "The waveform shows where the words are. Each sentence is a cluster of peaks, and the "
        "pauses between "
        "sentences are flat. This makes it easy to find the start of a phrase. Mark the start "
        "point here. "
        "Then listen, and mark the end point after the last word. The selected stretch is "
        "highlighted.";
    if (bench::run({"espeak-ng", "-s", "150", "-w", wav, text}) == 0) {
        ffmpeg({"-i", wav, "-af", "volume=1.6", "-c:a", "libmp3lame", "-b:a", "64k", out});
    } else {
        // Without a speech synthesiser: syllable-like bursts in phrases.
        ffmpeg({"-f", "lavfi", "-i",
                "aevalsrc=0.7*sin(2*PI*(140+40*sin(2*PI*3*t))*t)*abs(sin(2*PI*2.5*t))*lt(mod(t\\,4)"
                "\\,2.6):s=22050:d=30",
                "-c:a", "libmp3lame", "-b:a", "64k", out});
    }
    return out;
}

std::string with_silence(const fs::path& dir) {
    const std::string out = (dir / "silence.mp3").string();
    ffmpeg({"-f", "lavfi", "-i",
            "aevalsrc=if(between(t\\,12\\,27)+gt(t\\,50)\\,0\\,0.6*sin(2*PI*330*t)*(0.6+0.4*sin(2*"
            "PI*0.3*t))):s=44100:d=60",
            "-c:a", "libmp3lame", "-b:a", "96k", out});
    return out;
}

// The slider's mark mode 2: the selected look between the marks.
QImage compose(const WaveformImages& im, int x0, int x1) {
    QImage out = im.channel.copy();
    QPainter p(&out);
    p.drawImage(QPoint(x0, 0), im.active, QRect(x0, 0, x1 - x0, im.active.height()));
    // The thumb (3 pixels, dark) where playback stands.
    p.fillRect(x1 - 1, 0, 3, out.height(), QColor(0x20, 0x20, 0x20));
    return out;
}

// Types `ms` into a time entry control as the user would, then tells the window.
void type_time(MainWindow& window, TimeEdit* control, ClipEditor::Point point, int ms) {
    control->set_field_value(0, ms / 3600000);
    control->set_field_value(1, ms / 60000 % 60);
    control->set_field_value(2, ms / 1000 % 60);
    control->set_field_value(3, ms % 1000);
    window.take_typed_time(point);
}

void window_shots(const fs::path& out, const char* name, const std::string& path, double from,
                  double to, double duration_s) {
    platform::TestServices services;
    platform::ScopedServices scoped(services);
    MainWindow window;
    window.move(20, 20);
    window.show();
    run_events_for(200);
    services.file_answers.enqueue({QString::fromStdString(path)});
    window.add_files();
    auto* presenter = window.position_slider()->findChild<WaveformPresenter*>();
    wait_until(
        [&] { return !presenter || (presenter->current() && presenter->current()->finished()); },
        30000);
    run_events_for(1300);  // the playback starts 1000 ms after the load
    window.stop();
    run_events_for(200);
    const QString base = QString::fromStdString((out / name).string());
    window.grab().save(base + QStringLiteral("_window.png"));
    type_time(window, window.start_time_control(), ClipEditor::Point::Start,
              static_cast<int>(from * duration_s * 1000));
    type_time(window, window.end_time_control(), ClipEditor::Point::End,
              static_cast<int>(to * duration_s * 1000));
    run_events_for(200);
    window.grab().save(base + QStringLiteral("_window_selected.png"));
    for (const auto& m : services.messages)
        std::fprintf(stderr, "message: %s\n", qPrintable(m.text));
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const fs::path out = argc > 1 ? fs::path(argv[1]) : fs::path("waveform-shots");
    fs::create_directories(out);
    const WaveformGeometry g = WaveformGeometry::for_slider(660, 236, 0, 2, 3);
    struct Input {
        const char* name;
        std::string path;
        double sel_from, sel_to;  // selection as fractions of the length
    };
    const Input inputs[] = {{"music", music(out), 0.30, 0.62},
                            {"speech", speech(out), 0.35, 0.55},
                            {"silence", with_silence(out), 0.18, 0.50}};
    for (const Input& in : inputs) {
        auto peaks = std::make_shared<WaveformPeaks>(g.columns);
        std::atomic<bool> stop{false};
        build_waveform(in.path, *peaks, stop);
        if (peaks->status() != WaveformStatus::Done) {
            std::printf("%s: build failed (%d)\n", in.name, peaks->error());
            continue;
        }
        const WaveformImages im = render_waveform(peak_columns(peaks->done_columns()),
                                                  peaks->columns(), peaks->duration_us(), g);
        const int x0 = g.first_x + static_cast<int>(in.sel_from * g.columns);
        const int x1 = g.first_x + static_cast<int>(in.sel_to * g.columns);
        im.channel.save(
            QString::fromStdString((out / (std::string(in.name) + "_channel.png")).string()));
        compose(im, x0, x1)
            .save(
                QString::fromStdString((out / (std::string(in.name) + "_selected.png")).string()));
        window_shots(out, in.name, in.path, in.sel_from, in.sel_to, peaks->duration_us() / 1e6);
        std::printf("%s: %.1f s, pictures saved\n", in.name, peaks->duration_us() / 1e6);
    }
    return 0;
}

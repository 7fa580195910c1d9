// Measures the waveform of the position slider against the FFmpeg command
// line on the same inputs, in one run:
//   - time to the first partial picture after loading a 1-hour MP3;
//   - whole build time against `ffmpeg -i FILE -f null -` (target ≤ 1.2×);
//   - the longest gap in the window's event loop while a build runs (≤ 50 ms);
//   - how soon a second load stops a running build (≤ 100 ms);
//   - peak memory of a build of a 10-minute and a 60-minute file (the same).
//   - with --zoom: the longest gap in the window's event loop while the user
//     zooms, scrolls, selects and drags marks over a 1-hour MP3, the finer
//     peaks of each settled view decoding in the background (≤ 50 ms).
// Usage: waveform_bench [DATA_DIR]   (generated inputs are kept there)
//        waveform_bench --zoom [DATA_DIR]   (only the zoom and drag measurement)
//        waveform_bench --memory FILE   (internal: one build, prints memory)

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>

#include "app/waveform_presenter.h"
#include "bench/child_process.h"
#include "controls/bitmap_slider.h"
#include "controls/waveform_renderer.h"
#include "engine/waveform/waveform_builder.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace tonvale;
using tonvale::bench::ffmpeg;

namespace {

double seconds_since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

double process_cpu_s() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// Music-like material: two detuned chords under a slow tremolo and some
// noise, a minute long, repeated by stream copy to the length wanted.
std::string make_input(const fs::path& dir, int minutes) {
    const fs::path one = dir / "wf_bench_1min.mp3";
    if (!fs::exists(one))
        ffmpeg({"-f", "lavfi", "-i",
                "aevalsrc=(0.3*sin(2*PI*220*t)+0.2*sin(2*PI*277.2*t)+0.15*sin(2*PI*329.6*t))*(0.6+"
                "0.4*sin(2*PI*0.25*t))|"
                "(0.3*sin(2*PI*221*t)+0.2*sin(2*PI*330*t)+0.15*sin(2*PI*440*t))*(0.6+0.4*sin(2*PI*"
                "0.2*t)):s=44100:d=60",
                "-f", "lavfi", "-i",
                "anoisesrc=color=pink:amplitude=0.1:seed=3:sample_rate=44100:duration=60",
                "-filter_complex", "[0][1]amix=inputs=2:normalize=0", "-ac", "2", "-c:a",
                "libmp3lame", "-b:a", "128k", one.string()});
    const fs::path out = dir / ("wf_bench_" + std::to_string(minutes) + "min.mp3");
    if (!fs::exists(out))
        ffmpeg({"-stream_loop", std::to_string(minutes - 1), "-i", one.string(), "-c", "copy",
                out.string()});
    return out.string();
}

struct Timing {
    double wall_s = 1e9;
    double cpu_s = 1e9;
};

Timing time_ffmpeg_decode(const std::string& file) {
    const auto t0 = Clock::now();
    double cpu_s = 0.0;
    bench::run(
        {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-i", file, "-f", "null", "-"},
        &cpu_s);
    return {seconds_since(t0), cpu_s};
}

// The calling thread sleeps while the builder's thread works, so the
// process's CPU time is the build's.
Timing time_build(const std::string& file) {
    WaveformBuilder builder;
    const double cpu0 = process_cpu_s();
    const auto t0 = Clock::now();
    auto peaks = builder.start(file, 655);
    while (!peaks->finished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const Timing t{seconds_since(t0), process_cpu_s() - cpu0};
    if (peaks->status() != WaveformStatus::Done)
        std::printf("  build FAILED (%d)\n", peaks->error());
    return t;
}

long status_kb(const char* field) {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    return -1;
}

int memory_mode(const std::string& file) {
    const long before = status_kb("VmRSS:");
    const Timing t = time_build(file);
    std::printf("%ld %ld %.3f\n", before, status_kb("VmHWM:"), t.wall_s);
    return 0;
}

// The longest gap between the beats of a 5 ms timer, while it runs.
class Heartbeat {
  public:
    Heartbeat() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.elapsed();
            const double cpu = thread_cpu_s();
            if (now - last_ > worst_) {
                worst_ = now - last_;
                worst_cpu_ms_ = (cpu - last_cpu_) * 1000;
            }
            last_ = now;
            last_cpu_ = cpu;
        });
    }
    void start() {
        clock_.start();
        last_ = 0;
        last_cpu_ = thread_cpu_s();
        timer_.start();
    }
    qint64 worst_ms() const { return worst_; }
    // The window thread's own CPU time within the longest gap: work done on
    // it, as against time the machine gave to other processes.
    double worst_cpu_ms() const { return worst_cpu_ms_; }

  private:
    static double thread_cpu_s() {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return ts.tv_sec + ts.tv_nsec / 1e9;
    }
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0, worst_ = 0;
    double last_cpu_ = 0, worst_cpu_ms_ = 0;
};

// Zooming, scrolling, selecting and dragging marks over a 1-hour file in a
// slider fed as the window feeds it, one input event every 10 ms.
int zoom_mode(const fs::path& dir, int argc, char** argv) {
    const std::string hour = make_input(dir, 60);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    QWidget window;
    window.resize(700, 300);
    auto* slider = new BitmapSlider(&window);
    slider->load_channel_bitmaps(platform::Artwork::SliderChannel,
                                 platform::Artwork::SliderChannelSelected, false, QColor(), 0, 0);
    slider->load_thumb_bitmaps(platform::Artwork::SliderThumb, platform::Artwork::SliderThumb, true,
                               QColor(), 0, 0);
    slider->set_margins(0, -1, 2, 0);
    slider->set_limits(0, 10000, false);
    auto* presenter = WaveformPresenter::for_slider(slider);
    window.show();
    bool finished = false;
    QObject::connect(presenter, &WaveformPresenter::build_finished, [&](bool) { finished = true; });
    presenter->load(QString::fromStdString(hour));
    while (!finished) app.processEvents(QEventLoop::WaitForMoreEvents, 50);
    int views_ready = 0;
    QObject::connect(presenter, &WaveformPresenter::view_ready, [&] { ++views_ready; });

    // One step of the script per tick: wheel zooms in and out at moving
    // points, scrolls, Shift-drags and mark drags, with pauses in which the
    // view's finer peaks are decoded.
    const int h = slider->channel_height();
    auto wheel = [&](int x, QPoint delta, Qt::KeyboardModifiers mods) {
        QWheelEvent e(QPointF(x, 60), slider->mapToGlobal(QPointF(x, 60)), QPoint(), delta,
                      Qt::NoButton, mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(slider, &e);
    };
    auto mouse = [&](QEvent::Type type, int x, int y, Qt::KeyboardModifiers mods) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
        QMouseEvent e(type, QPointF(x, y), slider->mapToGlobal(QPointF(x, y)), button, held, mods);
        QApplication::sendEvent(slider, &e);
    };
    int step = 0;
    constexpr int kSteps = 3000;  // 30 s at 10 ms
    QTimer script;
    script.setInterval(10);
    QObject::connect(&script, &QTimer::timeout, [&] {
        const int phase = step % 300, x = 60 + (step * 7) % 540;
        if (phase < 40) {
            wheel(x, QPoint(0, 120), Qt::NoModifier);  // zoom in to 1 ms per pixel
        } else if (phase < 80) {
            wheel(x, QPoint(0, -120), Qt::ShiftModifier);  // scroll
        } else if (phase < 120) {  // a Shift-drag, then the end mark dragged back and forth
            const int px = 100 + (phase - 80) * 10;
            mouse(phase == 80    ? QEvent::MouseButtonPress
                  : phase == 119 ? QEvent::MouseButtonRelease
                                 : QEvent::MouseMove,
                  px, 60, Qt::ShiftModifier);
        } else if (phase < 160) {
            const int px = 500 - (phase - 120) * 10;
            mouse(phase == 120   ? QEvent::MouseButtonPress
                  : phase == 159 ? QEvent::MouseButtonRelease
                                 : QEvent::MouseMove,
                  px, h - 5, Qt::NoModifier);
        } else if (phase < 170) {
            wheel(x, QPoint(0, -240), Qt::ControlModifier);  // zoom out a little
        } else if (phase < 200) {                            // a plain drag seeks
            mouse(phase == 170   ? QEvent::MouseButtonPress
                  : phase == 199 ? QEvent::MouseButtonRelease
                                 : QEvent::MouseMove,
                  50 + (phase - 170) * 15, 60, Qt::NoModifier);
        } else if (phase == 299) {
            slider->show_whole();
        }  // else: a pause of a second in which the view's peaks arrive
        if (++step >= kSteps) script.stop();
    });
    Heartbeat beat;
    beat.start();
    script.start();
    while (script.isActive()) app.processEvents(QEventLoop::WaitForMoreEvents, 50);
    std::printf(
        "zooming and dragging over a 1-hour MP3 for %d s (10 ms per input event):\n"
        "  longest event-loop gap (5 ms heartbeat): %lld ms (target <= 50), of which window-thread "
        "CPU %.1f ms;\n  %d views got their own peaks\n",
        kSteps / 100, static_cast<long long>(beat.worst_ms()), beat.worst_cpu_ms(), views_ready);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--memory") return memory_mode(argv[2]);
    if (argc >= 2 && std::string(argv[1]) == "--zoom") {
        const fs::path dir =
            argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "tonvale-bench";
        fs::create_directories(dir);
        return zoom_mode(dir, argc, argv);
    }
    const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "tonvale-bench";
    fs::create_directories(dir);
    std::printf("Preparing inputs in %s ...\n", dir.c_str());
    const std::string hour = make_input(dir, 60);
    const std::string ten = make_input(dir, 10);
    if (!fs::exists(hour) || !fs::exists(ten)) {
        std::printf("could not make the inputs with ffmpeg\n");
        return 1;
    }

    // 1. Whole build against the command line, alternating, best of 3 each.
    // Wall time suffers from whatever else runs on the machine; CPU time is
    // the steadier comparison, and both are printed.
    Timing ff, wf;
    for (int i = 0; i < 3; ++i) {
        const Timing a = time_ffmpeg_decode(hour), b = time_build(hour);
        ff = {std::min(ff.wall_s, a.wall_s), std::min(ff.cpu_s, a.cpu_s)};
        wf = {std::min(wf.wall_s, b.wall_s), std::min(wf.cpu_s, b.cpu_s)};
    }
    std::printf(
        "whole build, 1-hour MP3, best of 3 (target ratio <= 1.20):\n"
        "  wall: waveform %.2f s, ffmpeg -f null %.2f s, ratio %.2f\n"
        "  cpu:  waveform %.2f s, ffmpeg -f null %.2f s, ratio %.2f\n",
        wf.wall_s, ff.wall_s, wf.wall_s / ff.wall_s, wf.cpu_s, ff.cpu_s, wf.cpu_s / ff.cpu_s);

    // 2. In the window's event loop: first picture, stalls, cancel latency.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const WaveformGeometry g = WaveformGeometry::for_slider(660, 236, 0, 2, 3);
    QElapsedTimer since_load;
    qint64 first_picture_ms = -1;
    int pictures = 0;
    // A shown slider set up as the window's, so handing over and painting
    // the pictures count in the event loop's time.
    QWidget window;
    window.resize(700, 300);
    auto* slider = new BitmapSlider(&window);
    slider->load_channel_bitmaps(platform::Artwork::SliderChannel,
                                 platform::Artwork::SliderChannelSelected, false, QColor(), 0, 0);
    slider->load_thumb_bitmaps(platform::Artwork::SliderThumb, platform::Artwork::SliderThumb, true,
                               QColor(), 0, 0);
    slider->set_margins(0, -1, 2, 0);
    slider->set_limits(0, 1000, false);
    window.show();
    WaveformPresenter presenter(g, {[&](const QImage& channel, const QImage& active) {
                                        if (first_picture_ms < 0)
                                            first_picture_ms = since_load.elapsed();
                                        ++pictures;
                                        slider->set_channel_images(channel, active);
                                    },
                                    [] {},
                                    {},
                                    {},
                                    {},
                                    {}});
    bool finished = false;
    QObject::connect(&presenter, &WaveformPresenter::build_finished,
                     [&](bool) { finished = true; });

    // A 5 ms heartbeat: the longest gap between its beats is the longest
    // stall. The window thread's own CPU time within that gap tells work done
    // on it from time the machine gave to other processes.
    QElapsedTimer beat_clock;
    qint64 last_beat = 0, worst_gap = 0;
    double last_cpu = 0, worst_gap_cpu_ms = 0, worst_cpu_ms = 0;
    auto thread_cpu_s = [] {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return ts.tv_sec + ts.tv_nsec / 1e9;
    };
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(5);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const qint64 now = beat_clock.elapsed();
        const double cpu = thread_cpu_s();
        const double cpu_ms = (cpu - last_cpu) * 1000;
        if (now - last_beat > worst_gap) {
            worst_gap = now - last_beat;
            worst_gap_cpu_ms = cpu_ms;
        }
        worst_cpu_ms = std::max(worst_cpu_ms, cpu_ms);
        last_beat = now;
        last_cpu = cpu;
    });

    // The window has drawn text before any file is loaded; do the same so
    // the font set-up is not counted as a stall of the build.
    render_waveform_background(3'600'000'000LL, g);

    beat_clock.start();
    last_cpu = thread_cpu_s();
    heartbeat.start();
    since_load.start();
    presenter.load(QString::fromStdString(hour));
    while (!finished) app.processEvents(QEventLoop::WaitForMoreEvents, 50);
    heartbeat.stop();
    std::printf(
        "first partial picture after load: %lld ms (target <= 300); %d pictures in %.2f s\n",
        static_cast<long long>(first_picture_ms), pictures, since_load.elapsed() / 1000.0);
    std::printf(
        "longest event-loop gap during the build (5 ms heartbeat): %lld ms (target <= 50),\n"
        "  of which window-thread CPU %.1f ms; most window-thread CPU between two beats %.1f ms\n",
        static_cast<long long>(worst_gap), worst_gap_cpu_ms, worst_cpu_ms);

    // Cancel latency: a second load while the first build runs. Fresh paths
    // (a hard link per round) so the cache does not answer.
    qint64 worst_cancel_us = 0;
    for (int round = 0; round < 5; ++round) {
        const fs::path alias = dir / ("wf_bench_alias_" + std::to_string(round) + ".mp3");
        fs::remove(alias);
        fs::create_hard_link(hour, alias);
        // Hard links share the modification time; a new time keeps the key unique.
        fs::last_write_time(alias,
                            fs::file_time_type::clock::now() + std::chrono::seconds(round + 1));
        presenter.load(QString::fromStdString(alias.string()));
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < 300 + 100 * round) app.processEvents(QEventLoop::AllEvents, 10);
        const auto first = presenter.current();
        QElapsedTimer t;
        t.start();
        presenter.cancel();
        const qint64 us = t.nsecsElapsed() / 1000;
        if (first->status() != WaveformStatus::Cancelled)
            std::printf("  round %d: not cancelled?\n", round);
        worst_cancel_us = std::max(worst_cancel_us, us);
        fs::remove(alias);
    }
    std::printf("cancel of a running build (5 rounds, worst): %.1f ms (target <= 100)\n",
                worst_cancel_us / 1000.0);

    // Rendering cost per picture (both looks).
    {
        std::vector<PeakColumn> cols(655, PeakColumn{-0.8f, 0.9f, 0.4f});
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < 50; ++i) render_waveform(cols, 655, 3'600'000'000LL, g);
        std::printf("render of both looks: %.2f ms each\n", t.nsecsElapsed() / 1e6 / 50);
    }

    // 3. Memory: one build per fresh process, 10 and 60 minutes.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    for (const std::string& f : {ten, hour}) {
        long before = 0, peak = 0;
        double s = 0;
        std::sscanf(bench::run_capture({self, "--memory", f}).c_str(), "%ld %ld %lf", &before,
                    &peak, &s);
        std::printf(
            "memory, %s (%.0f MB file): rss before %ld KB, peak %ld KB, growth %ld KB, build %.2f "
            "s\n",
            fs::path(f).filename().c_str(), fs::file_size(f) / 1e6, before, peak, peak - before, s);
    }
    return 0;
}

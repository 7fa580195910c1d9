/*
 * Connects the main window, the waveform presenter, the position slider and the clip editor; once
 * both functions have run, everything happens through signals. Loading a file starts a waveform,
 * and a conversion or closing cancels it. In the other direction, drags, their cancellation and
 * zoomed seeks go from the slider to the clip and the playhead. The two drag handlers share one
 * saved clip through a shared pointer.
 */
#include "app/waveform_attach.h"

#include <memory>
#include <optional>
#include <utility>

#include "app/clip_editor.h"
#include "app/main_window.h"
#include "app/waveform_presenter.h"
#include "controls/bitmap_slider.h"

namespace tonvale {

WaveformPresenter* attach_waveform(MainWindow& window) {
    auto* presenter = WaveformPresenter::for_slider(window.position_slider());
    QObject::connect(&window, &MainWindow::current_file_loaded, presenter,
                     &WaveformPresenter::load);
    QObject::connect(&window, &MainWindow::conversion_starting, presenter,
                     &WaveformPresenter::cancel);
    QObject::connect(&window, &MainWindow::closing, presenter, &WaveformPresenter::cancel);
    return presenter;
}

void attach_waveform_editing(MainWindow& window) {
    BitmapSlider* slider = window.position_slider();
    MainWindow* w = &window;
    QObject::connect(&window, &MainWindow::current_file_loaded, slider,
                     [w, slider] { slider->set_duration_ms(w->clip().file_duration_us() / 1000); });
    // The clip before a selection drag, which Escape puts back.
    auto before_drag = std::make_shared<std::optional<std::pair<int, int>>>();
    QObject::connect(
        slider, &BitmapSlider::selection_edited, &window,
        [w, slider, before_drag](qint64 start_ms, qint64 end_ms, bool final) {
            ClipEditor& clip = w->clip();
            // The first event of a drag saves the clip and later ones leave it alone: from
            // 1000–5000 ms, moving the start to 1200 and then 1500 still keeps 1000–5000.
            if (!*before_drag) *before_drag = std::pair{clip.start_ms(), clip.end_ms()};
            if (final) before_drag->reset();
            // The point that moved takes the thumb and the playhead.
            const auto moved =
                start_ms != clip.start_ms() ? ClipEditor::Point::Start : ClipEditor::Point::End;
            // If both ends changed, the start counts as the moved point. The comparison has to
            // come before this call, which changes the clip it compares with.
            clip.set_clip_ms(static_cast<int>(start_ms), static_cast<int>(end_ms), moved);
            // The marks keep the exact times (positions are coarser).
            slider->set_selection_ms(clip.start_ms(), clip.end_ms());
        });
    QObject::connect(slider, &BitmapSlider::selection_drag_cancelled, &window,
                     [w, slider, before_drag] {
                         if (!*before_drag) return;
                         // The pair is copied out here, so the reset on the next line cannot
                         // invalidate it.
                         const auto [start_ms, end_ms] = **before_drag;
                         before_drag->reset();
                         w->clip().set_clip_ms(start_ms, end_ms);
                         slider->set_selection_ms(start_ms, end_ms);
                     });
    QObject::connect(slider, &BitmapSlider::seek_requested, &window, [w, slider](qint64 ms, bool) {
        // Unzoomed, the position notifications seek as before.
        if (slider->zoomed()) w->seek_to_ms(static_cast<double>(ms));
    });
}

}  // namespace tonvale

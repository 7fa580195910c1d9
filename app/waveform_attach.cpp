#include "app/waveform_attach.h"

#include "app/main_window.h"
#include "app/waveform_presenter.h"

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

}  // namespace tonvale

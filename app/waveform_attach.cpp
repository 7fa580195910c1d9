#include "app/waveform_attach.h"

#include "app/brellix_dlg.h"
#include "app/waveform_presenter.h"

namespace tonvale {

WaveformPresenter* attach_waveform(CBrellixDlg& window) {
    auto* presenter = WaveformPresenter::for_slider(window.position_slider());
    QObject::connect(&window, &CBrellixDlg::current_file_loaded, presenter, &WaveformPresenter::load);
    QObject::connect(&window, &CBrellixDlg::conversion_starting, presenter, &WaveformPresenter::cancel);
    QObject::connect(&window, &CBrellixDlg::closing, presenter, &WaveformPresenter::cancel);
    return presenter;
}

}  // namespace tonvale

#pragma once
// Gives the main window's position slider the waveform of the cut mode's
// file. Called once from the window's set-up, after the slider is skinned.

namespace tonvale {

class MainWindow;
class WaveformPresenter;

// The presenter is owned by the slider. A file loaded in the cut mode starts
// its waveform; a conversion starting or the window closing stops the build.
WaveformPresenter* attach_waveform(MainWindow& window);

}  // namespace tonvale

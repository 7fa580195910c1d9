#pragma once
// Gives the main window's position slider the waveform of the cut mode's
// file. Called once from the window's set-up, after the slider is skinned.
// Threads: user-interface thread (the peaks are built in the background by
// the engine's waveform builder; see waveform_presenter.h).

namespace tonvale {

class MainWindow;
class WaveformPresenter;

// The presenter is owned by the slider. A file loaded in the cut mode starts
// its waveform; a conversion starting or the window closing stops the build.
WaveformPresenter* attach_waveform(MainWindow& window);

// Selecting on the waveform (called once the clip editor exists): a selection
// made or a mark moved with the mouse goes through the clip editor as a typed
// time does (boxes, texts, length, marks in step); a loaded file gives the
// slider its length in ms; while zoomed, a click or drag seeks to the exact
// time under the pointer.
void attach_waveform_editing(MainWindow& window);

}  // namespace tonvale

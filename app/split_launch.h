#pragma once
// The window's side of a split: the Split button's command and a cue sheet
// picked or dropped in the cut mode.
//
// Split stops the player, asks the split dialog for the parts of the loaded
// file, marks the part boundaries on the waveform (until another file is
// loaded), checks the output folder as a cut does (set, a writable folder,
// room for the file) and runs the split through the progress window. A cue
// sheet given where an audio file is asked for loads the audio file it names
// beside it, then opens the dialog with the sheet's tracks; a sheet whose
// audio file cannot be found is refused by name with the cause.
// UI thread only.

#include <memory>

#include <QObject>
#include <QString>

namespace tonvale {

class ControlButton;
class MainWindow;
struct CueAudio;

class SplitLaunch : public QObject {
  public:
    SplitLaunch(MainWindow& window, ControlButton* button);
    ~SplitLaunch() override;

    // The Split button's command.
    void run();

    // For each path Add or a drop gives in the cut mode: a cue sheet is
    // replaced by its audio file (and remembered for open_pending_cue, until
    // the next path); a sheet that cannot be used gives an empty path and
    // `refusal` says why. Any other path is returned as it is.
    QString resolve_cue(const QString& path, QString& refusal);
    // Once the files are loaded: when `loaded_file` is the audio of the last
    // resolved sheet, opens the split dialog with its tracks and returns true.
    bool open_pending_cue(const QString& loaded_file);

    // The button is enabled while a file is loaded and no job runs.
    void update_enabled();

  private:
    void run_with(const CueAudio* cue);
    bool output_folder_ok(const QString& folder, const QString& file);

    MainWindow& window_;
    ControlButton* button_;
    std::unique_ptr<CueAudio> pending_cue_;
    QString pending_cue_path_;
    QString marked_file_;  // the file whose part boundaries the waveform shows
    bool running_ = false;
};

}  // namespace tonvale

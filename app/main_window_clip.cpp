// The clip's commands (forwarded to the clip editor) and the mode switch.

#include <QLabel>

#include "app/clip_editor.h"
#include "app/conversion_launcher.h"
#include "app/main_window.h"
#include "app/playback_controller.h"
#include "controls/mode_tab_bar.h"

namespace tonvale {

int MainWindow::clip_start_ms() const { return clip_->start_ms(); }

int MainWindow::clip_end_ms() const { return clip_->end_ms(); }

// The mode is read from the tab bar itself, with no flag kept beside it. Index 0 is the cut mode
// and any other index counts as the merge mode.
bool MainWindow::cut_mode() const { return mode_tab_->currentIndex() == 0; }

// The start point is wherever playback stands at the moment of the call. With no file loaded,
// cut_file_or_tell() shows a message and nothing changes.
void MainWindow::set_start_point() {
    if (!cut_file_or_tell()) return;
    playback_->set_selection_playing(false);
    clip_->set_start_at(playback_->position_ms());
}

void MainWindow::set_end_point() {
    if (!cut_file_or_tell()) return;
    playback_->set_selection_playing(false);
    clip_->set_end_at(playback_->position_ms());
}

void MainWindow::cut_out_selection() {
    if (!cut_file_or_tell()) return;
    launcher_->launch_cut_out();
}

void MainWindow::take_typed_time(ClipEditor::Point point) { clip_->take_typed_point(point); }

// Tab 0 is the cut mode and tab 1 the merge mode; any other index leaves the window as it is. The
// three lists share no control, so showing some and hiding others cannot undo each other.
void MainWindow::switch_mode(int tab) {
    const QList<Control> cut_controls = {
        kConvert,     kSlider,      kStartPoint,  kEndPoint,      kStartLabel, kEndLabel,
        kLengthLabel, kClipLength,  kFileEnd,     kPosition,      kGroup,      kStartTime,
        kEndTime,     kPlay,        kStop,        kPlaySelection, kHint,       kAbout,
        kCutOut,      kToMergeList, kStretchCount};
    const QList<Control> merge_controls = {kFileList, kMerge, kSetting, kRemoveAll, kUp, kDown};
    const QList<Control> both = {kAdd, kRemove, kOutputLabel, kOutputBox, kBrowse, kFindTarget};
    if (tab == 0) {
        for (Control id : cut_controls + both) control(id)->show();
        // The cut mode shows the file it acts on (a drop in the merge mode
        // may have made another file the current one).
        set_text_if_changed(kFileText, current_file_);
        control(kFileText)->show();
        for (Control id : merge_controls) control(id)->hide();
    } else if (tab == 1) {
        // The play and stop buttons are hidden below, so playback must end before the user loses
        // them.
        stop();
        for (Control id : merge_controls + both) control(id)->show();
        for (Control id : cut_controls) control(id)->hide();
        // The file label is in none of the lists: it stays visible here but empty. current_file_
        // is kept, so going back to tab 0 writes the path again.
        if (auto* text = qobject_cast<QLabel*>(control(kFileText))) text->clear();
    }
}

}  // namespace tonvale

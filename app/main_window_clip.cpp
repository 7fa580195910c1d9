// Clip points, the length text and the mode switch.

#include <cmath>

#include <QLabel>
#include <QLineEdit>

#include "app/main_window.h"
#include "app/playback_controller.h"
#include "controls/bitmap_slider.h"
#include "controls/check_list.h"
#include "controls/control_button.h"
#include "controls/mode_tab_bar.h"
#include "controls/time_edit.h"
#include "engine/time_code.h"

namespace tonvale {

namespace {

QString time_code(int ms) { return QString::fromStdString(format_time_code(ms)); }

int parse(const QString& text) { return parse_time_code(text.toStdString()); }

}  // namespace

int MainWindow::time_control_value_ms(const TimeEdit* control) const {
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", control->GetFieldValue(0),
                  control->GetFieldValue(1), control->GetFieldValue(2), control->GetFieldValue(3));
    return parse_time_code(std::string_view(text));
}

void MainWindow::set_time_control_ms(TimeEdit* control, int ms) {
    ms = std::max(ms, 0);
    control->SetFieldValue(0, ms / 3600000);
    control->SetFieldValue(1, ms / 60000 % 60);
    control->SetFieldValue(2, ms / 1000 % 60);
    control->SetFieldValue(3, ms % 1000);
    control->update();
}

int MainWindow::clip_start_ms() const { return time_control_value_ms(start_time_control_); }

int MainWindow::clip_end_ms() const { return time_control_value_ms(end_time_control_); }

bool MainWindow::cut_mode() const { return mode_tab_->currentIndex() == 0; }

void MainWindow::set_start_point() {
    if (current_file_.isEmpty()) return;
    playback_->set_selection_playing(false);
    const int p = position_slider_->GetPosition();
    position_slider_->SetSelectionStart(p);
    position_slider_->SetSelectionMode(1);
    const int d = static_cast<int>(current_duration_us_ / 1000);
    const int t = static_cast<int>(playback_->position_ms());
    clip_start_text_->setText(time_code(t));
    clip_end_text_->setText(time_code(d));
    set_text_if_changed(kClipLength, time_code(d - t));
    set_time_control_ms(start_time_control_, t);
    set_time_control_ms(end_time_control_, d);
}

void MainWindow::set_end_point() {
    if (current_file_.isEmpty()) return;
    playback_->set_selection_playing(false);
    const int p = position_slider_->GetPosition();
    position_slider_->SetSelectionEnd(p);
    position_slider_->SetSelectionMode(2);
    const int s = clip_start_ms();
    const double position = playback_->position_ms();
    const int t = static_cast<int>(position);
    if (s < position) {
        clip_end_text_->setText(time_code(t));
        set_text_if_changed(kClipLength, time_code(t - s));
        set_time_control_ms(end_time_control_, t);
    } else {
        // The position lies at or before the start: the points swap roles.
        clip_start_text_->setText(time_code(t));
        clip_end_text_->setText(time_code(s));
        set_text_if_changed(kClipLength, time_code(s - t));
        set_time_control_ms(start_time_control_, t);
        set_time_control_ms(end_time_control_, s);
    }
}

void MainWindow::clip_time_changed(int control_id) {
    const int s = clip_start_ms();
    const int e = clip_end_ms();
    set_text_if_changed(kClipLength, s < e ? time_code(e - s) : time_code(0));
    int v;
    if (control_id == kStartTime)
        v = s;
    else if (control_id == kEndTime)
        v = e;
    else
        return;
    playback_->set_position_ms(v);
    position_slider_->setEnabled(true);
    if (current_duration_us_ > 0) {
        const float f = static_cast<float>((v / 1000.0) / (current_duration_us_ / 1000000.0));
        position_slider_->SetPosition(static_cast<int>(f * 1000.0));
    }
    const int p = position_slider_->GetPosition();
    if (control_id == kStartTime) {
        position_slider_->SetSelectionStart(p);
        position_slider_->SetSelectionMode(1);
    } else {
        position_slider_->SetSelectionEnd(p);
        position_slider_->SetSelectionMode(2);
    }
}

void MainWindow::clip_texts_changed() {
    const int s = parse(clip_start_text_->text());
    const int e = parse(clip_end_text_->text());
    set_text_if_changed(kClipLength, s < e ? time_code(e - s) : time_code(0));
}

void MainWindow::switch_mode(int tab) {
    const QList<int> cut_controls = {
        kConvert,     kSlider,     kStartPoint, kEndPoint,      kStartLabel, kEndLabel,
        kLengthLabel, kClipLength, kFileEnd,    kPosition,      kGroup,      kStartTime,
        kEndTime,     kPlay,       kStop,       kPlaySelection, kHint,       kAbout};
    const QList<int> merge_controls = {kFileList, kMerge, kSetting, kRemoveAll, kUp, kDown};
    const QList<int> both = {kAdd, kRemove, kOutputLabel, kOutputBox, kBrowse, kFindTarget};
    if (tab == 0) {
        for (int id : cut_controls + both) control(id)->show();
        control(kFileText)->show();
        for (int id : merge_controls) control(id)->hide();
    } else if (tab == 1) {
        Stop();
        for (int id : merge_controls + both) control(id)->show();
        for (int id : cut_controls) control(id)->hide();
        if (auto* text = qobject_cast<QLabel*>(control(kFileText))) text->clear();
    }
}

}  // namespace tonvale

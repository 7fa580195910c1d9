/*
 * Keeps a clip's start and end in step across the time boxes, clip texts, length text and slider
 * marks. The time boxes are the store: start_ms() and end_ms() read the points back from them.
 * set_file_span() has to come first, since the box limits and the slider scale derive from the
 * file's duration. Changing a clip text recomputes the length at once through texts_changed(), so
 * methods that write both texts set the length afterwards. Methods that move a point finish by
 * emitting points_changed().
 */
#include "app/clip_editor.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include <QLabel>
#include <QLineEdit>

#include "controls/bitmap_slider.h"
#include "controls/time_edit.h"
#include "engine/time/time_code.h"

namespace tonvale {

namespace {

QString time_code(std::int64_t ms) {
    return QString::fromStdString(format_time_code(static_cast<int>(ms)));
}

int parse(const QString& text) { return parse_time_code(text.toStdString()); }

}  // namespace

ClipEditor::ClipEditor(const Controls& controls, QObject* parent) : QObject(parent), c_(controls) {
    // textChanged also fires for setText() from code, not only for the user's edits.
    connect(c_.start_text, &QLineEdit::textChanged, this, [this] { texts_changed(); });
    connect(c_.end_text, &QLineEdit::textChanged, this, [this] { texts_changed(); });
}

void ClipEditor::set_file_span(std::int64_t start_us, std::int64_t duration_us) {
    start_us_ = start_us;
    duration_us_ = duration_us;
}

int ClipEditor::box_ms(const TimeEdit* box) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", box->field_value(0),
                  box->field_value(1), box->field_value(2), box->field_value(3));
    return parse_time_code(std::string_view(text));
}

void ClipEditor::set_box_ms(TimeEdit* box, int ms) {
    // A negative time becomes zero. The fields are hours, minutes, seconds and milliseconds:
    // 3723045 splits into 1, 2, 3 and 45.
    ms = std::max(ms, 0);
    box->set_field_value(0, ms / 3600000);
    box->set_field_value(1, ms / 60000 % 60);
    box->set_field_value(2, ms / 1000 % 60);
    box->set_field_value(3, ms % 1000);
    box->update();
}

int ClipEditor::start_ms() const { return box_ms(c_.start_time); }

int ClipEditor::end_ms() const { return box_ms(c_.end_time); }

QString ClipEditor::length_text() const { return c_.length->text(); }

void ClipEditor::set_length(int ms) {
    const QString text = time_code(ms);  // a negative length reads 0
    if (c_.length->text() != text) c_.length->setText(text);
}

void ClipEditor::show_whole_file() {
    const std::int64_t start_ms = start_us_ / 1000;
    const std::int64_t end_ms = duration_us_ / 1000;
    // Without a known length there is nothing to scale by, and the division would be by zero; the
    // marks then stay as they are.
    if (end_ms > 0) {
        // The product is formed in 64 bits; an int would overflow for points beyond about 35
        // minutes. The result is rounded down: 500 ms of 200000 ms gives 2.
        c_.slider->set_selection_start(static_cast<int>(start_ms * 1000 / end_ms));
        c_.slider->set_selection_end(static_cast<int>(end_ms * 1000 / end_ms));
    }
    c_.start_text->setText(time_code(start_ms));
    c_.end_text->setText(time_code(end_ms));
    set_length(static_cast<int>(end_ms - start_ms));
    const int end = static_cast<int>(end_ms);
    for (TimeEdit* t : {c_.start_time, c_.end_time}) {
        t->setEnabled(true);
        // The limits go in before the values, because the boxes clamp to them and those of a
        // shorter earlier file would cut the new end.
        t->set_minimum(0, 0, 0, 0);
        t->set_maximum(end / 3600000, end / 60000 % 60, end / 1000 % 60, end % 1000);
    }
    set_box_ms(c_.start_time, static_cast<int>(start_ms));
    set_box_ms(c_.end_time, end);
    emit points_changed();
}

// Leaves the time boxes and slider marks alone and emits no points_changed().
void ClipEditor::clear_texts() {
    const QString zero = time_code(0);
    for (QLineEdit* text : {c_.start_text, c_.end_text})
        if (text->text() != zero) text->setText(zero);
    set_length(0);
}

void ClipEditor::set_start_at(double position_ms) {
    const int p = c_.slider->position();
    const int d = static_cast<int>(duration_us_ / 1000);
    const int t = static_cast<int>(position_ms);
    // The end the user marked stays when it lies after the new start; else
    // the clip runs to the file's end.
    const int kept_end = end_ms();
    const int e = kept_end > t ? kept_end : d;
    c_.slider->set_selection_start(p);
    if (e < d) {
        c_.slider->set_selection_end(slider_position_of(e));
        c_.slider->set_selection_mode(2);
    } else {
        c_.slider->set_selection_mode(1);
    }
    c_.start_text->setText(time_code(t));
    c_.end_text->setText(time_code(e));
    set_length(e - t);
    set_box_ms(c_.start_time, t);
    set_box_ms(c_.end_time, e);
    emit points_changed();
}

void ClipEditor::set_end_at(double position_ms) {
    const int p = c_.slider->position();
    c_.slider->set_selection_end(p);
    c_.slider->set_selection_mode(2);
    // The old start must be read before the boxes change, as the swap below makes it the end:
    // start 50000 and playhead 30000 give a clip from 30000 to 50000.
    const int s = start_ms();
    const int t = static_cast<int>(position_ms);
    // The comparison uses the playhead before its fraction is dropped, so start 1000 and playhead
    // 1000.4 take this branch with length 0.
    if (s < position_ms) {
        c_.end_text->setText(time_code(t));
        set_length(t - s);
        set_box_ms(c_.end_time, t);
    } else {
        // The position lies at or before the start: the points swap roles,
        // and so do the marks.
        c_.slider->set_selection_start(p);
        c_.slider->set_selection_end(slider_position_of(s));
        c_.start_text->setText(time_code(t));
        c_.end_text->setText(time_code(s));
        set_length(s - t);
        set_box_ms(c_.start_time, t);
        set_box_ms(c_.end_time, s);
    }
    emit points_changed();
}

int ClipEditor::slider_position_of(int ms) const {
    // With no duration to divide by, the thumb's present position is the answer.
    if (duration_us_ <= 0) return c_.slider->position();
    // Both sides are in seconds: 45000 ms of a 180 s file is 0.25, which gives 250.
    const float f = static_cast<float>((ms / 1000.0) / (duration_us_ / 1000000.0));
    return static_cast<int>(f * 1000.0);
}

void ClipEditor::take_typed_point(Point point) {
    const int s = start_ms();
    const int e = end_ms();
    set_length(s < e ? e - s : 0);
    const int v = point == Point::Start ? s : e;
    emit position_follows(v);
    c_.slider->setEnabled(true);
    if (duration_us_ > 0) c_.slider->set_position(slider_position_of(v));
    // The mark is read back from the slider, so it sits under the thumb even when an unknown
    // duration left the thumb unmoved.
    const int p = c_.slider->position();
    if (point == Point::Start) {
        c_.slider->set_selection_start(p);
        c_.slider->set_selection_mode(1);
    } else {
        c_.slider->set_selection_end(p);
        c_.slider->set_selection_mode(2);
    }
    emit points_changed();
}

void ClipEditor::set_clip_ms(int start_ms, int end_ms, Point moved) {
    // `moved` names the role after the swap: 9000 and 4000 become 4000 to 9000, and Point::End
    // then follows 9000.
    if (end_ms < start_ms) std::swap(start_ms, end_ms);
    // The boxes clamp each point to the file, as they clamp a typed one.
    set_box_ms(c_.start_time, start_ms);
    set_box_ms(c_.end_time, end_ms);
    // Reading back through the boxes gives the clamped points; this-> is needed because the
    // parameters hide the methods of the same name.
    c_.start_text->setText(time_code(this->start_ms()));
    c_.end_text->setText(time_code(this->end_ms()));
    // The other point's mark first, so the thumb ends on the moved one.
    take_typed_point(moved == Point::Start ? Point::End : Point::Start);
    take_typed_point(moved);
}

// Works from the clip texts alone and leaves the time boxes unchanged. It also runs between two
// setText() calls, when one text is still old, hence the check for an end before the start.
void ClipEditor::texts_changed() {
    const int s = parse(c_.start_text->text());
    const int e = parse(c_.end_text->text());
    set_length(s < e ? e - s : 0);
}

}  // namespace tonvale

#pragma once
// The clip of the cut mode: its start and end points in the two time boxes,
// the clip start/end texts, the length text and the selection marks of the
// position slider. Every change of a point goes through here: a typed time
// (take_typed_point), Set Start / Set End at the playhead (set_start_at,
// set_end_at), the whole file on a new playback (show_whole_file) and a
// caller setting both points at once (set_clip_ms). The length text is never
// negative. A typed point and set_clip_ms ask for the playback position to
// follow the point (position_follows); the set-at-playhead commands leave it
// where it is.
//
// The controls belong to the window (it places them); the editor only reads
// and writes them. UI thread only.

#include <cstdint>

#include <QObject>
#include <QString>

class QLabel;
class QLineEdit;

namespace tonvale {

class BitmapSlider;
class TimeEdit;

class ClipEditor : public QObject {
    Q_OBJECT
  public:
    enum class Point { Start, End };

    struct Controls {
        TimeEdit* start_time = nullptr;
        TimeEdit* end_time = nullptr;
        QLineEdit* start_text = nullptr;
        QLineEdit* end_text = nullptr;
        QLabel* length = nullptr;
        BitmapSlider* slider = nullptr;  // its range is 0..1000 of the file
    };

    ClipEditor(const Controls& controls, QObject* parent = nullptr);

    // The loaded file's span (microseconds, as the probe gives them).
    void set_file_span(std::int64_t start_us, std::int64_t duration_us);
    std::int64_t file_duration_us() const { return duration_us_; }

    // The points as the time boxes hold them, in milliseconds.
    int start_ms() const;
    int end_ms() const;

    // The whole file as the clip: texts, boxes (their limits the file's
    // length) and the slider's marks.
    void show_whole_file();
    // Zero in the clip texts and the length text.
    void clear_texts();

    // Set Start at the playhead `position_ms`: the clip runs from there to
    // its end point when that lies after it, else to the file's end; the
    // slider's start mark is its thumb.
    void set_start_at(double position_ms);
    // Set End at the playhead: a position at or before the start makes it
    // the start and the old start the end.
    void set_end_at(double position_ms);

    // The user typed `point` into its box (the box clamps it to the file):
    // the length follows (0 while the end lies before the start), the
    // slider's thumb and mark go to the point, the playback position follows.
    void take_typed_point(Point point);
    // Both points at once (a drag, a caller): each clamped to the file (the
    // boxes' limits) and swapped when the end lies before the start; the
    // clip texts show them, then both are taken as typed points, `moved`
    // last, so the thumb, the mark mode and the playback position follow it.
    void set_clip_ms(int start_ms, int end_ms, Point moved = Point::End);

    // The clip texts were edited: the length text follows them.
    void texts_changed();

    QString length_text() const;

  signals:
    // The playback position should go to `ms` (a typed point).
    void position_follows(int ms);
    // A point may have changed (any of the changes above), for the edit
    // history.
    void points_changed();

  private:
    static int box_ms(const TimeEdit* box);
    static void set_box_ms(TimeEdit* box, int ms);
    // The slider position (0..1000 of the file) of `ms`.
    int slider_position_of(int ms) const;
    void set_length(int ms);

    Controls c_;
    std::int64_t start_us_ = 0;
    std::int64_t duration_us_ = 0;
};

}  // namespace tonvale

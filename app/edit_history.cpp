#include "app/edit_history.h"

#include <QApplication>
#include <QUndoCommand>

#include "app/clip_editor.h"
#include "app/conversion_launcher.h"
#include "app/main_window.h"
#include "controls/bitmap_slider.h"
#include "controls/time_edit.h"

namespace tonvale {

namespace {

constexpr int kAddingRetryMs = 10;

// The columns a step is about: not the status or the format, which jobs and
// language switches rewrite.
bool same_rows(const std::vector<MergeList::Row>& a, const std::vector<MergeList::Row>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].checked != b[i].checked || a[i].stretch != b[i].stretch) return false;
        for (int c : {MergeList::kPath, MergeList::kStart, MergeList::kEnd, MergeList::kDurationMs})
            if (a[i].texts.value(c) != b[i].texts.value(c)) return false;
    }
    return true;
}

bool same_points(const EditHistory::State& a, const EditHistory::State& b) {
    return a.start_ms == b.start_ms && a.end_ms == b.end_ms;
}

// One step: the state before and after it.
class Step : public QUndoCommand {
  public:
    Step(EditHistory& history, EditHistory::State before, EditHistory::State after)
        : history_(history), before_(std::move(before)), after_(std::move(after)) {}
    void undo() override { history_.restore(before_); }
    void redo() override {
        // push() calls this at once: the change is already there.
        if (pushed_) history_.restore(after_);
        pushed_ = true;
    }

  private:
    EditHistory& history_;
    EditHistory::State before_, after_;
    bool pushed_ = false;
};

}  // namespace

EditHistory::EditHistory(MainWindow& window) : QObject(&window), window_(window) {
    stack_.setUndoLimit(200);
    record_timer_.setSingleShot(true);
    connect(&record_timer_, &QTimer::timeout, this, [this] { record(false); });
    connect(&window.clip(), &ClipEditor::points_changed, this, [this] { schedule(); });
    connect(&window.merge_list(), &MergeList::rows_changed, this, [this] { schedule(); });
    // Typing in a time box becomes a step when the focus leaves it.
    connect(qApp, &QApplication::focusChanged, this, [this] { schedule(); });
    // What the user did before a job is a step of its own; what the job
    // does to the list is none.
    connect(&window, &MainWindow::conversion_starting, this, [this] {
        record(true);
        job_seen_ = true;
    });
    last_ = capture();
}

EditHistory::State EditHistory::capture() const {
    State s;
    s.file = window_.current_file();
    s.start_ms = window_.clip().start_ms();
    s.end_ms = window_.clip().end_ms();
    s.rows = window_.merge_list().rows();
    s.selected_row = window_.merge_list().first_selected_row();
    return s;
}

void EditHistory::restore(const State& state) {
    restoring_ = true;
    const State now = capture();
    if (!state.file.isEmpty() && state.file == now.file && !same_points(state, now)) {
        window_.clip().set_clip_ms(state.start_ms, state.end_ms);
        // The marks keep the exact times, as after a drag.
        window_.position_slider()->set_selection_ms(state.start_ms, state.end_ms);
    }
    if (state.rows != now.rows) window_.merge_list().set_rows(state.rows, state.selected_row);
    last_ = capture();
    record_timer_.stop();
    restoring_ = false;
}

void EditHistory::schedule() {
    if (!restoring_) record_timer_.start(0);
}

bool EditHistory::user_busy() const {
    if (window_.position_slider()->pointer_busy()) return true;
    for (const QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (w == window_.start_time_control() || w == window_.end_time_control()) return true;
    return false;
}

void EditHistory::record(bool now) {
    record_timer_.stop();
    if (!now && window_.adding()) {
        // An Add lets events through between its files: it is one step.
        record_timer_.start(kAddingRetryMs);
        return;
    }
    if (!now && user_busy()) return;
    State current = capture();
    if (window_.launcher().running() || job_seen_) {
        // A job's changes are no step.
        job_seen_ = window_.launcher().running();
        last_ = std::move(current);
        return;
    }
    if (current.file != last_.file) {
        // Another file: its selection starts afresh.
        last_.file = current.file;
        last_.start_ms = current.start_ms;
        last_.end_ms = current.end_ms;
    }
    const bool points = !current.file.isEmpty() && !same_points(current, last_);
    if (!points && same_rows(current.rows, last_.rows)) {
        last_ = std::move(current);  // statuses and formats follow silently
        return;
    }
    State before = std::move(last_);
    last_ = current;
    stack_.push(new Step(*this, std::move(before), std::move(current)));
}

void EditHistory::undo() {
    // While a job runs, the list it reads stays as it is.
    if (window_.launcher().running()) return;
    record(true);
    stack_.undo();
}

void EditHistory::redo() {
    if (window_.launcher().running()) return;
    record(true);
    stack_.redo();
}

bool EditHistory::can_undo() {
    record(true);
    return stack_.canUndo();
}

bool EditHistory::can_redo() {
    record(true);
    return stack_.canRedo();
}

void attach_edit_history(MainWindow& window) { new EditHistory(window); }

EditHistory& edit_history(MainWindow& window) {
    auto* history = window.findChild<EditHistory*>(QString(), Qt::FindDirectChildrenOnly);
    Q_ASSERT(history);
    return *history;
}

}  // namespace tonvale

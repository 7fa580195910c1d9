#pragma once
// The window's keyboard: one table of keys and what each does, per mode.
//   cut mode:   Space play/pause, Home/End the playhead to the clip's start/
//               end, I or [ set the start and O or ] the end at the playhead,
//               Left/Right move the playhead 1 s (Shift 0.1 s, Ctrl 10 ms),
//               P plays the selection, Ctrl+Delete cuts the selection out of
//               the file, M adds it to the merge list;
//   merge mode: Ctrl+Up/Down move the selected row, Space ticks it;
//   both:       Delete (or Shift+Delete) removes the selected merge row,
//               Ctrl+Z undoes the last edit of the selection or the merge
//               list, Ctrl+Shift+Z or Ctrl+Y does it again (edit_history.h),
//               Enter in a time box or the output folder box takes what was
//               typed there.
// The table wins over the focused control: Space never presses a button (Enter
// does), so Space at start plays instead of opening the Add dialog. No key of
// the table but Enter acts while a text box or a time box has the focus:
// there the keys edit the text, and Enter acts only there.
// UI thread only.

#include <vector>

#include <QObject>
#include <QString>

#include "app/main_window.h"

class QWidget;

namespace tonvale {

enum class KeyAction {
    PlayPause,
    GoToStart,
    GoToEnd,
    SetStart,
    SetEnd,
    MovePlayhead,  // by the binding's step_ms
    PlaySelection,
    CutOutSelection,
    SelectionToMergeList,
    MoveRowUp,
    MoveRowDown,
    TickRow,
    RemoveRow,
    Undo,
    Redo,
    // Takes the time or folder typed into the focused box (only while typing).
    ConfirmTyped,
};

enum class KeyMode { Cut, Merge, Both };

struct KeyBinding {
    int key;  // Qt::Key
    Qt::KeyboardModifiers modifiers;
    KeyMode mode;
    KeyAction action;
    int step_ms = 0;  // MovePlayhead only
};

// The whole table.
const std::vector<KeyBinding>& key_bindings();
// The binding of `key` with exactly `modifiers` (keypad ignored) in the cut
// mode (`cut_mode`) or the merge mode, or null.
const KeyBinding* find_key_binding(int key, Qt::KeyboardModifiers modifiers, bool cut_mode);
// The keys of the control's command, as shown in its tooltip ("Space",
// "I, ["), empty when it has none.
QString shortcut_keys_of_control(MainWindow::Control control);
// `tooltip` with the control's keys after it in brackets.
QString tooltip_with_keys(MainWindow::Control control, const QString& tooltip);

// Whether the user is typing into `focus`: a time box of the window (or a
// part of one), a line edit that is not read-only, or an editable combo
// box. There keys edit the text: no key of the table acts, and Delete does
// not remove a merge row. The one such check of the window.
bool user_is_typing(const MainWindow& window, const QWidget* focus);

// Runs the table for the window: a key pressed while a control of the window
// has the focus (or the window itself) does what the table says.
class KeyboardShortcuts : public QObject {
  public:
    explicit KeyboardShortcuts(MainWindow& window);
    ~KeyboardShortcuts() override;
    // Does `binding` on the window (public for tests); false when it found
    // nothing to act on (ConfirmTyped outside a box that takes typing).
    bool run(const KeyBinding& binding);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    MainWindow& window_;
};

// Installs the window's keyboard table (owned by the window).
void attach_keyboard_shortcuts(MainWindow& window);

}  // namespace tonvale

/*
 * Turns key presses into window commands through one table, which the tooltip texts read as well,
 * so a key changed there changes in both places. An application-wide event filter sees each key
 * press first, keeps those meant for the window's focused control, looks up the binding for the
 * current mode and runs it unless typing claims the key. A true result ends the event there, while
 * false lets the control handle it as usual. Undo and redo look up the window's edit history, so
 * that must be attached before their keys are used.
 */
#include "app/keyboard_shortcuts.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>

#include "app/clip_editor.h"
#include "app/edit_history.h"
#include "app/main_window.h"
#include "app/merge_list.h"
#include "controls/time_edit.h"

namespace tonvale {

const std::vector<KeyBinding>& key_bindings() {
    // Row order matters: the lookup takes the first match, and tooltips list keys in this order. A
    // key may appear twice with the same modifiers if the modes differ, as Space does. The table
    // is built on the first call and never changes, so pointers to its rows can be handed out.
    static const std::vector<KeyBinding> table = {
        {Qt::Key_Space, Qt::NoModifier, KeyMode::Cut, KeyAction::PlayPause},
        {Qt::Key_Home, Qt::NoModifier, KeyMode::Cut, KeyAction::GoToStart},
        {Qt::Key_End, Qt::NoModifier, KeyMode::Cut, KeyAction::GoToEnd},
        {Qt::Key_I, Qt::NoModifier, KeyMode::Cut, KeyAction::SetStart},
        {Qt::Key_BracketLeft, Qt::NoModifier, KeyMode::Cut, KeyAction::SetStart},
        {Qt::Key_O, Qt::NoModifier, KeyMode::Cut, KeyAction::SetEnd},
        {Qt::Key_BracketRight, Qt::NoModifier, KeyMode::Cut, KeyAction::SetEnd},
        {Qt::Key_Left, Qt::NoModifier, KeyMode::Cut, KeyAction::MovePlayhead, -1000},
        {Qt::Key_Right, Qt::NoModifier, KeyMode::Cut, KeyAction::MovePlayhead, 1000},
        {Qt::Key_Left, Qt::ShiftModifier, KeyMode::Cut, KeyAction::MovePlayhead, -100},
        {Qt::Key_Right, Qt::ShiftModifier, KeyMode::Cut, KeyAction::MovePlayhead, 100},
        {Qt::Key_Left, Qt::ControlModifier, KeyMode::Cut, KeyAction::MovePlayhead, -10},
        {Qt::Key_Right, Qt::ControlModifier, KeyMode::Cut, KeyAction::MovePlayhead, 10},
        {Qt::Key_P, Qt::NoModifier, KeyMode::Cut, KeyAction::PlaySelection},
        {Qt::Key_Delete, Qt::ControlModifier, KeyMode::Cut, KeyAction::CutOutSelection},
        {Qt::Key_M, Qt::NoModifier, KeyMode::Cut, KeyAction::SelectionToMergeList},
        {Qt::Key_Up, Qt::ControlModifier, KeyMode::Merge, KeyAction::MoveRowUp},
        {Qt::Key_Down, Qt::ControlModifier, KeyMode::Merge, KeyAction::MoveRowDown},
        {Qt::Key_Space, Qt::NoModifier, KeyMode::Merge, KeyAction::TickRow},
        {Qt::Key_Delete, Qt::NoModifier, KeyMode::Both, KeyAction::RemoveRow},
        {Qt::Key_Delete, Qt::ShiftModifier, KeyMode::Both, KeyAction::RemoveRow},
        {Qt::Key_Z, Qt::ControlModifier, KeyMode::Both, KeyAction::Undo},
        {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, KeyMode::Both, KeyAction::Redo},
        {Qt::Key_Y, Qt::ControlModifier, KeyMode::Both, KeyAction::Redo},
        {Qt::Key_Return, Qt::NoModifier, KeyMode::Both, KeyAction::ConfirmTyped},
        {Qt::Key_Enter, Qt::NoModifier, KeyMode::Both, KeyAction::ConfirmTyped},
    };
    return table;
}

const KeyBinding* find_key_binding(int key, Qt::KeyboardModifiers modifiers, bool cut_mode) {
    // Keys from the numeric pad carry this extra flag. Left in, it would make the exact comparison
    // below fail, and the pad's Enter would not match its NoModifier row.
    modifiers &= ~Qt::KeyboardModifiers(Qt::KeypadModifier);
    // Modifiers must be equal, not merely included: Ctrl+Shift+Left finds nothing rather than
    // falling back to Ctrl+Left. For Space in merge mode, the PlayPause row gives true == false
    // and is passed over, then the TickRow row gives false == false and is returned.
    for (const KeyBinding& b : key_bindings())
        if (b.key == key && b.modifiers == modifiers &&
            (b.mode == KeyMode::Both || (b.mode == KeyMode::Cut) == cut_mode))
            return &b;
    return nullptr;
}

namespace {

// The command of a control and the table's action it shares.
struct ControlKeys {
    MainWindow::Control control;
    KeyAction action;
};
// An action without a row here, such as GoToStart or Undo, shows its keys in no tooltip. The
// slider is missing because its keys are gathered separately, by step.
const ControlKeys kControlKeys[] = {
    {MainWindow::kPlay, KeyAction::PlayPause},
    {MainWindow::kStartPoint, KeyAction::SetStart},
    {MainWindow::kEndPoint, KeyAction::SetEnd},
    {MainWindow::kPlaySelection, KeyAction::PlaySelection},
    {MainWindow::kCutOut, KeyAction::CutOutSelection},
    {MainWindow::kToMergeList, KeyAction::SelectionToMergeList},
    {MainWindow::kUp, KeyAction::MoveRowUp},
    {MainWindow::kDown, KeyAction::MoveRowDown},
};

}  // namespace

QString shortcut_keys_of_control(MainWindow::Control control) {
    QStringList keys;
    for (const ControlKeys& c : kControlKeys) {
        if (c.control != control) continue;
        for (const KeyBinding& b : key_bindings())
            if (b.action == c.action)
                keys << QKeySequence(QKeyCombination(b.modifiers, Qt::Key(b.key)))
                            .toString(QKeySequence::NativeText);
    }
    // Only the forward steps are listed, giving Right, Shift+Right and Ctrl+Right; the Left keys
    // mirror them and would double the tooltip's length.
    if (control == MainWindow::kSlider)
        for (const KeyBinding& b : key_bindings())
            if (b.action == KeyAction::MovePlayhead && b.step_ms > 0)
                keys << QKeySequence(QKeyCombination(b.modifiers, Qt::Key(b.key)))
                            .toString(QKeySequence::NativeText);
    return keys.join(QStringLiteral(", "));
}

QString tooltip_with_keys(MainWindow::Control control, const QString& tooltip) {
    const QString keys = shortcut_keys_of_control(control);
    // An empty tooltip stays empty, so a control never shows a lone pair of brackets with keys.
    // With both present, "Play" and "Space" become "Play (Space)".
    if (tooltip.isEmpty() || keys.isEmpty()) return tooltip;
    return tooltip + QStringLiteral(" (") + keys + QLatin1Char(')');
}

KeyboardShortcuts::KeyboardShortcuts(MainWindow& window) : QObject(&window), window_(window) {
    // On the application, the filter gets a key before the focused control does. Installed on the
    // window alone, it would see only what the controls had left unused.
    qApp->installEventFilter(this);
}

KeyboardShortcuts::~KeyboardShortcuts() { qApp->removeEventFilter(this); }

bool user_is_typing(const MainWindow& window, const QWidget* focus) {
    // The focus may sit in an inner part of a time control, so the parents are searched too, up to
    // the window. A null focus skips the loop, fails both casts and counts as not typing.
    for (const QWidget* w = focus; w && w != &window; w = w->parentWidget())
        if (w == window.start_time_control() || w == window.end_time_control()) return true;
    if (const auto* edit = qobject_cast<const QLineEdit*>(focus)) return !edit->isReadOnly();
    if (const auto* combo = qobject_cast<const QComboBox*>(focus)) return combo->isEditable();
    return false;
}

bool KeyboardShortcuts::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget) return false;
    // The key as delivered to the focused control (or the window without
    // one), not again as it goes up to the parents.
    QWidget* focus = window_.focusWidget();
    if (widget != (focus ? focus : static_cast<QWidget*>(&window_))) return false;
    // isAncestorOf() stays within one window, so a control in a dialog does not count even when
    // the dialog's parent is this window.
    if (widget != &window_ && !window_.isAncestorOf(widget)) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const KeyBinding* binding = find_key_binding(key->key(), key->modifiers(), window_.cut_mode());
    if (!binding) return false;
    // Where the user types, the keys edit the text; Enter acts only there.
    if (user_is_typing(window_, widget) != (binding->action == KeyAction::ConfirmTyped))
        return false;
    // By now typing and ConfirmTyped agree. M in a time box (true against false) has already gone
    // to the box, and Enter on a button (false against true) to the button.
    return run(*binding);
}

bool KeyboardShortcuts::run(const KeyBinding& binding) {
    MainWindow& w = window_;
    switch (binding.action) {
        case KeyAction::PlayPause:
            w.toggle_playback();
            break;
        case KeyAction::GoToStart:
            w.seek_to_ms(w.clip_start_ms());
            break;
        case KeyAction::GoToEnd:
            w.seek_to_ms(w.clip_end_ms());
            break;
        case KeyAction::SetStart:
            w.set_start_point();
            break;
        case KeyAction::SetEnd:
            w.set_end_point();
            break;
        case KeyAction::MovePlayhead:
            // The target is passed on unclamped: at 300 ms, Left asks for 300 - 1000 = -700 ms.
            w.seek_to_ms(w.playback_position_ms() + binding.step_ms);
            break;
        case KeyAction::PlaySelection:
            w.play_selection();
            break;
        case KeyAction::CutOutSelection:
            w.cut_out_selection();
            break;
        case KeyAction::SelectionToMergeList:
            w.add_selection_to_merge_list();
            break;
        case KeyAction::MoveRowUp:
            w.move_row_up();
            break;
        case KeyAction::MoveRowDown:
            w.move_row_down();
            break;
        case KeyAction::TickRow: {
            MergeList& list = w.merge_list();
            const int row = list.first_selected_row();
            // A negative row means that none is selected. Space is still used up then, so it does
            // not press the focused button instead.
            if (row >= 0) list.set_checked(row, !list.checked(row));
            break;
        }
        case KeyAction::RemoveRow:
            w.remove_selected_row();
            break;
        case KeyAction::Undo:
            // The key counts as handled even when a running job makes undo() return without a
            // step.
            edit_history(w).undo();
            break;
        case KeyAction::Redo:
            edit_history(w).redo();
            break;
        case KeyAction::ConfirmTyped:
            // The only case whose result can be false, which leaves Enter to the focused control.
            return w.take_typed(w.focusWidget());
    }
    return true;
}

void attach_keyboard_shortcuts(MainWindow& window) { new KeyboardShortcuts(window); }

}  // namespace tonvale

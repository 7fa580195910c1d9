/*
 * Answers Qt's accessibility queries for a self-drawn slider, a time box and a labelled combo box.
 * Qt hands an object to the factory at the end, which picks the adapter by the object's type. The
 * adapters hold no copy of a value: each query reads the widget anew, and changes go through the
 * widget's own methods. The factory has to be installed before it can answer, so making a labelled
 * combo box installs it too.
 */
#include "controls/accessibility.h"

#include <QAccessibleWidget>
#include <QLineEdit>

#include "controls/bitmap_slider.h"
#include "controls/time_edit.h"

namespace tonvale {

namespace {

// Negative times show as zero. The widths are minimums, so 100 hours or more take three digits or
// more instead of being cut. Example: 3723004 ms gives 1 h, 62 % 60 = 2 min, 3723 % 60 = 3 s and 4
// ms, "01:02:03.004".
QString time_text(qint64 ms) {
    ms = std::max<qint64>(ms, 0);
    return QStringLiteral("%1:%2:%3.%4")
        .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
        .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

// The position slider: a slider whose value is a time.
class SliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
  public:
    explicit SliderAccessible(BitmapSlider* slider)
        : QAccessibleWidget(slider, QAccessible::Slider) {}

    // The cast holds because the constructor accepts nothing but a BitmapSlider.
    BitmapSlider* slider() const { return static_cast<BitmapSlider*>(widget()); }

    // The result is a void*, so the pointer must be converted to the value interface first: that
    // base lies at another address than the object's first base, and a bare `this` would be
    // misread by the caller.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return time_text(thumb_ms());
        return QAccessibleWidget::text(t);
    }

    // Values in seconds.
    QVariant currentValue() const override { return thumb_ms() / 1000.0; }
    // A value that is no number, or a disabled slider, changes nothing. Seconds are rounded to the
    // nearest millisecond, as a product just under a whole number would lose one if truncated.
    void setCurrentValue(const QVariant& value) override {
        bool ok = false;
        const double seconds = value.toDouble(&ok);
        if (ok && slider()->isEnabled()) slider()->move_to_ms(std::llround(seconds * 1000.0));
    }
    QVariant maximumValue() const override { return slider()->duration_ms() / 1000.0; }
    QVariant minimumValue() const override { return 0.0; }
    // The time one slider position stands for: 60000 ms over 600 positions give 0.1 s. The floor
    // of 1 keeps an empty range from dividing by zero.
    QVariant minimumStepSize() const override {
        const BitmapSlider* s = slider();
        const int positions = std::max(1, s->range_max() - s->range_min());
        return s->duration_ms() / 1000.0 / positions;
    }

  private:
    // Both the number and its text come from here, so they name the same moment.
    qint64 thumb_ms() const { return slider()->ms_of_position(slider()->position()); }
};

// A time box: an editable text of the time as shown. Offsets count the
// characters of "hh:mm:ss.mmm"; the cursor sits at the start of the field
// that has the keyboard, the selection is that field.
class TimeEditAccessible : public QAccessibleWidget,
                           public QAccessibleTextInterface,
                           public QAccessibleEditableTextInterface {
  public:
    explicit TimeEditAccessible(TimeEdit* edit)
        : QAccessibleWidget(edit, QAccessible::EditableText) {}

    TimeEdit* edit() const { return static_cast<TimeEdit*>(widget()); }

    // Each interface needs its own cast, as the two are separate bases at different addresses.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = true;
        s.selectableText = true;
        return s;
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return edit()->text();
        return QAccessibleWidget::text(t);
    }

    // The spin buttons are left out: a tool reads and writes the text, and
    // the buttons have no words of their own.
    int childCount() const override { return 0; }
    // This and the two lookups below agree with the count of 0, so a tool finds no child by any
    // route.
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    // ---- text ----
    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        // A negative field means that none is current; the range then stays 0 to 0, matching a
        // selection count of 0. Field 1 gives 3 to 5, field 3 gives 9 to 12, as milliseconds have
        // three digits.
        const int field = edit()->current_field();
        if (index != 0 || field < 0) return;
        *start = field_start(field);
        *end = *start + (field == 3 ? 3 : 2);
    }
    int selectionCount() const override { return edit()->current_field() < 0 ? 0 : 1; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override {
        const int field = edit()->current_field();
        return field < 0 ? 0 : field_start(field);
    }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override {
        const QString all = edit()->text();
        // `start` is clamped first because it is the lower bound for `end`, and a clamp needs
        // ordered bounds. A negative `end` means the end of the text: with "01:02:03.004", 3 to 5
        // gives "02" and 9 to -1 gives "004".
        start = std::clamp(start, 0, static_cast<int>(all.size()));
        end = end < 0 ? static_cast<int>(all.size())
                      : std::clamp(end, start, static_cast<int>(all.size()));
        return all.mid(start, end - start);
    }
    int characterCount() const override { return static_cast<int>(edit()->text().size()); }
    QRect characterRect(int offset) const override {
        // Each field's rectangle as last drawn, shared by its characters.
        for (int field = 0; field < 4; ++field) {
            const int start = field_start(field);
            if (offset >= start && offset <= start + 3) {
                const QRect r = edit()->field_rect(field);
                return QRect(edit()->mapToGlobal(r.topLeft()), r.size());
            }
        }
        return {};
    }
    // The answer is the first character of the field hit, not the character under the point; -1
    // when no field is there.
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint local = edit()->mapFromGlobal(point);
        for (int field = 0; field < 4; ++field)
            if (edit()->field_rect(field).contains(local)) return field_start(field);
        return -1;
    }
    void scrollToSubstring(int, int) override {}
    // Reports the whole text as one run without attributes, whichever offset is asked for.
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return {};
    }

    // ---- editable text: the changed text is taken as a paste is ----
    void deleteText(int start, int end) override { replaceText(start, end, QString()); }
    // An empty range removes nothing, so the replacement becomes an insertion.
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    // Edits a copy of the shown text and hands over the whole result, never just the piece:
    // "00:01:30.000" with 3 to 5 replaced by "02" arrives as "00:02:30.000". A deletion likewise
    // passes on what remains, and take_text decides what becomes of it.
    void replaceText(int start, int end, const QString& text) override {
        if (!edit()->isEnabled()) return;
        QString all = edit()->text();
        start = std::clamp(start, 0, static_cast<int>(all.size()));
        end = end < 0 ? static_cast<int>(all.size())
                      : std::clamp(end, start, static_cast<int>(all.size()));
        all.replace(start, end - start, text);
        edit()->take_text(all);
    }

  private:
    // "hh:mm:ss.mmm": fields start at 0, 3, 6 and 9.
    static int field_start(int field) { return field * 3; }
};

// A combo box named by its label, its value the text it holds.
class LabelledComboAccessible : public QAccessibleWidget {
  public:
    explicit LabelledComboAccessible(QComboBox* box)
        : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }

    QString text(QAccessible::Text t) const override {
        // An editable box reports what its line edit holds, which need not be an item of the list.
        if (t == QAccessible::Value)
            return box()->isEditable() && box()->lineEdit() ? box()->lineEdit()->text()
                                                            : box()->currentText();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.editable = box()->isEditable();
        return s;
    }

    QStringList actionNames() const override {
        return QStringList{showMenuAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        // Pressing opens the list just as the menu action does; other actions keep Qt's handling.
        if (action == showMenuAction() || action == pressAction())
            box()->showPopup();
        else
            QAccessibleWidget::doAction(action);
    }
};

// The casts also match derived classes. Null leaves the object to Qt's other factories, so a plain
// QComboBox keeps its usual interface. Qt's accessibility cache owns the adapter returned.
QAccessibleInterface* control_accessible(const QString&, QObject* object) {
    if (auto* slider = qobject_cast<BitmapSlider*>(object)) return new SliderAccessible(slider);
    if (auto* edit = qobject_cast<TimeEdit*>(object)) return new TimeEditAccessible(edit);
    if (auto* box = qobject_cast<LabelledComboBox*>(object))
        return new LabelledComboAccessible(box);
    return nullptr;
}

}  // namespace

void install_control_accessibility() {
    // A local static's initialiser runs on the first call only, which keeps later calls from
    // installing the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(control_accessible);
        return true;
    }();
    (void)installed;
}

LabelledComboBox::LabelledComboBox(QWidget* parent) : QComboBox(parent) {
    install_control_accessibility();
}

}  // namespace tonvale

/*
 * Keeps a time below 24 hours as four integers and lets the user edit them as separate fields that
 * the widget draws itself. Digits, stepping and pasted text save the old fields for undo, change
 * fields_, pass it through the limits, then repaint and announce the result. Painting turns the
 * same integers back into text, and the rectangles measured on the way also serve mouse hits. A
 * current field of -1 means none is chosen; the next step or digit then adopts the last one used.
 * Gaining the focus starts a fresh session, with empty undo and redo stacks and a new value for
 * Escape.
 */
#include "controls/time_edit.h"

#include <cmath>

#include <QAccessible>
#include <QClipboard>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

#include "controls/accessibility.h"

namespace tonvale {

namespace {
const QColor kBorder(127, 157, 185);
const QColor kHighlight(49, 106, 197);
constexpr int kSpinWidth = 18;
constexpr int kTextLeft = 5;

const QString kSeparators[3] = {QStringLiteral(":"), QStringLiteral(":"), QStringLiteral(".")};

// The width comes from the largest value a field holds, not from the modulus itself: 24 gives "23"
// and 2 digits, 1000 gives "999" and 3.
int digits_of(int modulus) { return QString::number(modulus - 1).size(); }
}  // namespace

TimeEdit::TimeEdit(QWidget* parent) : QWidget(parent) {
    install_control_accessibility();
    setFocusPolicy(Qt::StrongFocus);
    // With this attribute Qt does not erase the background first, so paintEvent has to fill the
    // whole rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);

    spin_ = new QWidget(this);
    auto* layout = new QVBoxLayout(spin_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    spin_up_ = new QToolButton(spin_);
    spin_down_ = new QToolButton(spin_);
    for (QToolButton* b : {spin_up_, spin_down_}) {
        b->setFocusPolicy(Qt::NoFocus);  // the field keeps the focus and its highlight
        b->setAutoRepeat(true);
        // Ignored size hints let the layout split the height evenly between the two buttons,
        // however small the box is.
        b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        layout->addWidget(b);
    }
    spin_up_->setArrowType(Qt::UpArrow);
    spin_down_->setArrowType(Qt::DownArrow);
    // Up passes -1 because spin_delta negates its argument, so the up arrow ends in step(+1).
    connect(spin_up_, &QToolButton::clicked, this, [this] { spin_delta(-1); });
    connect(spin_down_, &QToolButton::clicked, this, [this] { spin_delta(+1); });
    resize(125, 25);
}

QSize TimeEdit::sizeHint() const { return QSize(125, 25); }

void TimeEdit::set_field_value(int index, int value) {
    if (index < 0 || index > 3 || value < 0) return;
    // The excess does not carry into the next field: 75 minutes becomes 15 and the hours stay as
    // they are.
    fields_[index] = value % kModuli[index];
    clamp_value();
    // Taken after the clamp, so Escape goes back to a value that was within the limits when it was
    // set.
    kept_ = fields_;
    update();
    notify_accessible();
}

int TimeEdit::field_value(int index) const { return (index < 0 || index > 3) ? 0 : fields_[index]; }

double TimeEdit::value() const {
    double v = 0.0;
    for (int i = 0; i < 4; ++i) v += fields_[i] * kUnits[i];
    return v;
}

void TimeEdit::set_minimum(int h, int m, int s, int ms) {
    // The parts are only summed, not reduced to their moduli: 1 h 30 min and 0 h 90 min both give
    // 5400 s.
    minimum_ = h * kUnits[0] + m * kUnits[1] + s * kUnits[2] + ms * kUnits[3];
    clamp_value();
}

void TimeEdit::set_maximum(int h, int m, int s, int ms) {
    maximum_ = h * kUnits[0] + m * kUnits[1] + s * kUnits[2] + ms * kUnits[3];
    clamp_value();
}

void TimeEdit::set_digit_font(const QFont& font, bool redraw) {
    font_ = font;
    has_font_ = true;
    if (redraw) update();
}

void TimeEdit::set_placement(const QRect& placement) {
    placement_ = placement;
    has_placement_ = true;
    setGeometry(placement);
}

QRect TimeEdit::field_rect(int index) const {
    return (index < 0 || index > 3) ? QRect() : field_rects_[index];
}

// Works on the total in seconds, so a limit can change several fields at once. The maximum is
// tested last and wins if the two limits cross.
bool TimeEdit::clamp_value() {
    double v = value();
    const double before = v;
    if (v < minimum_) v = minimum_;
    if (v > maximum_) v = maximum_;
    if (v == before) return false;
    // The 0.5 ms bias keeps 1.999999 s from showing as 1 s 999 ms.
    double sum = 0.0;
    for (int i = 0; i < 4; ++i) {
        // Each unit takes what the larger ones left over. For a limit of 5400 s the hours get 1
        // (sum 3600), the minutes floor(1800.0005 / 60) = 30, and the seconds and milliseconds 0.
        const int n = static_cast<int>(std::floor((v + 0.0005 - sum) / kUnits[i]));
        sum += n * kUnits[i];
        // The double remainder brings any count into the field's range, a negative one too; a
        // limit of 25 h would show as hour 1.
        fields_[i] = ((n % kModuli[i]) + kModuli[i]) % kModuli[i];
    }
    update();
    return true;
}

void TimeEdit::announce() {
    notify_accessible();
    // Rounded, not truncated: the sum of 0.001 multiples can fall a hair below the whole
    // millisecond.
    emit time_changed(std::llround(value() * 1000.0));
}

void TimeEdit::notify_accessible() {
    // Spares building the text and the event while no assistive tool is listening.
    if (!QAccessible::isActive()) return;
    QAccessibleValueChangeEvent event(this, text());
    QAccessible::updateAccessibility(&event);
}

QString TimeEdit::text() const {
    return field_text(0) + kSeparators[0] + field_text(1) + kSeparators[1] + field_text(2) +
           kSeparators[2] + field_text(3);
}

std::optional<qint64> TimeEdit::parse_time_text(const QString& text) {
    // Blank text still yields one empty part, so parts.back() is valid below and the digit test
    // rejects it.
    const QStringList parts = text.trimmed().split(QLatin1Char(':'));
    if (parts.size() > 3) return std::nullopt;
    // toLongLong alone would also take signs and inner-part spaces, so each part is checked for
    // plain ASCII digits first.
    const auto all_digits = [](const QString& s) {
        if (s.isEmpty()) return false;
        for (const QChar c : s)
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
        return true;
    };
    // The last part: seconds with an optional fraction.
    QString seconds = parts.back();
    QString fraction;
    // Splits at the first point or comma: "83,5" gives 83 and "5". In "1.2.3" the fraction would
    // be "2.3", which fails the digit test, as does the empty fraction of "5.".
    const qsizetype point = seconds.indexOf(QRegularExpression(QStringLiteral("[.,]")));
    if (point >= 0) {
        fraction = seconds.mid(point + 1);
        seconds.truncate(point);
        if (!all_digits(fraction)) return std::nullopt;
    }
    // Nine digits keep the value times 1000 well inside 64 bits. An empty whole part is refused,
    // so ".5" is not a time.
    if (!all_digits(seconds) || seconds.size() > 9) return std::nullopt;
    qint64 ms = seconds.toLongLong() * 1000;
    // The fraction rounded to a millisecond.
    if (!fraction.isEmpty())
        ms += std::llround(QStringLiteral("0.%1").arg(fraction).toDouble() * 1000);
    if (parts.size() == 1) return ms;
    // Only reached when minutes were given: "83.5" alone has already returned 83500, while "1:83"
    // is refused.
    if (seconds.toLongLong() >= 60) return std::nullopt;
    // Minutes, then hours; minutes below 60 when hours are given.
    for (qsizetype i = parts.size() - 2, unit = 60000; i >= 0; --i, unit *= 60) {
        if (!all_digits(parts[i]) || parts[i].size() > 6) return std::nullopt;
        const qint64 n = parts[i].toLongLong();
        // Only the first part may exceed 59, so "90:00" gives 5400000. In "1:02:03.25" the loop
        // adds 2 × 60000 and then 1 × 3600000 to 3250, making 3723250.
        if (i > 0 && n >= 60) return std::nullopt;
        ms += n * unit;
    }
    return ms;
}

void TimeEdit::set_ms(qint64 ms) {
    ms = std::max<qint64>(ms, 0);
    // The largest time the fields hold; the limits clamp it further.
    ms = std::min<qint64>(ms, 24LL * 3600000 - 1);
    // The cap above keeps the hours at 23 or less, so no field needs a modulo of its own beyond
    // the split.
    fields_ = {static_cast<int>(ms / 3600000), static_cast<int>(ms / 60000 % 60),
               static_cast<int>(ms / 1000 % 60), static_cast<int>(ms % 1000)};
    clamp_value();
    update();
}

bool TimeEdit::take_text(const QString& text) {
    const std::optional<qint64> ms = parse_time_text(text);
    if (!ms) return false;
    // Comes after the parse, so refused text adds no undo step, and before set_ms, which
    // overwrites the fields being saved.
    remember_for_undo();
    // Ends a half-typed number, so the next digit replaces the field instead of being appended to
    // the pasted value.
    typed_digits_ = 0;
    set_ms(*ms);
    announce();
    return true;
}

// Must run before fields_ changes, since it saves the current contents. A new change also drops
// the redo steps, which no longer follow from the value shown.
void TimeEdit::remember_for_undo() {
    undo_.push_back(fields_);
    redo_.clear();
}

void TimeEdit::undo_typed() {
    if (undo_.empty()) return;
    // The value being left goes onto the other stack, which lets redo_typed return to it;
    // redo_typed mirrors this.
    redo_.push_back(fields_);
    fields_ = undo_.back();
    undo_.pop_back();
    typed_digits_ = 0;
    update();
    announce();
}

void TimeEdit::redo_typed() {
    if (redo_.empty()) return;
    undo_.push_back(fields_);
    fields_ = redo_.back();
    redo_.pop_back();
    typed_digits_ = 0;
    update();
    announce();
}

bool TimeEdit::edit_key(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        QGuiApplication::clipboard()->setText(text());
    } else if (event->matches(QKeySequence::Paste)) {
        // Junk on the clipboard changes nothing.
        take_text(QGuiApplication::clipboard()->text());
    } else if (event->matches(QKeySequence::Undo)) {
        undo_typed();
    } else if (event->matches(QKeySequence::Redo) ||
               event->keyCombination() == QKeyCombination(Qt::CTRL | Qt::SHIFT, Qt::Key_Z) ||
               event->keyCombination() == QKeyCombination(Qt::CTRL, Qt::Key_Y)) {
        // The two fixed combinations work whatever keys the platform binds to Redo.
        redo_typed();
    } else {
        return false;
    }
    // A recognised key counts as handled even when it changed nothing, such as a paste of junk, so
    // it does not travel on to the parent.
    return true;
}

void TimeEdit::step(int amount) {
    remember_for_undo();
    if (current_field_ == -1) current_field_ = last_field_;
    const int f = current_field_;
    const int mod = kModuli[f];
    // Only the sign of amount counts, and a field wraps without a carry: minute 59 goes to 0 with
    // the hour unchanged. Adding mod before the remainder keeps 0 - 1 from going negative and
    // gives 59.
    fields_[f] = amount > 0 ? (fields_[f] + 1) % mod : (fields_[f] - 1 + mod) % mod;
    clamp_value();
    update();
    announce();
}

void TimeEdit::type_digit(int digit) {
    remember_for_undo();
    if (current_field_ == -1) current_field_ = last_field_;
    const int f = current_field_;
    // The first digit replaces the field and later ones are appended, wrapped to the modulus: 4
    // then 5 in the minutes gives 45, but 7 then 5 gives 75 % 60 = 15.
    fields_[f] = typed_digits_ > 0 ? (fields_[f] * 10 + digit) % kModuli[f] : digit;
    // Milliseconds take three digits (the count runs 1, 2, 0), the other fields two (1, 0). At 0
    // the next digit starts a new number.
    if (f == 3) {
        typed_digits_ = typed_digits_ + 1 > 2 ? 0 : typed_digits_ + 1;
    } else {
        typed_digits_ = typed_digits_ == 0 ? 1 : 0;
    }
    clamp_value();
    announce();
    update();
}

// The fields form a ring: Left from hours gives (-1 % 4 + 4) % 4 = 3, the milliseconds. The added
// 4 is needed because a C++ remainder keeps the minus sign.
void TimeEdit::move_field(int by) {
    // From "no field" (-1) Left lands on seconds and Right on hours.
    current_field_ = ((current_field_ + by) % 4 + 4) % 4;
    update();
}

void TimeEdit::select_field(int index) {
    // A click on the field already chosen leaves a half-typed number open, so typing can go on.
    if (index != current_field_) {
        typed_digits_ = 0;
        current_field_ = index;
        update();
    }
}

void TimeEdit::spin_delta(int delta) {
    // The focus comes first: if the box gains it here, focusInEvent clears the undo stacks and
    // resets kept_, which would wipe out the record of a step already made.
    setFocus(Qt::OtherFocusReason);
    step(-delta);
}

void TimeEdit::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    switch (key) {
        case Qt::Key_Up:
            step(+1);
            return;
        case Qt::Key_Down:
            step(-1);
            return;
        case Qt::Key_Left:
            move_field(-1);
            return;
        case Qt::Key_Right:
            move_field(+1);
            return;
        case Qt::Key_Home:
            if (current_field_ != -1) fields_[current_field_] = 0;
            update();
            return;
        case Qt::Key_End:
            if (current_field_ != -1) fields_[current_field_] = kModuli[current_field_] - 1;
            update();
            return;
        case Qt::Key_Escape:
            if (fields_ == kept_) break;  // nothing typed: the parent's Escape
            // Escape is itself undoable: the abandoned value goes onto the stack, so Undo can
            // bring it back.
            remember_for_undo();
            fields_ = kept_;
            typed_digits_ = 0;
            update();
            announce();
            return;
        default:
            break;
    }
    if (edit_key(event)) return;
    // Digits with Ctrl, Alt or Meta are left for shortcuts; Shift and the keypad flag do not
    // matter.
    if (key >= Qt::Key_0 && key <= Qt::Key_9 &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        type_digit(key - Qt::Key_0);
        return;
    }
    QWidget::keyPressEvent(event);
}

void TimeEdit::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const QPoint p = event->position().toPoint();
        // The rectangles follow the text widths, the font and the height, so they are measured
        // again before the hit test. A press on a separator hits no field and keeps the current
        // choice.
        layout_fields();
        for (int i = 0; i < 4; ++i) {
            if (field_rects_[i].contains(p)) {
                select_field(i);
                break;
            }
        }
        setFocus(Qt::MouseFocusReason);
    }
    QWidget::mousePressEvent(event);
}

void TimeEdit::focusInEvent(QFocusEvent* event) {
    kept_ = fields_;
    undo_.clear();
    redo_.clear();
    QWidget::focusInEvent(event);
}

void TimeEdit::focusOutEvent(QFocusEvent* event) {
    // A focus that leaves before any field was chosen keeps the earlier last
    // field, so the next key always has a field to act on.
    if (current_field_ != -1) last_field_ = current_field_;
    current_field_ = -1;
    update();
    QWidget::focusOutEvent(event);
}

void TimeEdit::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The spin covers x from width - 19 to width - 2, one pixel inside the border on three sides.
    spin_->setGeometry(width() - 19, 1, kSpinWidth, qMax(0, height() - 2));
    // setGeometry can re-enter this handler; the nested call finds the geometry equal to
    // placement_ and stops there.
    if (has_placement_ && geometry() != placement_) setGeometry(placement_);
    update();
}

void TimeEdit::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) update();  // the spin follows its parent
    QWidget::changeEvent(event);
}

QFont TimeEdit::digit_font() const { return has_font_ ? font_ : font(); }

QString TimeEdit::field_text(int index) const {
    const int mod = kModuli[index];
    return QStringLiteral("%1").arg(fields_[index] % mod, digits_of(mod), 10, QLatin1Char('0'));
}

void TimeEdit::layout_fields() {
    const QFontMetrics fm(digit_font());
    const int h = fm.height();
    const int top = (height() - h) / 2;
    int x = kTextLeft;
    // Even i are fields and odd i separators, both numbered i / 2: i = 4 is field 2, i = 5 is
    // separator 2. paintEvent walks the texts in the same order and relies on it.
    for (int i = 0; i < 7; ++i) {
        const QString text = (i % 2 == 0) ? field_text(i / 2) : kSeparators[i / 2];
        const int w = fm.horizontalAdvance(text);
        text_rects_[i] = QRect(x, top, w, h);
        x += w + 1;  // one pixel of air after each text
    }
    for (int i = 0; i < 4; ++i) field_rects_[i] = text_rects_[2 * i];
}

void TimeEdit::paintEvent(QPaintEvent*) {
    // Measured at each paint, so the texts land in rectangles made for the values shown now.
    layout_fields();
    QPainter p(this);
    const QRect client = rect();
    p.fillRect(client, palette().color(QPalette::Active, QPalette::Base));
    p.setPen(kBorder);
    // A one-pixel outline is drawn one pixel beyond the rectangle's width and height, so both are
    // reduced to keep the right and bottom edges visible.
    p.drawRect(client.adjusted(0, 0, -1, -1));

    p.setFont(digit_font());
    const bool enabled = isEnabled();
    const QColor text_colour =
        palette().color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::Text);
    for (int i = 0; i < 7; ++i) {
        const bool is_field = i % 2 == 0;
        const QString text = is_field ? field_text(i / 2) : kSeparators[i / 2];
        const QRect& r = text_rects_[i];
        if (is_field && i / 2 == current_field_ && enabled) {
            p.fillRect(r, kHighlight);
            p.setPen(Qt::white);
        } else {
            p.setPen(text_colour);
        }
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, text);
    }
}

}  // namespace tonvale

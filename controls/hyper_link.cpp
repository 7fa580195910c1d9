#include "controls/hyper_link.h"

#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>

#include "platform/resources.h"
#include "platform/services.h"

namespace tonvale {

HyperLink::HyperLink(QWidget* parent) : HyperLink(QString(), parent) {}

HyperLink::HyperLink(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setMouseTracking(true);
    hover_timer_.setTimerType(Qt::PreciseTimer);
    hover_timer_.setInterval(kHoverPeriodMs);
    connect(&hover_timer_, &QTimer::timeout, this, &HyperLink::check_hover);
}

void HyperLink::attach() {
    if (attached_) return;
    attached_ = true;
    if (link_target_.isEmpty()) link_target_ = text();
    if (text().isEmpty()) setText(link_target_);
    underlined_ = underline_mode_ == 1;
    fit_to_text();
    setCursor(platform::hand_cursor());
    setToolTip(link_target_);
    update();
}

bool HyperLink::event(QEvent* event) {
    if (event->type() == QEvent::Polish && !attached_) attach();
    return QLabel::event(event);
}

void HyperLink::set_link_target(const QString& target) {
    link_target_ = target;
    if (attached_) {
        fit_to_text();
        setToolTip(link_target_);
    }
}

void HyperLink::set_underline_mode(int mode) {
    if (mode != underline_mode_ && attached_) {
        underlined_ = mode == 1;
        update();
    }
    underline_mode_ = mode;
}

QColor HyperLink::current_text_colour() const {
    // On a dark ground the palette's own link colours, which stay legible.
    if (palette().color(QPalette::Window).lightness() < 128) {
        if (pointer_over_) return QColor(0xFF, 0x8A, 0x80);
        return palette().color(visited_ ? QPalette::LinkVisited : QPalette::Link);
    }
    if (pointer_over_) return hover_colour_;
    return visited_ ? visited_colour_ : link_colour_;
}

bool HyperLink::currently_underlined() const { return underlined_; }

QSize HyperLink::sizeHint() const {
    QFont f = font();
    f.setUnderline(true);
    const QFontMetrics fm(f);
    const QSize text_size = fm.size(Qt::TextSingleLine, text());
    return text_size + QSize(2 * frameWidth(), 2 * frameWidth());
}

void HyperLink::fit_to_text() {
    const QSize size = sizeHint();
    QRect r = geometry();
    const Qt::Alignment a = alignment();
    if (a & Qt::AlignVCenter) {
        r = QRect(r.left(), r.top() + (r.height() - size.height()) / 2, r.width(), size.height());
    } else {
        r.setHeight(size.height());
    }
    if (a & Qt::AlignHCenter) {
        r = QRect(r.left() + (r.width() - size.width()) / 2, r.top(), size.width(), r.height());
    } else if (a & Qt::AlignRight) {
        r.setLeft(r.right() + 1 - size.width());
    } else {
        r.setWidth(size.width());
    }
    setGeometry(r);
}

void HyperLink::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QFont f = font();
    f.setUnderline(underlined_);
    p.setFont(f);
    p.setPen(current_text_colour());
    p.drawText(contentsRect(), static_cast<int>(alignment()) | Qt::TextSingleLine, text());
}

void HyperLink::mouseMoveEvent(QMouseEvent* event) {
    if (!pointer_over_) {
        pointer_over_ = true;
        if (underline_mode_ == -1) underlined_ = true;
        update();
        hover_timer_.start();
    }
    QLabel::mouseMoveEvent(event);
}

void HyperLink::check_hover() {
    if (rect().contains(mapFromGlobal(QCursor::pos()))) return;
    pointer_over_ = false;
    hover_timer_.stop();
    if (underline_mode_ != 1) underlined_ = false;
    update();
}

void HyperLink::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        follow_link();
    QLabel::mouseReleaseEvent(event);
}

void HyperLink::follow_link() {
    pointer_over_ = false;
    const int result = open_link_target(link_target_, kShowNormal);
    visited_ = result > 32;
    update();
    if (!visited_) {
        platform::services().beep();
        report_open_failure(result);
    }
}

int HyperLink::open_link_target(const QString& target, int) {
    if (target.isEmpty()) return 2;
    return platform::services().shell_open(target) ? 33 : 31;
}

QString HyperLink::open_failure_message(int code) {
    QString text;
    switch (code) {
        case 0:
            text = QStringLiteral("The operating system is out\nof memory or resources.");
            break;
        case 2:
            text = QStringLiteral("The specified file was not found.");
            break;
        case 3:
            text = QStringLiteral("The specified path was not found.");
            break;
        case 5:
            text = QStringLiteral("The operating system denied\naccess to the specified file.");
            break;
        case 8:
            text = QStringLiteral("There was not enough memory to complete the operation.");
            break;
        case 11:
            text = QStringLiteral(
                "The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image).");
            break;
        case 26:
            text = QStringLiteral("A sharing violation occurred. ");
            break;
        case 27:
            text = QStringLiteral("The filename association is\nincomplete or invalid.");
            break;
        case 28:
            text = QStringLiteral(
                "The DDE transaction could not\nbe completed because the request timed out.");
            break;
        case 29:
            text = QStringLiteral("The DDE transaction failed.");
            break;
        case 30:
            text = QStringLiteral(
                "The DDE transaction could not\nbe completed because other DDE "
                "transactions\nwere being processed.");
            break;
        case 31:
            text = QStringLiteral(
                "There is no application associated\nwith the given filename extension.");
            break;
        case 32:
            text = QStringLiteral("The specified dynamic-link library was not found.");
            break;
        default:
            text = QStringLiteral("Unknown Error (%1) occurred.").arg(code);
            break;
    }
    return QStringLiteral("Unable to open hyperlink:\n\n") + text;
}

void HyperLink::report_open_failure(int code) {
    const QString text =
        open_failure_text_.isEmpty()
            ? open_failure_message(code)
            : QString(open_failure_text_).replace(QStringLiteral("%1"), link_target_);
    platform::services().message_box(this, text, QGuiApplication::applicationDisplayName());
}

}  // namespace tonvale

// tonvale-render-controls OUT_DIR
//
// Renders every skinned control in its main states to PNG files in OUT_DIR for
// visual review: buttons (normal, hover, pressed, disabled) as the main window
// skins them, the time entry (normal, focused field, disabled), the position
// slider in each mark mode, the check list with ticked and unticked rows, both
// tabs selected, the label and the link in its states. Runs on the offscreen
// platform unless QT_QPA_PLATFORM says otherwise.

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include "controls/bitmap_slider.h"
#include "controls/check_list.h"
#include "controls/control_button.h"
#include "controls/hyper_link.h"
#include "controls/mode_tab_bar.h"
#include "controls/solid_label.h"
#include "controls/time_edit.h"
#include "tests/support/test_services.h"
#include "tools/picture_folder.h"

namespace {

// The pictures by the numbers of their files (this tool reviews the files).
tonvale::platform::Artwork art(int number) {
    return static_cast<tonvale::platform::Artwork>(number);
}

const QColor kWindow = tonvale::tools::kWindowBlue;

void save(QWidget& w, const QString& name) {
    tonvale::tools::save_picture(w.grab().toImage(), name);
}

// A light-blue host, as the main window's body.
QWidget* host(QSize size) {
    auto* w = new QWidget;
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, kWindow);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
    w->resize(size);
    return w;
}

void hover(QWidget* w) {
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent e(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

void leave(QWidget* w) {
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}

struct Skin {
    const char* name;
    QSize size;
    int shape, hover, normal, pressed, spare;
};

void buttons() {
    const Skin skins[] = {
        {"convert", {90, 93}, 186, 333, 186, 186, 333},
        {"add", {115, 52}, 178, 331, 178, 178, 331},
        {"remove", {115, 52}, 188, 334, 188, 188, 334},
        {"browse", {65, 35}, 199, 332, 199, 199, 332},
        {"find_target", {96, 35}, 204, 336, 204, 204, 336},
        {"setting", {115, 52}, 326, 339, 326, 326, 339},
        {"about", {115, 52}, 254, 330, 254, 254, 330},
        {"play_no_file", {34, 34}, 301, 301, 301, 301, 301},
        {"stop_no_file", {34, 34}, 303, 303, 303, 303, 303},
        {"play", {34, 34}, 301, 342, 302, 302, 342},
        {"stop", {34, 34}, 303, 343, 304, 304, 343},
        {"pause", {34, 34}, 301, 341, 310, 310, 341},
        {"start_point", {34, 34}, 320, 340, 320, 320, 340},
        {"end_point", {34, 34}, 321, 335, 321, 321, 335},
        {"play_selection", {34, 34}, 325, 337, 325, 325, 337},
        {"remove_all", {115, 52}, 328, 338, 328, 328, 338},
        {"up", {115, 52}, 344, 345, 344, 344, 345},
        {"down", {115, 52}, 346, 347, 346, 346, 347},
    };
    for (const Skin& s : skins) {
        QWidget* h = host(s.size + QSize(16, 16));
        auto* b = new tonvale::ControlButton(h);
        b->setGeometry(QRect(QPoint(8, 8), s.size));
        b->set_shape_from_image(art(s.shape), 1);
        b->set_shape_image(art(s.shape), 0);
        b->set_images(art(s.hover), art(s.normal), art(s.pressed), art(s.spare));
        h->show();
        const QString base = QStringLiteral("button_%1_").arg(QLatin1String(s.name));
        save(*h, base + QStringLiteral("normal"));
        hover(b);
        save(*h, base + QStringLiteral("hover"));
        b->setDown(true);
        save(*h, base + QStringLiteral("pressed"));
        b->setDown(false);
        leave(b);
        b->setEnabled(false);
        save(*h, base + QStringLiteral("disabled"));
        delete h;
    }
}

void time_entries() {
    QWidget* h = host(QSize(141, 41));
    auto* t = new tonvale::TimeEdit(h);
    t->set_placement(QRect(8, 8, 125, 25));
    t->set_field_value(0, 1);
    t->set_field_value(1, 2);
    t->set_field_value(2, 3);
    t->set_field_value(3, 456);
    h->show();
    save(*h, QStringLiteral("time_normal"));
    h->activateWindow();
    t->setFocus();
    QTest::mouseClick(t, Qt::LeftButton, {}, t->field_rect(1).center());
    save(*h, QStringLiteral("time_focused_minutes"));
    QTest::mouseClick(t, Qt::LeftButton, {}, t->field_rect(3).center());
    save(*h, QStringLiteral("time_focused_milliseconds"));
    t->setEnabled(false);
    save(*h, QStringLiteral("time_disabled"));
    delete h;
}

void sliders() {
    QWidget* h = host(QSize(676, 252));
    auto* s = new tonvale::BitmapSlider(h);
    s->move(8, 8);
    s->load_channel_bitmaps(art(306), art(307), false, QColor(), 0, 0);
    s->load_thumb_bitmaps(art(308), art(308), true, QColor(), 0, 0);
    s->show_focus_frame(false, false);
    s->set_limits(0, 1000, false);
    s->set_margins(0, -1, 2, 0);
    s->set_position(450);
    h->show();
    s->set_selection_start(300);
    s->set_selection_end(700);
    for (int mode : {0, 1, 2}) {
        s->set_selection_mode(mode);
        save(*h, QStringLiteral("slider_mode%1").arg(mode));
    }
    s->set_selection_end(1000);
    save(*h, QStringLiteral("slider_mode2_end_at_max"));
    s->setEnabled(false);
    save(*h, QStringLiteral("slider_disabled"));
    delete h;
}

void check_list() {
    tonvale::CheckList list;
    list.resize(420, 150);
    list.setColumnCount(3);
    list.setHeaderLabels(
        {QStringLiteral("File"), QStringLiteral("Duration"), QStringLiteral("Folder")});
    QPalette pal = list.palette();
    pal.setColor(QPalette::Base, QColor(241, 250, 233));
    list.setPalette(pal);
    for (int i = 0; i < 4; ++i)
        list.add_row({QStringLiteral("track %1.mp3").arg(i + 1), QStringLiteral("00:03:1%1").arg(i),
                      QStringLiteral("/home/user/Music")},
                     i != 2);
    list.set_up_header_check_box();
    list.settle_header_image();
    list.show();
    save(list, QStringLiteral("checklist_some_unchecked"));
    list.header_ctrl()->header_clicked(0);
    save(list, QStringLiteral("checklist_all_checked"));
}

void tabs() {
    QWidget* h = host(QSize(640, 48));
    auto* t = new tonvale::ModeTabBar(h);
    t->addTab(QStringLiteral("Cut a clip"));
    t->addTab(QStringLiteral("Merge files"));
    t->set_item_size(QSize(309, 32));
    t->set_background_colour(kWindow);
    t->set_paint_mode(tonvale::ModeTabBar::PaintMode::Everything);
    t->setGeometry(4, 4, 630, 40);
    h->show();
    t->setCurrentIndex(0);
    save(*h, QStringLiteral("tabs_first_selected"));
    t->setCurrentIndex(1);
    save(*h, QStringLiteral("tabs_second_selected"));
    t->setTabText(0, QStringLiteral("A very long tab text that cannot fit into its tab at all"));
    save(*h, QStringLiteral("tabs_long_text"));
    delete h;
}

void texts() {
    tonvale::platform::TestServices services;
    tonvale::platform::ScopedServices scope(services);
    QWidget* h = host(QSize(260, 80));
    auto* label = new tonvale::SolidLabel(QStringLiteral("C:\\music\\a file name.mp3"), h);
    label->setGeometry(8, 8, 240, 20);
    auto* link = new tonvale::HyperLink(QStringLiteral("Tonvale on the web"), h);
    link->set_link_target(QStringLiteral("https://example.org/"));
    link->set_underline_mode(1);
    link->move(8, 40);
    h->show();
    save(*h, QStringLiteral("label_and_link"));
    hover(link);
    save(*h, QStringLiteral("link_hover"));
    QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(3, 3));
    save(*h, QStringLiteral("link_visited"));
    delete h;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (const int status = tonvale::tools::open_picture_folder(argc, argv)) return status;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(9);
    QApplication::setFont(font);
    buttons();
    time_entries();
    sliders();
    check_list();
    tabs();
    texts();
    return tonvale::tools::report_pictures();
}

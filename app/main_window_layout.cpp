// The controls of the main window at their template places, and their skin.

#include <algorithm>
#include <iterator>

#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

#include "app/app_settings.h"
#include "app/conversion_launcher.h"
#include "app/main_window.h"
#include "app/waveform_presenter.h"
#include "app/window_labels.h"
#include "controls/accessibility.h"
#include "controls/bitmap_slider.h"
#include "controls/check_list.h"
#include "controls/control_button.h"
#include "controls/hyper_link.h"
#include "controls/mode_tab_bar.h"
#include "controls/time_edit.h"
#include "platform/dialog_units.h"
#include "platform/resources.h"
#include "platform/services.h"

namespace tonvale {

using platform::Artwork;

namespace {

// Template 102 is laid out in dialog units of a 9-point font.
constexpr int kFontPoints = 9;
constexpr int kWidthDu = 455;
constexpr int kHeightDu = 270;

}  // namespace

void MainWindow::create_controls() {
    QFont font = this->font();
    font.setPointSize(kFontPoints);
    setFont(font);
    // The template's size is the default and the smallest; the window grows
    // from there (follow_window_size).
    default_size_ = platform::DialogUnits(font).size(kWidthDu, kHeightDu);
    setMinimumSize(default_size_);
    resize(default_size_);
    laid_out_size_ = default_size_;
    // A window of its own on the desktop: it can be maximised and minimised.
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    create_template_controls();
    fit_one_line_heights();
}

void MainWindow::place(QWidget* w, Control control, int x, int y, int cx, int cy, bool visible) {
    controls_[control] = w;
    w->setGeometry(platform::DialogUnits(font()).rect(x, y, cx, cy));
    w->setVisible(visible);
}

ControlButton* MainWindow::create_button(Control control, int x, int y, int cx, int cy,
                                         bool visible) {
    auto* b = new ControlButton(this);
    place(b, control, x, y, cx, cy, visible);
    connect(b, &ControlButton::clicked, this, [this, control] { button_clicked(control); });
    return b;
}

QLabel* MainWindow::create_label(Control control, const QString& text, int x, int y, int cx,
                                 int cy) {
    auto* l = new QLabel(text, this);
    // At the start of the line: the left, or the right in a right-to-left
    // language, where the layout is mirrored and the fields lie to its left.
    l->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    place(l, control, x, y, cx, cy);
    return l;
}

// In template order: later controls lie above earlier ones, and the focus
// moves through them in this order.
void MainWindow::create_template_controls() {
    const QString zero = QStringLiteral("00:00:00.000");
    add_button_ = create_button(kAdd, 384, 29, 63, 31);
    find_target_button_ = create_button(kFindTarget, 335, 227, 53, 20);
    browse_button_ = create_button(kBrowse, 300, 227, 34, 20);
    remove_button_ = create_button(kRemove, 384, 59, 63, 29);
    about_button_ = create_button(kAbout, 384, 89, 63, 31);
    merge_button_ = create_button(kMerge, 393, 186, 54, 64, false);
    file_list_ = new CheckList(this);
    place(file_list_, kFileList, 7, 14, 374, 184, false);
    group_box_ = new QGroupBox(this);
    place(group_box_, kGroup, 7, 189, 378, 31);
    group_box_->lower();
    play_button_ = create_button(kPlay, 65, 196, 22, 20);
    stop_button_ = create_button(kStop, 87, 196, 23, 20);
    position_slider_ = new BitmapSlider(this);
    place(position_slider_, kSlider, 7, 14, 359, 22);
    create_label(kPosition, QStringLiteral("00:00:00.000 /"), 229, 201, 49, 8);
    create_label(kStartLabel, QString(), 7, 156, 53, 8);
    create_label(kEndLabel, QString(), 137, 157, 58, 8);
    end_point_button_ = create_button(kEndPoint, 135, 196, 23, 20);
    start_point_button_ = create_button(kStartPoint, 111, 196, 21, 20);
    create_label(kLengthLabel, QString(), 272, 157, 52, 8);
    create_label(kClipLength, zero, 331, 156, 53, 10)
        ->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    create_label(kOutputLabel, QString(), 7, 233, 32, 10);
    mode_tab_ = new ModeTabBar(this);
    place(mode_tab_, kModeTab, 6, 1, 190, 16);
    create_label(kFileEnd, zero, 282, 201, 52, 8);
    play_selection_button_ = create_button(kPlaySelection, 159, 196, 25, 20);
    title_link_ = new HyperLink(this);
    place(title_link_, kTitleLink, 202, 4, 124, 8);
    setting_button_ = create_button(kSetting, 384, 120, 63, 31, false);
    clip_start_text_ = new QLineEdit(this);
    place(clip_start_text_, kClipStartText, 158, 243, 54, 14, false);
    clip_end_text_ = new QLineEdit(this);
    place(clip_end_text_, kClipEndText, 246, 243, 54, 14, false);
    create_label(kHint, QString(), 7, 175, 292, 8);
    output_box_ = new LabelledComboBox(this);
    output_box_->setEditable(true);
    output_box_->setInsertPolicy(QComboBox::InsertAlphabetically);
    place(output_box_, kOutputBox, 49, 231, 248, 12);
    create_label(kFileText, QString(), 7, 249, 440, 8)->setTextFormat(Qt::PlainText);
    convert_button_ = create_button(kConvert, 394, 184, 53, 64);
    create_label(kLanguageLabel, QString(), 360, 4, 35, 8);
    language_combo_ = new LabelledComboBox(this);
    place(language_combo_, kLanguageCombo, 399, 2, 48, 30);
    remove_all_button_ = create_button(kRemoveAll, 384, 89, 63, 31, false);
    up_button_ = create_button(kUp, 140, 200, 70, 30, false);
    down_button_ = create_button(kDown, 210, 200, 70, 30, false);
    // Below About, where the merge mode shows Settings.
    split_button_ = create_button(kSplit, 384, 120, 63, 31);
    // Under the waveform: the selection's own commands and the count of
    // stretches the merge list holds.
    cut_out_button_ = create_button(kCutOut, 7, 128, 63, 25);
    to_merge_list_button_ = create_button(kToMergeList, 75, 128, 63, 25);
    create_label(kStretchCount, QString(), 145, 137, 220, 8);
}

namespace {

// Which edges of the window a control keeps its distance to. Horizontally
// (the window's start and end swap in a right-to-left language, but for the
// player's row, which reads left to right in every language): the start
// edge, the end edge, both (the control grows), or neither (it stays
// centred). Vertically: the top, the bottom, or both.
enum class Edge { Start, End, Both, Centre };

struct Anchor {
    MainWindow::Control control;
    Edge horizontal;
    Edge vertical;
    bool player_row = false;
};

// Everything in the right column keeps to the right edge; what lies under
// the waveform or the merge list keeps to the bottom edge; the waveform, the
// merge list, the player's frame, the output box and the file line grow.
constexpr Anchor kAnchors[] = {
    {MainWindow::kAdd, Edge::End, Edge::Start},
    {MainWindow::kRemove, Edge::End, Edge::Start},
    {MainWindow::kAbout, Edge::End, Edge::Start},
    {MainWindow::kRemoveAll, Edge::End, Edge::Start},
    {MainWindow::kSetting, Edge::End, Edge::Start},
    {MainWindow::kSplit, Edge::End, Edge::Start},
    {MainWindow::kLanguageLabel, Edge::End, Edge::Start},
    {MainWindow::kLanguageCombo, Edge::End, Edge::Start},
    {MainWindow::kConvert, Edge::End, Edge::End},
    {MainWindow::kMerge, Edge::End, Edge::End},
    {MainWindow::kModeTab, Edge::Start, Edge::Start},
    {MainWindow::kTitleLink, Edge::Start, Edge::Start},
    {MainWindow::kSlider, Edge::Both, Edge::Both},
    {MainWindow::kFileList, Edge::Both, Edge::Both},
    {MainWindow::kCutOut, Edge::Start, Edge::End},
    {MainWindow::kToMergeList, Edge::Start, Edge::End},
    {MainWindow::kStretchCount, Edge::Start, Edge::End},
    {MainWindow::kStartLabel, Edge::Start, Edge::End},
    {MainWindow::kStartTime, Edge::Start, Edge::End},
    {MainWindow::kEndLabel, Edge::Start, Edge::End},
    {MainWindow::kEndTime, Edge::Start, Edge::End},
    {MainWindow::kLengthLabel, Edge::End, Edge::End},
    {MainWindow::kClipLength, Edge::End, Edge::End},
    {MainWindow::kHint, Edge::Start, Edge::End},
    {MainWindow::kGroup, Edge::Both, Edge::End, true},
    {MainWindow::kPlay, Edge::Start, Edge::End, true},
    {MainWindow::kStop, Edge::Start, Edge::End, true},
    {MainWindow::kStartPoint, Edge::Start, Edge::End, true},
    {MainWindow::kEndPoint, Edge::Start, Edge::End, true},
    {MainWindow::kPlaySelection, Edge::Start, Edge::End, true},
    {MainWindow::kPosition, Edge::End, Edge::End, true},
    {MainWindow::kFileEnd, Edge::End, Edge::End, true},
    {MainWindow::kUp, Edge::Centre, Edge::End},
    {MainWindow::kDown, Edge::Centre, Edge::End},
    {MainWindow::kClipStartText, Edge::Start, Edge::End},
    {MainWindow::kClipEndText, Edge::Start, Edge::End},
    {MainWindow::kOutputLabel, Edge::Start, Edge::End},
    {MainWindow::kOutputBox, Edge::Both, Edge::End},
    {MainWindow::kBrowse, Edge::End, Edge::End},
    {MainWindow::kFindTarget, Edge::End, Edge::End},
    {MainWindow::kFileText, Edge::Both, Edge::End},
};

// `r` along one axis from a window `from` long to one `to` long.
void follow(QRect& r, Edge edge, int from, int to, bool horizontal) {
    const int grown = to - from;
    // Halves of the whole lengths, so that many small steps add up exactly.
    const int centre_shift = to / 2 - from / 2;
    const int shift = edge == Edge::End ? grown : edge == Edge::Centre ? centre_shift : 0;
    if (horizontal) {
        r.translate(shift, 0);
        if (edge == Edge::Both) r.setWidth(r.width() + grown);
    } else {
        r.translate(0, shift);
        if (edge == Edge::Both) r.setHeight(r.height() + grown);
    }
}

}  // namespace

void MainWindow::follow_window_size() {
    const QSize now = size();
    if (!controls_placed_ || now == laid_out_size_) return;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (const Anchor& a : kAnchors) {
        QWidget* w = control(a.control);
        if (!w) continue;
        Edge horizontal = a.horizontal;
        if (rtl && !a.player_row && horizontal == Edge::Start)
            horizontal = Edge::End;
        else if (rtl && !a.player_row && horizontal == Edge::End)
            horizontal = Edge::Start;
        QRect r = w->geometry();
        follow(r, horizontal, laid_out_size_.width(), now.width(), true);
        follow(r, a.vertical, laid_out_size_.height(), now.height(), false);
        if (w == position_slider_ && waveform_) {
            // The channel's pictures give the slider its size.
            position_slider_->move(r.topLeft());
            waveform_->set_channel_size(r.size());
        } else {
            w->setGeometry(r);
        }
    }
    laid_out_size_ = now;
    place_recent_button();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    follow_window_size();
}

void MainWindow::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() != QEvent::PaletteChange || !waveform_) return;
    // After the skin's palette has reached every control (the slider's tells
    // the waveform its scheme), once per switch.
    QTimer::singleShot(0, this, [this] {
        const bool dark = position_slider_->palette().color(QPalette::Window).lightness() < 128;
        if (dark == waveform_dark_) return;
        waveform_dark_ = dark;
        waveform_->set_channel_size(position_slider_->size());
    });
}

void MainWindow::place_recent_button() {
    if (!recent_button_) return;
    // In the margin beside Add, on the side of the window's edge.
    const QRect add = add_button_->geometry();
    const int width = std::max(8, platform::DialogUnits(font()).rect(0, 0, 6, 1).width());
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRect r(rtl ? add.left() - width : add.right() + 1, add.top(), width, add.height());
    recent_button_->setGeometry(r);
}

void MainWindow::fit_one_line_heights() {
    // One-line controls take their font's height, not the template's box.
    for (QWidget* w :
         {static_cast<QWidget*>(output_box_), static_cast<QWidget*>(language_combo_)}) {
        QRect r = w->geometry();
        r.setHeight(w->sizeHint().height());
        w->setGeometry(r);
    }
    for (QLabel* l : findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        if (l->frameStyle() != QFrame::NoFrame) continue;
        QRect r = l->geometry();
        r.setHeight(std::max(r.height(), l->fontMetrics().height()));
        l->setGeometry(r);
    }
}

void MainWindow::button_clicked(Control control) {
    static const struct {
        Control button;
        void (MainWindow::*command)();
    } commands[] = {
        {kAdd, &MainWindow::add_files},
        {kFindTarget, &MainWindow::open_output_folder},
        {kBrowse, &MainWindow::browse_output_folder},
        {kRemove, &MainWindow::remove_file},
        {kAbout, &MainWindow::open_home_page},
        {kSetting, &MainWindow::open_format_settings},
        {kPlay, &MainWindow::toggle_playback},
        {kStop, &MainWindow::stop},
        {kEndPoint, &MainWindow::set_end_point},
        {kStartPoint, &MainWindow::set_start_point},
        {kPlaySelection, &MainWindow::play_selection},
        {kRemoveAll, &MainWindow::remove_all_rows},
        {kUp, &MainWindow::move_row_up},
        {kDown, &MainWindow::move_row_down},
        {kConvert, &MainWindow::launch_cut},
        {kMerge, &MainWindow::launch_merge},
        {kSplit, &MainWindow::split_file},
        {kCutOut, &MainWindow::cut_out_selection},
        {kToMergeList, &MainWindow::add_selection_to_merge_list},
    };
    for (const auto& c : commands)
        if (c.button == control) return (this->*c.command)();
}

void MainWindow::launch_cut() { launcher_->launch_cut(); }

void MainWindow::launch_merge() { launcher_->launch_merge(); }

void MainWindow::set_button_images(ControlButton* button, Artwork normal, Artwork hover) {
    button->setEnabled(false);
    button->set_images(hover, normal, normal, hover);
    button->setEnabled(true);
}

void MainWindow::skin_controls() {
    // Each button's outline is its normal picture's; pressed, it looks normal.
    struct Skin {
        ControlButton* button;
        Artwork normal, hover;
    };
    const Skin skins[] = {
        {convert_button_, Artwork::StartButton, Artwork::StartButtonHover},
        {add_button_, Artwork::AddButton, Artwork::AddButtonHover},
        {remove_button_, Artwork::RemoveButton, Artwork::RemoveButtonHover},
        {browse_button_, Artwork::BrowseButton, Artwork::BrowseButtonHover},
        {find_target_button_, Artwork::OpenFolderButton, Artwork::OpenFolderButtonHover},
        {setting_button_, Artwork::SettingsButton, Artwork::SettingsButtonHover},
        {about_button_, Artwork::AboutButton, Artwork::AboutButtonHover},
        {merge_button_, Artwork::StartButton, Artwork::StartButtonHover},
        {play_button_, Artwork::PlayButtonDisabled, Artwork::PlayButtonDisabled},
        {stop_button_, Artwork::StopButtonDisabled, Artwork::StopButtonDisabled},
        {start_point_button_, Artwork::StartPointButton, Artwork::StartPointButtonHover},
        {end_point_button_, Artwork::EndPointButton, Artwork::EndPointButtonHover},
        {play_selection_button_, Artwork::PlaySelectionButton, Artwork::PlaySelectionButtonHover},
        {remove_all_button_, Artwork::ClearButton, Artwork::ClearButtonHover},
        {up_button_, Artwork::UpButton, Artwork::UpButtonHover},
        {down_button_, Artwork::DownButton, Artwork::DownButtonHover},
        {split_button_, Artwork::SettingsButton, Artwork::SettingsButtonHover},
        {cut_out_button_, Artwork::RemoveButton, Artwork::RemoveButtonHover},
        {to_merge_list_button_, Artwork::AddButton, Artwork::AddButtonHover},
    };
    for (const Skin& s : skins) {
        // A button is as large as its picture, at its template place.
        const QSize picture = platform::bitmap(s.normal).size();
        if (!picture.isEmpty()) s.button->resize(picture);
        s.button->set_shape_from_image(s.normal, 1);
        s.button->set_shape_image(s.normal, 0);
        s.button->set_images(s.hover, s.normal, s.normal, s.hover);
    }
    place_output_row();
    play_button_->setEnabled(false);
    stop_button_->setEnabled(false);

    position_slider_->load_channel_bitmaps(Artwork::SliderChannel, Artwork::SliderChannelSelected,
                                           false, QColor(0, 0, 0, 0), 0, 0);
    position_slider_->load_thumb_bitmaps(Artwork::SliderThumb, Artwork::SliderThumb, true, QColor(),
                                         0, 0);
    position_slider_->show_focus_frame(false, false);
    position_slider_->set_limits(0, 10000, false);
    position_slider_->set_position(0);
    position_slider_->set_margins(0, -1, 2, 0);
    position_slider_->setEnabled(false);
    position_slider_->setCursor(platform::hand_cursor());
}

void MainWindow::place_output_row() {
    // The output row: box, Browse and Find Target side by side, clear of
    // Convert, whatever the pictures' widths.
    const int gap = 4;
    QRect find = find_target_button_->geometry();
    find.moveRight(std::min(find.right(), convert_button_->geometry().left() - 2 * gap));
    find_target_button_->setGeometry(find);
    QRect browse = browse_button_->geometry();
    browse.moveRight(std::min(browse.right(), find.left() - gap));
    browse_button_->setGeometry(browse);
    QRect box = output_box_->geometry();
    box.setRight(std::min(box.right(), browse.left() - gap));
    box.moveTop(browse.center().y() - box.height() / 2);
    output_box_->setGeometry(box);
    if (QWidget* label = control(kOutputLabel)) {
        QRect r = label->geometry();
        r.moveTop(browse.center().y() - r.height() / 2);
        label->setGeometry(r);
    }
}

void MainWindow::create_time_controls() {
    // Each control sits right of its label, 3 pixels above the label's top.
    auto create = [this](Control label_control, Control time_control) -> TimeEdit* {
        QWidget* label = control(label_control);
        auto* t = new TimeEdit(this);
        controls_[time_control] = t;
        const QRect r = label->geometry();
        t->setGeometry(r.right() + 1, r.top() - 3, 125, 25);
        t->set_digit_font(font(), false);
        t->setEnabled(false);
        t->show();
        return t;
    };
    start_time_control_ = create(kStartLabel, kStartTime);
    end_time_control_ = create(kEndLabel, kEndTime);
}

void MainWindow::set_play_look() {
    set_button_images(play_button_, Artwork::PlayButton, Artwork::PlayButtonHover);
}

void MainWindow::set_pause_look() {
    set_button_images(play_button_, Artwork::PauseButton, Artwork::PauseButtonHover);
}

void MainWindow::set_loaded_looks() {
    set_play_look();
    set_button_images(stop_button_, Artwork::StopButton, Artwork::StopButtonHover);
}

// A right-to-left language mirrors the window: each control takes the
// mirror image of its place. The player's row (its buttons and times) moves
// as one piece and keeps its order, and the waveform with its time axis keeps
// running from left to right, as audio editors do; the time boxes read as
// times do. Called once the controls are placed and after each language
// switch; a change of direction flips the places, so it can go back and forth.
void MainWindow::apply_language_direction() {
    const Qt::LayoutDirection direction =
        app::text(texts::cut_tab).isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    // These read left to right in every language.
    const Control player_row[] = {kGroup,    kPlay,          kStop,     kStartPoint,
                                  kEndPoint, kPlaySelection, kPosition, kFileEnd};
    for (Control id : player_row) control(id)->setLayoutDirection(Qt::LeftToRight);
    for (QWidget* w :
         {static_cast<QWidget*>(position_slider_), static_cast<QWidget*>(start_time_control_),
          static_cast<QWidget*>(end_time_control_)})
        w->setLayoutDirection(Qt::LeftToRight);
    // The labels' texts sit at the start of their boxes, whatever their own
    // direction (a path in the file line too).
    const bool rtl = direction == Qt::RightToLeft;
    for (QLabel* l : findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        const bool own_direction = l->testAttribute(Qt::WA_SetLayoutDirection);
        if (l == title_link_ || own_direction) continue;  // the player row's times
        l->setAlignment(Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft) |
                        (l->alignment() & Qt::AlignVertical_Mask));
    }
    // The title link keeps its start edge when its text changes width.
    title_link_->setAlignment((direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) |
                              Qt::AlignVCenter);
    if (direction == layoutDirection()) return;

    // The places are mirrored within the size they were laid out for.
    const int width = laid_out_size_.width();
    QRect row;
    for (Control id : player_row) row |= control(id)->geometry();
    const int row_shift = (width - row.x() - row.width()) - row.x();
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const Control id = control_of(w);
        if (id == kControlCount) continue;
        QRect r = w->geometry();
        if (std::find(std::begin(player_row), std::end(player_row), id) != std::end(player_row))
            r.moveLeft(r.x() + row_shift);
        else
            r.moveLeft(width - r.x() - r.width());
        w->setGeometry(r);
    }
    setLayoutDirection(direction);
    place_recent_button();
    order_tabs_by_layout(*this);
}

void MainWindow::set_text_if_changed(Control control, const QString& text) {
    QWidget* w = this->control(control);
    if (auto* l = qobject_cast<QLabel*>(w)) {
        if (l->text() != text) l->setText(text);
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        if (e->text() != text) e->setText(text);
    }
}

}  // namespace tonvale

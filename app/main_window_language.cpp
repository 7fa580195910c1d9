// Language texts on the window, the language switch and the tooltips.

#include <QComboBox>
#include <QLabel>

#include "app/app_settings.h"
#include "app/main_window.h"
#include "app/merge_list.h"
#include "app/window_labels.h"
#include "controls/control_button.h"
#include "controls/hyper_link.h"
#include "controls/mode_tab_bar.h"
#include "platform/services.h"

namespace tonvale {

// The position of an entry in the combo is later used as an index into language_file_names(), so
// read_language_names() must give the names in the same order as the files. Call this once per
// window: each call adds another connection.
void MainWindow::fill_language_combo() {
    language_combo_->clear();
    const QStringList names = app::read_language_names();
    for (int i = 0; i < names.size(); ++i) language_combo_->insertItem(i, names[i]);
    app::set_language_file(app::read_language_file());
    // Exact comparison: a name differing only in letter case selects nothing.
    language_combo_->setCurrentIndex(app::language_file_names().indexOf(app::language_file()));
    // activated fires only when the user picks an entry, so the setCurrentIndex() above does not
    // start a language switch.
    connect(language_combo_, &QComboBox::activated, this, [this](int p) { switch_language(p); });
}

// Takes the combo's position as an index into the language files. A position out of range, such as
// -1, keeps the current file, which is still saved and loaded again.
void MainWindow::switch_language(int position) {
    const QStringList files = app::language_file_names();
    if (position >= 0 && position < files.size()) app::set_language_file(files[position]);
    app::write_language_file(app::language_file());
    load_language();
}

// Puts every text set here into the current language file's language. It runs again on each
// switch, so its steps must bear repeating.
void MainWindow::load_language() {
    using app::text;
    // The merge rows' statuses are written in the language of their day:
    // those that are one of these texts follow the switch.
    const LanguageKey* const statuses[] = {&texts::status_ready, &texts::row_done,
                                           &texts::row_failed};
    QStringList old_statuses;
    // The old texts must be collected before load_language_texts() runs, because text() answers
    // from the loaded language and the rows could no longer be matched afterwards.
    for (const LanguageKey* key : statuses) old_statuses.push_back(text(*key));
    app::load_language_texts(app::language_file());
    for (int row = 0; row < merge_list_->row_count(); ++row) {
        const int k =
            static_cast<int>(old_statuses.indexOf(merge_list_->text(row, MergeList::kStatus)));
        // The index found among the old texts picks the key for the new one: a row whose status
        // equals old_statuses[1] gets the new text of row_done. A status that matches none gives
        // -1 and stays as it is.
        if (k >= 0) merge_list_->set_text(row, MergeList::kStatus, text(*statuses[k]));
    }

    const struct {
        Control id;
        const LanguageKey& text;
    } labels[] = {
        {kStartLabel, texts::start_time_label},   {kEndLabel, texts::end_time_label},
        {kLengthLabel, texts::clip_length_label}, {kOutputLabel, texts::output_label},
        {kHint, texts::time_entry_tip},           {kLanguageLabel, texts::language_label}};
    // An id whose control is not a QLabel is skipped by the cast.
    for (const auto& l : labels)
        if (auto* label = qobject_cast<QLabel*>(control(l.id))) label->setText(text(l.text));

    QFont link_font = font();
    link_font.setPointSize(10);
    title_link_->setFont(link_font);
    title_link_->setText(text(texts::title_link));
    // The link is attached on the first load only; later switches just renew its font, text and
    // target.
    if (!title_link_attached_) {
        title_link_->attach();
        title_link_attached_ = true;
    }
    // The help address is itself a language text, so the target can differ from one language to
    // the next and is resolved anew.
    title_link_->set_link_target(app::resolve_program_url(text(texts::help_address)));
    title_link_->set_underline_mode(1);
    title_link_->set_open_failure_text(text(texts::link_not_opened));
    platform::set_message_box_ok_text(text(texts::ok));

    merge_list_->set_headers({QString(), text(texts::column_source), text(texts::column_start),
                              text(texts::column_end), text(texts::column_format),
                              text(texts::column_status)});

    split_button_->set_caption(text(texts::split_button));
    // The stretch count is a language text with the number filled in, so it has to be built again
    // after the switch.
    show_merge_stretches();
    mode_tab_->setTabText(0, text(texts::cut_tab));
    mode_tab_->setTabText(1, text(texts::merge_tab));
    // Both tabs share the control's width (two 309-pixel tabs would not fit
    // the control the template gives them).
    mode_tab_->set_item_size(QSize(mode_tab_->width() / 2, mode_tab_->height()));
    mode_tab_->set_background_colour(palette().color(QPalette::Window));  // the skin's ground
    mode_tab_->set_paint_mode(ModeTabBar::PaintMode::Everything);

    show_desktop_texts();
    label_controls(*this);
    // The direction is applied only once the controls have been placed; a load before that leaves
    // it alone.
    if (controls_placed_) apply_language_direction();
}

// The text is looked up at each call, so a tip follows both the language and the playback state
// without being stored.
QString MainWindow::tooltip_text(Control id) const {
    using app::text;
    switch (id) {
        case kAdd:
            return text(texts::add_tip);
        case kRemoveAll:
            return text(texts::remove_all_tip);
        case kPlay:
            // The same button plays and pauses: it offers the pause tip only while the state is
            // Playing, and the play tip in every other state.
            return playback_->state() == PlaybackController::State::Playing ? text(texts::pause_tip)
                                                                            : text(texts::play_tip);
        case kConvert:
            return text(texts::cut_tip);
        case kFindTarget:
            return text(texts::open_folder_tip);
        case kBrowse:
            return text(texts::choose_folder_tip);
        case kRemove:
            return text(texts::remove_tip);
        case kAbout:
            return text(texts::help_tip);
        case kMerge:
            return text(texts::merge_tip);
        case kFileList:
            return text(texts::file_list_tip);
        case kSetting:
            return text(texts::settings_tip);
        case kStop:
            return text(texts::stop_tip);
        case kSlider:
            return text(texts::slider_tip);
        case kEndPoint:
            return text(texts::set_end_tip);
        case kStartPoint:
            return text(texts::set_start_tip);
        case kPlaySelection:
            return text(texts::play_selection_tip);
        case kDown:
            return text(texts::move_down_tip);
        case kUp:
            return text(texts::move_up_tip);
        case kSplit:
            return text(texts::split_tip);
        case kCutOut:
            return text(texts::cut_out_tip);
        case kToMergeList:
            return text(texts::to_merge_list_tip);
        // Controls without a tip, such as kHint or kPosition, give an empty string.
        default:
            return {};
    }
}

}  // namespace tonvale

// Language texts on the window, the language switch and the tooltips.

#include <QComboBox>
#include <QLabel>

#include "app/app_settings.h"
#include "app/brellix_dlg.h"
#include "controls/check_list_ctrl.h"
#include "controls/en_tab_ctrl.h"
#include "controls/hyper_link.h"

namespace tonvale {

// The box's entries and language_file_names() are tied only by position: entry i stands for file
// i, so neither list can be reordered alone.
void CBrellixDlg::fill_language_combo() {
    language_combo_->clear();
    const QStringList names = app::read_language_names();
    for (int i = 0; i < names.size(); ++i) language_combo_->insertItem(i, names[i]);
    // This only records the name, which the index lookup below needs; the texts themselves change
    // in load_language().
    app::set_language_file(app::read_language_file());
    // Exact comparison: a name differing only in letter case selects nothing.
    language_combo_->setCurrentIndex(app::language_file_names().indexOf(app::language_file()));
    // activated fires for a user's choice and not for setCurrentIndex(), so the initial selection
    // writes nothing. Call this once per window: another call would add a second connection, and
    // each choice would then switch twice.
    connect(language_combo_, &QComboBox::activated, this, [this](int p) { switch_language(p); });
}

void CBrellixDlg::switch_language(int position) {
    const QStringList files = app::language_file_names();
    // A position that has no file leaves the current name as it was, and that name is then written
    // and loaded again.
    if (position >= 0 && position < files.size()) app::set_language_file(files[position]);
    app::write_language_file(app::language_file());
    load_language();
}

void CBrellixDlg::load_language() {
    // The texts must be loaded first, because every text() call below reads from the loaded table.
    app::load_language_texts(app::language_file());
    using app::text;

    const struct {
        int id;
        const char* key;
    } labels[] = {{kStartLabel, "ksjq"}, {kEndLabel, "jsjq"}, {kLengthLabel, "jqsj"},
                  {kOutputLabel, "output"}, {kHint, "nykyzjsr"}, {kLanguageLabel, "yy"}};
    for (const auto& l : labels)
        if (auto* label = qobject_cast<QLabel*>(control(l.id))) label->setText(text("JIEMIAN", l.key));

    QFont link_font = font();
    link_font.setPointSize(10);
    title_link_->setFont(link_font);
    title_link_->setText(text("JIEMIAN", "zysybrj"));
    // load_language() runs again on each language switch; the flag limits Attach() to the first
    // run.
    if (!title_link_attached_) {
        title_link_->Attach();
        title_link_attached_ = true;
    }
    // The address is itself a text of the language file, so the target is set again on every load.
    title_link_->SetLinkTarget(app::resolve_program_url(text("APPLICATION", "url")));
    title_link_->SetUnderlineMode(1);

    // The array index is the column number, and the null entry gives the first column an empty
    // heading.
    const char* const headers[] = {nullptr, "ywj", "kssj", "jssj", "scgs", "zt"};
    for (int c = 0; c < 6; ++c)
        file_list_->headerItem()->setText(c, headers[c] ? text("JIEMIAN", headers[c]) : QString());

    mode_tab_->setTabText(0, text("JIEMIAN", "mp3jq"));
    mode_tab_->setTabText(1, text("JIEMIAN", "mp3hb"));
    // Both tabs share the control's width (two 309-pixel tabs would not fit
    // the control the template gives them).
    mode_tab_->SetItemSize(QSize(mode_tab_->width() / 2, mode_tab_->height()));
    mode_tab_->SetBackgroundColour(QColor(0xBB, 0xDE, 0xFB));
    mode_tab_->SetPaintMode(2);

    setWindowTitle(text("APPLICATION", "name") + QLatin1Char(' ') + text("APPLICATION", "version"));
}

// Looks the text up at each call, so a tooltip follows a language switch or a change of
// play_button_state_ without being stored. The section matters as much as the key: kRemoveAll,
// kFileList, kDown and kUp use JIEMIAN, the others HINT. An id without a case gives an empty
// string.
QString CBrellixDlg::tooltip_text(int id) const {
    using app::text;
    switch (id) {
    case kAdd: return text("HINT", "tjspwj");
    case kRemoveAll: return text("JIEMIAN", "scsywj");
    case kPlay:
        return play_button_state_ == QLatin1String("PLAY") ? text("HINT", "bf")
                                                            : text("HINT", "zanting");
    case kConvert: return text("HINT", "ksjq");
    case kFindTarget: return text("HINT", "dkml");
    case kBrowse: return text("HINT", "szscml");
    case kRemove: return text("HINT", "sc");
    case kAbout: return text("HINT", "bz");
    case kMerge: return text("HINT", "hbcygwj");
    case kFileList: return text("JIEMIAN", "tfwj");
    case kSetting: return text("HINT", "cssz");
    case kStop: return text("HINT", "bftz");
    case kSlider: return text("HINT", "djsbzj");
    case kEndPoint: return text("HINT", "szjsjqd");
    case kStartPoint: return text("HINT", "szksjqd");
    case kPlaySelection: return text("HINT", "bfjqdl");
    case kDown: return text("JIEMIAN", "down");
    case kUp: return text("JIEMIAN", "up");
    default: return {};
    }
}

}  // namespace tonvale

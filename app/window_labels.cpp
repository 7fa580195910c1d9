#include "app/window_labels.h"

#include <algorithm>
#include <vector>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "app/app_settings.h"
#include "app/keyboard_shortcuts.h"
#include "app/main_window.h"
#include "controls/control_button.h"

namespace tonvale {

namespace {

// The caption of each skinned button that has one (the others show icons).
struct Caption {
    MainWindow::Control control;
    const LanguageKey& text;
};
const Caption kCaptions[] = {
    {MainWindow::kAdd, texts::caption_add},
    {MainWindow::kRemove, texts::caption_remove},
    {MainWindow::kAbout, texts::caption_about},
    {MainWindow::kSetting, texts::caption_settings},
    {MainWindow::kRemoveAll, texts::caption_clear},
    {MainWindow::kUp, texts::caption_up},
    {MainWindow::kDown, texts::caption_down},
    {MainWindow::kConvert, texts::caption_start},
    {MainWindow::kMerge, texts::caption_start},
    {MainWindow::kFindTarget, texts::caption_open},
    {MainWindow::kCutOut, texts::caption_cut_out},
    {MainWindow::kToMergeList, texts::caption_to_merge_list},
};

// Controls named by the label beside them.
struct Labelled {
    MainWindow::Control control;
    MainWindow::Control label;
};
const Labelled kLabelled[] = {
    {MainWindow::kStartTime, MainWindow::kStartLabel},
    {MainWindow::kEndTime, MainWindow::kEndLabel},
    {MainWindow::kClipLength, MainWindow::kLengthLabel},
    {MainWindow::kOutputBox, MainWindow::kOutputLabel},
    {MainWindow::kLanguageCombo, MainWindow::kLanguageLabel},
};

// Controls whose tooltip says what to do with them, named shortly for
// assistive tools instead.
struct Named {
    MainWindow::Control control;
    const LanguageKey& text;
};
const Named kNamed[] = {
    {MainWindow::kSlider, texts::position_slider_name},
};

// Every control that takes the focus or tells something.
const MainWindow::Control kControls[] = {
    MainWindow::kAdd,           MainWindow::kRemove,        MainWindow::kAbout,
    MainWindow::kSetting,       MainWindow::kRemoveAll,     MainWindow::kUp,
    MainWindow::kDown,          MainWindow::kConvert,       MainWindow::kMerge,
    MainWindow::kFindTarget,    MainWindow::kBrowse,        MainWindow::kPlay,
    MainWindow::kStop,          MainWindow::kStartPoint,    MainWindow::kEndPoint,
    MainWindow::kPlaySelection, MainWindow::kSlider,        MainWindow::kFileList,
    MainWindow::kStartTime,     MainWindow::kEndTime,       MainWindow::kClipLength,
    MainWindow::kOutputBox,     MainWindow::kLanguageCombo, MainWindow::kModeTab,
    MainWindow::kCutOut,        MainWindow::kToMergeList,
};

QString label_text(const MainWindow& window, MainWindow::Control control) {
    const auto* label = qobject_cast<const QLabel*>(window.control(control));
    return label ? label->text().remove(QLatin1Char(':')).remove(QChar(0xFF1A)).trimmed()
                 : QString();
}

}  // namespace

void label_controls(MainWindow& window) {
    for (const Caption& c : kCaptions)
        if (auto* button = qobject_cast<ControlButton*>(window.control(c.control)))
            button->set_caption(app::text(c.text));
    for (const MainWindow::Control id : kControls) {
        QWidget* w = window.control(id);
        if (!w) continue;
        const QString tip = tooltip_with_keys(id, window.tooltip_text(id));
        w->setToolTip(tip);
        QString name;
        for (const Caption& c : kCaptions)
            if (c.control == id) name = app::text(c.text);
        for (const Labelled& l : kLabelled)
            if (l.control == id) name = label_text(window, l.label);
        for (const Named& n : kNamed)
            if (n.control == id) name = app::text(n.text);
        if (name.isEmpty()) name = window.tooltip_text(id);
        w->setAccessibleName(name);
        w->setAccessibleDescription(tip.isEmpty() ? name : tip);
        // The text box inside an editable combo box answers to the same name.
        if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->lineEdit())
            combo->lineEdit()->setAccessibleName(name);
    }
    // Each label is the buddy of its field: assistive tools read the field
    // as labelled by it.
    for (const Labelled& l : kLabelled)
        if (auto* label = qobject_cast<QLabel*>(window.control(l.label)))
            label->setBuddy(window.control(l.control));
}

void keep_labels_current(MainWindow& window) {
    label_controls(window);
    MainWindow* w = &window;
    QObject::connect(&window.playback(), &PlaybackController::state_changed, &window,
                     [w] { label_controls(*w); });
}

void order_tabs_by_layout(MainWindow& window) {
    std::vector<QWidget*> chain;
    for (QWidget* w : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->focusPolicy() & Qt::TabFocus) chain.push_back(w);
    // Rows of 12 pixels from the top, each from its start: the left, or the
    // right in a right-to-left language.
    const auto row = [](const QWidget* w) { return w->geometry().center().y() / 12; };
    const bool rtl = window.layoutDirection() == Qt::RightToLeft;
    std::stable_sort(chain.begin(), chain.end(), [&](const QWidget* a, const QWidget* b) {
        if (row(a) != row(b)) return row(a) < row(b);
        return rtl ? a->geometry().right() > b->geometry().right() : a->x() < b->x();
    });
    for (std::size_t i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}

}  // namespace tonvale

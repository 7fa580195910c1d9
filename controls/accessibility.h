#pragma once
// What the skinned controls tell assistive tools (screen readers, through
// Qt's accessibility bridge, AT-SPI on Linux). Qt's own interfaces know
// only Qt's widgets: a widget that draws itself would be a nameless object
// without a value. Here:
//   BitmapSlider      a slider; its value is the thumb's time in seconds,
//                     its value text the time as "hh:mm:ss.mmm"; setting the
//                     value moves the thumb as a key press does;
//   TimeEdit          an editable text holding the time as shown (its spin
//                     buttons left out: the text says it all); a tool may
//                     read it, move the cursor over it and replace it (the
//                     new text is taken as a paste is: a time as shown or
//                     plain seconds, junk changing nothing);
//   LabelledComboBox  a combo box named by its label (Qt's own combo box is
//                     named by the text it holds on Linux), its value the
//                     text it holds.
// The name of each is its accessible name (the window sets it from the label
// beside it, which is also the field's buddy).
// Threads: user-interface thread only.

#include <QComboBox>

namespace tonvale {

// Installs the interfaces above with QAccessible::installFactory; the
// controls call it when they are made (once per process is enough, later
// calls do nothing).
void install_control_accessibility();

// A combo box that assistive tools name by its accessible name, not by its
// text (otherwise a plain QComboBox).
class LabelledComboBox : public QComboBox {
    Q_OBJECT
  public:
    explicit LabelledComboBox(QWidget* parent = nullptr);
};

}  // namespace tonvale

#pragma once
// What the window's controls say about themselves, in the user's language:
// the skinned buttons' captions (drawn over their icon-only pictures), every
// control's tooltip (with its keys) through Qt's tooltip property, and its
// accessible name and description. Called at start and on each language
// switch. The tab order follows the layout: rows from the top, each row from
// the left (set once, after the controls are placed).
// UI thread only.

namespace tonvale {

class MainWindow;

void label_controls(MainWindow& window);
// Labels the controls now and again whenever the playback's state changes
// (Play's tooltip and description say Pause while playing).
void keep_labels_current(MainWindow& window);
void order_tabs_by_layout(MainWindow& window);

}  // namespace tonvale

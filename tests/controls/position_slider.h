#pragma once
// A BitmapSlider set up as the main window sets up its position slider, for
// the tests that drive one of their own (window thread only).

#include <QColor>
#include <gtest/gtest.h>

#include "controls/bitmap_slider.h"

namespace tonvale::test {

// Gives `slider` the window's own thumb (3 pixels, key colour from its pixel
// (0, 0)), no focus frame and the window's margins, with limits 0..1000 and
// the position at 0. The channel pictures are the caller's. A thumb that does
// not load fails the test: call it inside ASSERT_NO_FATAL_FAILURE.
inline void set_up_like_position_slider(BitmapSlider& slider) {
    ASSERT_TRUE(slider.load_thumb_bitmaps(platform::Artwork::SliderThumb,
                                          platform::Artwork::SliderThumb, true, QColor(), 0, 0));
    slider.show_focus_frame(false, false);
    slider.set_margins(0, -1, 2, 0);
    slider.set_limits(0, 1000, false);
    slider.set_position(0);
}

}  // namespace tonvale::test

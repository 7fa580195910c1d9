#pragma once
// Shared by the launch test programs: what the test services recorded, and
// the input the cut tests load.

#include <string>

#include <QStringList>

#include "tests/support/fixtures.h"
#include "tests/support/test_services.h"

namespace tonvale::test {

// The texts of the message boxes `s` recorded, in the order they were shown.
inline QStringList texts(const platform::TestServices& s) {
    QStringList out;
    for (const auto& m : s.messages) out << m.text;
    return out;
}

// A 440 Hz tone of 10 s, 44.1 kHz stereo MP3 (cached fixture).
inline std::string tone_mp3() {
    return fixture("launch_tone10.mp3", tone_args(440, 10, 44100, 2, "libmp3lame"));
}

}  // namespace tonvale::test

// The help page describes the window as it is: every control it names in
// bold is a caption on the window's button artwork or a text of the English
// language file (tabs, labels, tooltips, list texts).
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "i18n/language.h"
#include "tests/support/fixtures.h"

namespace tonvale::test {
namespace {

// The captions drawn on the window's buttons (the same in every language).
const std::set<std::string> kButtonCaptions = {"Add", "Remove", "About", "Clear", "Settings",
                                               "Up",  "Down",   "Start", "…",     "Open"};

TEST(Help, NamesOnlyControlsTheWindowHas) {
    const std::string page = read_file(source_dir() + "/res/help/index.html");
    ASSERT_FALSE(page.empty());
    const LanguageTexts english = LanguageTexts::read(source_dir() + "/res/languages/english.ini");
    std::set<std::string> known = kButtonCaptions;
    for (const LanguageKey& k : kLanguageKeys) known.insert(english.text(k.section, k.key));

    // Every <b>name</b> (no markup inside).
    int named = 0;
    for (std::size_t at = page.find("<b>"); at != std::string::npos; at = page.find("<b>", at)) {
        at += 3;
        const std::size_t end = page.find('<', at);
        if (end == std::string::npos || page.compare(end, 4, "</b>") != 0) continue;
        const std::string name = page.substr(at, end - at);
        EXPECT_TRUE(known.count(name))
            << "the help names \"" << name << "\", which the window does not show";
        ++named;
    }
    EXPECT_GT(named, 10);
    // Names of an older window.
    for (const char* gone : {"Convert", "Browse", "Find Target", "Remove All", "Merge</b>"})
        EXPECT_EQ(page.find(std::string("<b>") + gone), std::string::npos) << gone;
}

}  // namespace
}  // namespace tonvale::test

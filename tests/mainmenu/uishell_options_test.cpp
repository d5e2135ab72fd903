// The start menu's option pages, key list, typed characters, keys and mouse.
#include <gtest/gtest.h>

#include <string>

#include "mainmenu/uishell.h"

namespace uishell_options_test {

// ---- lines of the key list

struct KeyLineCase {
    const char* what;
    const char* name;
    std::int32_t first, second;
    bool flag;
    std::int32_t modifier;
    const char* unbound;
    std::string expected;
};

class KeyListLines : public ::testing::TestWithParam<KeyLineCase> {};

TEST_P(KeyListLines, FillTwentyEightColumnsWithTheBindingAtTheEnd) {
    const KeyLineCase& c = GetParam();
    const std::string line =
        CUIShell::KeyListLine(c.name, CUIShell::KeyBindingText(c.first, c.second, c.flag, c.modifier, c.unbound));
    EXPECT_EQ(line, c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeyListLines,
    ::testing::Values(
        // Key 30 has no name in the input manager's table: the name alone, padded out.
        KeyLineCase{"key 30 only", "Forward", 30, -1, false, -1, "T687", "Forward" + std::string(21, ' ')},
        KeyLineCase{"one named key", "Forward", 'W', -1, false, -1, "T687", "Forward" + std::string(20, ' ') + "W"},
        KeyLineCase{"two keys", "Jump", 32, 'J', false, -1, "T687", "Jump" + std::string(17, ' ') + "SPACE,J"},
        KeyLineCase{"an Alt combination", "Minimap", 256 + 'M', -1, false, -1, "T687",
                    "Minimap" + std::string(16, ' ') + "ALT+M"},
        KeyLineCase{"the modifier's + form", "Use", 'E', -1, true, 17, "T687",
                    "Use" + std::string(16, ' ') + "CONTROL+E"},
        KeyLineCase{"the modifier with two keys", "Use", 'E', 'F', true, 17, "T687",
                    "Use" + std::string(14, ' ') + "CONTROL+E,F"},
        KeyLineCase{"unbound shows text 687", "Talk", -1, -1, false, -1, "T687", "Talk" + std::string(20, ' ') + "T687"},
        KeyLineCase{"unbound ignores the modifier", "Talk", -1, 'X', true, 17, "T687",
                    "Talk" + std::string(20, ' ') + "T687"},
        KeyLineCase{"unbound without text 687", "Talk", -1, -1, false, -1, nullptr, "Talk" + std::string(24, ' ')},
        KeyLineCase{"exactly 28", "Lootrights: Faction", 240, -1, false, -1, "T687", "Lootrights: FactionMBUTTON 1"},
        KeyLineCase{"longer than 28 is not cut", "Lootrights: Faction", 240, 241, false, -1, "T687",
                    "Lootrights: FactionMBUTTON 1,MBUTTON 2"},
        KeyLineCase{"a name alone longer than 28", "A rather long action name here!", 'A', -1, false, -1, "T687",
                    "A rather long action name here!A"}),
    [](const ::testing::TestParamInfo<KeyLineCase>& info) { return "case" + std::to_string(info.index); });

// ---- lines of the quick messages

struct QuickLineCase {
    const char* what;
    const char* label;
    int letter;
    const char* message;
    std::string expected;
};

class QuickMessageLines : public ::testing::TestWithParam<QuickLineCase> {};

TEST_P(QuickMessageLines, ShowTheLetterAndAtMostTwentyCharacters) {
    const QuickLineCase& c = GetParam();
    EXPECT_EQ(CUIShell::QuickMessageLine(c.label, c.letter, c.message), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, QuickMessageLines,
    ::testing::Values(
        QuickLineCase{"empty", "T688", 0, "", "T688 'a'" + std::string(21, ' ')},
        QuickLineCase{"null message", "T688", 1, nullptr, "T688 'b'" + std::string(21, ' ')},
        QuickLineCase{"short", "T688", 2, "hello", "T688 'c'" + std::string(16, ' ') + "hello"},
        QuickLineCase{"twenty", "T688", 3, "abcdefghijklmnopqrst", "T688 'd' abcdefghijklmnopqrst"},
        QuickLineCase{"exactly 21: one space, cut to 20", "T688", 25, "abcdefghijklmnopqrstu",
                      "T688 'z' abcdefghijklmnopqrst"},
        QuickLineCase{"long", "T688", 4, "a message far longer than the list shows",
                      "T688 'e' a message far longer"},
        QuickLineCase{"no label", nullptr, 0, "hi", " 'a'" + std::string(19, ' ') + "hi"}),
    [](const ::testing::TestParamInfo<QuickLineCase>& info) { return "case" + std::to_string(info.index); });

}  // namespace uishell_options_test

// The text functions of the overlay and the information windows, as tables; the cut to a
// width is measured with the fixed-width test font on the engine.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "engine/Bitmap/gfxutil.h"
#include "iface/ifaceauxwindow.h"
#include "iface/ifacefontmanager.h"
#include "tests/support/guiscreen.h"
#include "tests/support/testfont.h"

namespace ifaceauxwindowtexttest {

// One table row. The name is printed with a failed comparison, and since EXPECT_EQ does not end
// the test, the rows behind a failed one still run.
struct TextCase {
    const char* name;
    std::string in;
    std::string out;
};

// The first byte of a word uses up the capital even when it has no upper case. In "\xe9t\xe9" the
// t comes second and stays small, just as the l does in "9lives".
TEST(AuxText, CapitalizeWordsUpperCasesTheFirstLetterOfEachWord) {
    const TextCase cases[] = {
        {"two words", "hello world", "Hello World"},
        {"blanks kept", " two  spaces\tand\ttabs", " Two  Spaces\tAnd\tTabs"},
        {"the rest kept", "mIxEd CASE", "MIxEd CASE"},
        {"a digit starts a word", "9lives cat", "9lives Cat"},
        {"a line break is white space", "a\nb", "A\nB"},
        {"bytes above 127 stay", "\xe9t\xe9 ok", "\xe9t\xe9 Ok"},
        {"empty", "", ""},
    };
    for (const TextCase& c : cases) EXPECT_EQ(CapitalizeWords(c.in), c.out) << c.name;
}

// With the flag set, blanks count as marks too, so " --[Vera]-- " loses its blanks, dashes and
// brackets in one go. Trimming stops at the first letter or digit from either end, which is why
// the dash and the blank inside "[a-b c]" survive.
TEST(AuxText, TrimTextRemovesBlanksOrEverythingButLettersAndDigitsAtBothEnds) {
    struct Case {
        const char* name;
        std::string in;
        bool alphanumeric;
        std::string out;
    };
    const Case cases[] = {
        {"blanks", "  a b \t\n", false, "a b"},
        {"marks stay without the flag", " --[Vera]-- ", false, "--[Vera]--"},
        {"marks go with it", " --[Vera]-- ", true, "Vera"},
        {"inside stays", "[a-b c]", true, "a-b c"},
        {"only marks", " *** ", true, ""},
        {"only blanks", "   ", false, ""},
        {"digits stay", "#42#", true, "42"},
        {"empty", "", true, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(TrimText(c.in, c.alphanumeric), c.out) << c.name;
}

// The search continues behind the inserted text. "aaa" with a -> aa therefore ends after three
// replacements with six letters; scanning the inserted text again would find the pattern without
// end.
TEST(AuxText, ReplaceAllGoesOnBehindEachReplacementAndLeavesTheTextForAnEmptyPattern) {
    struct Case {
        const char* name;
        std::string text, pattern, replacement, out;
    };
    const Case cases[] = {
        {"each occurrence", "aXbXc", "X", "--", "a--b--c"},
        {"a replacement holding the pattern is not scanned again", "aaa", "a", "aa", "aaaaaa"},
        {"overlaps left to right", "aaaa", "aa", "b", "bb"},
        {"removed", "Vera (GM)", " (GM)", "", "Vera"},
        {"not there", "Vera", "x", "y", "Vera"},
        {"an empty pattern changes nothing", "Vera", "", "y", "Vera"},
        {"an empty text", "", "a", "b", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ReplaceAll(c.text, c.pattern, c.replacement), c.out) << c.name;
    EXPECT_EQ(RemoveAll("a.b.c.", "."), "abc");
    EXPECT_EQ(RemoveAll("abc", ""), "abc");
}

// The first three flags give P, A, D and the last three R, C, S. The blank belongs to a first
// group that is not empty: flag 2 alone gives "D " with the blank at its end, flags 4 and 5 alone
// give "CS" without one. A value other than 0 counts as set, as 255 and 7 show.
TEST(AuxText, StatusLettersShowTheSetFlagsInTwoGroups) {
    struct Case {
        std::array<std::uint8_t, 6> flags;
        const char* out;
    };
    const Case cases[] = {
        {{0, 0, 0, 0, 0, 0}, "N/A"},     {{1, 1, 0, 1, 0, 0}, "PA R"}, {{0, 0, 1, 0, 0, 0}, "D "},
        {{0, 0, 0, 0, 1, 1}, "CS"},      {{1, 1, 1, 1, 1, 1}, "PAD RCS"}, {{255, 0, 0, 0, 0, 7}, "P S"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatStatusLetters(c.flags), c.out) << c.out;
}

class AuxTruncate : public ::testing::Test {
protected:
    void SetUp() override {
        // Start returns an empty string on success. A failed assertion here skips the test body,
        // but TearDown still runs, so it has to cope with a font that was never built; resetting
        // an empty optional does nothing.
        const std::string error = gui.Start();
        ASSERT_TRUE(error.empty()) << error;
        font.emplace(&*gui.screen.manager, 16);
        ASSERT_TRUE(font->Ok()) << "the fixed-width test font";
        glyphs = font->Font()->GetBitmap();
        w = font->CharWidth();
    }
    void TearDown() override {
        // The font was built on the screen's manager, so it goes before the screen is stopped.
        font.reset();
        gui.Stop();
    }

    testsupport::GuiScreen gui;
    std::optional<testsupport::TestFont> font;
    FONTBITMAP* glyphs = nullptr;
    std::int32_t w = 0;
};

// Characters are added until the text is wider than the limit, and the one that crosses it stays.
// At 3 * w the fourth crosses, giving "abcd". With the ellipsis the limit is one pixel less: at 3
// * w - 1 the third already crosses, giving "abc...".
TEST_F(AuxTruncate, TheCharacterThatMakesTheTextWiderIsKeptAndTheEllipsisFollows) {
    struct Case {
        const char* name;
        std::string text;
        std::int32_t chars;  // the width in characters
        std::int32_t extra;  // pixels beyond
        bool ellipsis;
        std::string out;
    };
    const Case cases[] = {
        {"fits", "abc", 3, 0, false, "abc"},
        {"fits with the ellipsis asked", "abc", 3, 0, true, "abc"},
        {"the fourth character is kept", "abcdef", 3, 0, false, "abcd"},
        {"the ellipsis takes a pixel off", "abcdef", 3, 0, true, "abc..."},
        {"one pixel more keeps the fourth", "abcdef", 3, 1, true, "abcd..."},
        {"no width keeps one", "abcdef", 0, 0, false, "a"},
        {"an empty text", "", 0, 0, true, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TruncateToWidth(c.text, c.chars * w + c.extra, glyphs, c.ellipsis), c.out) << c.name;

    // A thousand-character name stops at the width.
    const std::string name(1000, 'n');
    EXPECT_EQ(TruncateToWidth(name, 10 * w, glyphs, false), std::string(11, 'n'));
    EXPECT_EQ(TruncateToWidth(name, 10 * w, glyphs, true), std::string(10, 'n') + "...");
}

TEST_F(AuxTruncate, AFontThatCannotMeasureTheEllipsisOrNoFontKeepsTheText) {
    FONTBITMAP blank(nullptr, nullptr, 16, 16);  // measures every text as 0
    // The cases below rest on this zero width. Against a limit of -1 even a width of 0 is too
    // wide, so the text comes back whole although it does not fit.
    ASSERT_EQ(blank.GetTextWidth("...", 1.0f), 0);
    EXPECT_EQ(TruncateToWidth("abcdef", -1, &blank, true), "abcdef");
    EXPECT_EQ(TruncateToWidth("abcdef", -1, &blank, false), "abcdef");
    EXPECT_EQ(TruncateToWidth("abcdef", 1, nullptr, true), "abcdef");
}

}  // namespace ifaceauxwindowtexttest

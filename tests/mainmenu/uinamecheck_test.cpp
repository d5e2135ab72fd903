#include "mainmenu/uinamecheck.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace uinamecheck_test {

struct NameCase {
    const char* name;
    std::int32_t result;
};

TEST(NameCheck, EachRuleGivesItsCodeAndTheFirstFailingRuleWins) {
    const NameCase cases[] = {
        {"Al", 10},
        {"Bob", 0},
        {"A-b", 9},
        {"Xyz", 8},    // Y is no vowel
        {"Brrr", 8},   // no vowel comes before three equal characters
        {"Aeiou", 8},  // no letter that is not a vowel
        {"Bob7", 1},
        {"Anna-Maria Lee Kim", 2},
        {"-Anna", 3},
        {"Anna-", 3},
        {"Ann  Lee", 3},
        {"Baaab", 5},
        {"Strngthe", 6},
        {"Baeiou", 7},
        {"Jean Luc", 0},
        // Beyond the examples: the edges of each rule.
        {nullptr, 1},
        {"", 1},
        {"Jos\xe9", 1},  // a letter outside A-Z and a-z
        {"Ann_Lee", 1},
        {"Ab", 10},
        {"--", 10},  // separators are allowed characters: too short first
        {"A b", 9},
        {"Ab ", 9},     // three characters: 9 before the trailing separator's 3
        {"Ann-Lee-Kim", 2},
        {"O'Ne'il", 2},
        {"Ann-Lee Kim", 0},
        {"D'Arcy-Lee", 0},
        {"Anna--Lee", 2},  // two hyphens before two separators in a row
        {"Aaab", 0},       // upper and lower case differ
        {"Bcdfga", 6},
        {"Bcdfa", 0},      // four without a vowel
        {"Aeiob", 7},
        {"Baeob", 0},      // three vowels
        {"Kyle", 0},
        {"Yyy", 8},
    };
    for (const NameCase& c : cases) {
        CUINameCheck check;
        check.SetName(c.name);
        EXPECT_EQ(check.Check(), c.result) << (c.name ? c.name : "(null)");
    }
}

TEST(NameCheck, FormatGivesCapitalsAtTheStartAndAfterEachSeparator) {
    const struct {
        const char* typed;
        const char* shown;
    } cases[] = {
        {"mARY-jane", "Mary-Jane"},
        {"o'neil-SMITH", "O'Neil-Smith"},
        {"JEAN LUC", "Jean Luc"},
        {"bob", "Bob"},
    };
    for (const auto& c : cases) {
        CUINameCheck check;
        check.SetName(c.typed);
        ASSERT_EQ(check.Check(), 0) << c.typed;
        const char* shown = check.FormatName();
        ASSERT_NE(shown, nullptr) << c.typed;
        EXPECT_STREQ(shown, c.shown);
        EXPECT_STREQ(check.FormatName(), c.shown) << "formatting twice";
    }
}

TEST(NameCheck, FormatIsNullBeforeTheCheckAndForARefusedName) {
    CUINameCheck check;
    EXPECT_EQ(check.FormatName(), nullptr);
    check.SetName("mary");
    EXPECT_EQ(check.FormatName(), nullptr) << "not checked yet";
    check.SetName("Al");
    EXPECT_EQ(check.Check(), 10);
    EXPECT_EQ(check.FormatName(), nullptr);
    check.SetName(nullptr);
    EXPECT_EQ(check.Check(), 1);
    EXPECT_EQ(check.FormatName(), nullptr);
}

TEST(NameCheck, TheResultIsKeptUntilTheNextNameAndTheNameIsACopy) {
    char typed[] = "bob";
    CUINameCheck check;
    check.SetName(typed);
    std::strcpy(typed, "Al");  // the caller's buffer changes; the kept name does not
    EXPECT_EQ(check.Check(), 0);
    EXPECT_STREQ(check.FormatName(), "Bob");
    EXPECT_EQ(check.Check(), 0);

    check.SetName("Brrr");
    EXPECT_EQ(check.FormatName(), nullptr) << "a new name is unchecked";
    EXPECT_EQ(check.Check(), 8);
    check.SetName("Jean Luc");
    EXPECT_EQ(check.Check(), 0);
    EXPECT_STREQ(check.FormatName(), "Jean Luc");
}

}  // namespace uinamecheck_test

#include "base/textconv.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Latin1ToUtf8, HighBytesBecomeTwoBytes) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"", ""},
        {"plain ASCII 0-9 ~", "plain ASCII 0-9 ~"},
        {"\xE9", "\xC3\xA9"},
        {"\x80", "\xC2\x80"},
        {"\xBF", "\xC2\xBF"},
        {"\xC0", "\xC3\x80"},
        {"\xFF", "\xC3\xBF"},
        {"caf\xE9 M\xFCller", "caf\xC3\xA9 M\xC3\xBCller"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases) EXPECT_EQ(Latin1ToUtf8(c.in), c.out) << "input of " << c.in.size() << " bytes";
}

TEST(IsUtf8, WellFormedOnly) {
    struct Case {
        std::string text;
        bool utf8;
    };
    const Case cases[] = {
        {"", true},
        {std::string("nul\0ok", 6), true},
        {"caf\xC3\xA9", true},
        {"\xE2\x82\xAC euro", true},
        {"\xF0\x9F\x98\x80", true},
        {"\xF4\x8F\xBF\xBF", true},           // U+10FFFF
        {"caf\xE9", false},                     // Latin-1
        {"\xC3", false},                        // cut short
        {"\xC0\x80", false},                    // overlong zero
        {"\xE0\x9F\xBF", false},                // overlong three-byte form
        {"\xF0\x8F\xBF\xBF", false},            // overlong four-byte form
        {"\xED\xA0\x80", false},                // surrogate
        {"\xF4\x90\x80\x80", false},            // past U+10FFFF
        {"\xF5\x80\x80\x80", false},
        {"\x80", false},                        // a lone continuation byte
        {"\xE2\x28\xA1", false},                // bad second byte
    };
    for (const Case& c : cases) EXPECT_EQ(IsUtf8(c.text), c.utf8) << c.text;
}

TEST(WideToUtf8, ConvertsUtf16) {
    struct Case {
        std::u16string in;
        std::string out;
    };
    const Case cases[] = {
        {u"", ""},
        {u"abc", "abc"},
        {u"\u00E9", "\xC3\xA9"},
        {u"\u20AC", "\xE2\x82\xAC"},
        {u"\U0001F600", "\xF0\x9F\x98\x80"},  // a surrogate pair
        {u"/home/J\u00F6rg", "/home/J\xC3\xB6rg"},
        {std::u16string(u"a\0b", 3), std::string("a\0b", 3)},  // the length is given, not found
    };
    for (const Case& c : cases) EXPECT_EQ(WideToUtf8(c.in), c.out) << "expected " << c.out;
}

}  // namespace

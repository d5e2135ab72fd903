/*
 * Checks MultiByteToWideChar and WideCharToMultiByte against tables of byte strings and UTF-16
 * text. The table tests go through ToWide and ToNarrow, which first ask for the size with a zero
 * output length and then convert into a buffer of that size, so both calls must agree on the
 * count. Tests of terminators, short buffers and refused arguments call the functions directly,
 * because the helpers expect a positive size. The last error is set to 0 before a call whose error
 * code is checked.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/win32/kernel.h"
#include "platform/win32/shell.h"

namespace {

// Converts through a heap block of exactly the given length, so that nothing lies beyond it.
std::u16string ToWide(UINT codePage, const std::string& bytes) {
    // The block has no terminator, so a conversion that ignores its length reads outside the
    // allocation, where a memory checker can notice it.
    auto exact = std::make_unique<char[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), exact.get());
    const int length = static_cast<int>(bytes.size());
    const int needed = MultiByteToWideChar(codePage, 0, exact.get(), length, nullptr, 0);
    // ASSERT macros need a void function, so a size of 0 is only recorded here and the helper goes
    // on to return an empty string.
    EXPECT_GT(needed, 0);
    std::u16string out(static_cast<size_t>(needed), u'\0');
    EXPECT_EQ(MultiByteToWideChar(codePage, 0, exact.get(), length, out.data(), needed), needed);
    return out;
}

// Both calls get the same defaultChar and usedDefault, so the size already counts replacement
// bytes, and the flag the caller reads is the one left by the second call. For CP_UTF8 both must
// stay null, since the function refuses them there.
std::string ToNarrow(UINT codePage, const std::u16string& text, BOOL* usedDefault = nullptr,
                     const char* defaultChar = nullptr) {
    auto exact = std::make_unique<WCHAR[]>(text.size());
    std::copy(text.begin(), text.end(), exact.get());
    const int length = static_cast<int>(text.size());
    const int needed = WideCharToMultiByte(codePage, 0, exact.get(), length, nullptr, 0, defaultChar, usedDefault);
    EXPECT_GT(needed, 0);
    std::string out(static_cast<size_t>(needed), '\0');
    EXPECT_EQ(WideCharToMultiByte(codePage, 0, exact.get(), length, out.data(), needed, defaultChar, usedDefault),
              needed);
    return out;
}

// The strings carry their own length, so a case can hold a zero in the middle. The name becomes
// part of the test name, which gtest requires to be unique and made of letters, digits or
// underscores.
struct ToWideCase {
    const char* name;
    UINT codePage;
    std::string bytes;
    std::u16string expected;
};

class CodePageToWide : public ::testing::TestWithParam<ToWideCase> {};

TEST_P(CodePageToWide, Converts) {
    const ToWideCase& c = GetParam();
    EXPECT_EQ(ToWide(c.codePage, c.bytes), c.expected);
}

// Malformed UTF-8 gives one U+FFFD for each piece that can't be continued. F0 9F 98 is a good
// start cut short, so it gives one. In ED A0 80 the A0 may not follow ED, so each of the three
// bytes is replaced by itself; F4 90 80 80 gives four in the same way. After C3 the "(" is no
// continuation byte and must survive as itself. U+1F600 takes two UTF-16 units.
INSTANTIATE_TEST_SUITE_P(
    Cases, CodePageToWide,
    ::testing::Values(
        ToWideCase{"AsciiAnsi", CP_ACP, "Abc 1~", u"Abc 1~"},
        ToWideCase{"AsciiUtf8", CP_UTF8, "Abc 1~", u"Abc 1~"},
        ToWideCase{"LatinE9", 1252, "caf\xE9", u"caf\u00E9"},
        ToWideCase{"Euro80", 1252, "\x80", u"\u20AC"},
        ToWideCase{"AnsiIs1252", CP_ACP, "\x80\x9F\xA0\xFF", u"\u20AC\u0178\u00A0\u00FF"},
        ToWideCase{"Cp1252Quotes", 1252, "\x91\x92\x93\x94\x96\x97\x99", u"\u2018\u2019\u201C\u201D\u2013\u2014\u2122"},
        ToWideCase{"Cp1252Undefined", 1252, std::string("\x81\x8D\x8F\x90\x9D", 5), u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
        ToWideCase{"EmbeddedZero", 1252, std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        ToWideCase{"Utf8TwoBytes", CP_UTF8, "caf\xC3\xA9", u"caf\u00E9"},
        ToWideCase{"Utf8Euro", CP_UTF8, "\xE2\x82\xAC", u"\u20AC"},
        ToWideCase{"Utf8SurrogatePair", CP_UTF8, "\xF0\x9F\x98\x80!", u"\U0001F600!"},
        ToWideCase{"Utf8Highest", CP_UTF8, "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        ToWideCase{"Utf8CutAtEnd", CP_UTF8, "ab\xC3", u"ab\uFFFD"},
        ToWideCase{"Utf8CutFourByte", CP_UTF8, "\xF0\x9F\x98", u"\uFFFD"},
        ToWideCase{"Utf8BadContinuation", CP_UTF8, "\xC3(", u"\uFFFD("},
        ToWideCase{"Utf8Overlong", CP_UTF8, "\xC0\xAF", u"\uFFFD\uFFFD"},
        ToWideCase{"Utf8EncodedSurrogate", CP_UTF8, "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        ToWideCase{"Utf8AboveRange", CP_UTF8, "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        ToWideCase{"Utf8StrayContinuation", CP_UTF8, "\x80x", u"\uFFFDx"}),
    [](const ::testing::TestParamInfo<ToWideCase>& info) { return std::string(info.param.name); });

struct ToNarrowCase {
    const char* name;
    UINT codePage;
    std::u16string text;
    std::string expected;
    bool defaulted;  // only for 1252
};

class CodePageToNarrow : public ::testing::TestWithParam<ToNarrowCase> {};

TEST_P(CodePageToNarrow, Converts) {
    const ToNarrowCase& c = GetParam();
    // UTF-8 can express a replacement itself, so no flag is passed; with a flag pointer the call
    // would fail.
    if (c.codePage == CP_UTF8) {
        EXPECT_EQ(ToNarrow(c.codePage, c.text), c.expected);
        return;
    }
    // 7 is neither TRUE nor FALSE, so the comparison below fails if the conversion leaves the flag
    // untouched.
    BOOL usedDefault = 7;
    EXPECT_EQ(ToNarrow(c.codePage, c.text, &usedDefault), c.expected);
    EXPECT_EQ(usedDefault, c.defaulted ? TRUE : FALSE);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CodePageToNarrow,
    ::testing::Values(
        ToNarrowCase{"Ascii", 1252, u"plain", "plain", false},
        ToNarrowCase{"LatinE9", CP_ACP, u"caf\u00E9", "caf\xE9", false},
        ToNarrowCase{"Euro", 1252, u"\u20AC5", "\x80" "5", false},
        ToNarrowCase{"NotInPage", 1252, u"a\u0100b", "a?b", true},
        ToNarrowCase{"C1ControlNotInPage", 1252, u"\u0081", "?", true},
        ToNarrowCase{"PairIsOneCharacter", 1252, u"\U0001F600", "?", true},
        ToNarrowCase{"Utf8Latin", CP_UTF8, u"caf\u00E9", "caf\xC3\xA9", false},
        ToNarrowCase{"Utf8Euro", CP_UTF8, u"\u20AC", "\xE2\x82\xAC", false},
        ToNarrowCase{"Utf8Pair", CP_UTF8, u"\U0001F600", "\xF0\x9F\x98\x80", false},
        ToNarrowCase{"Utf8LoneHigh", CP_UTF8, std::u16string(1, char16_t(0xD83D)) + u"x", "\xEF\xBF\xBDx", false},
        ToNarrowCase{"Utf8LoneLow", CP_UTF8, std::u16string(1, char16_t(0xDE00)), "\xEF\xBF\xBD", false}),
    [](const ::testing::TestParamInfo<ToNarrowCase>& info) { return std::string(info.param.name); });

// The skipped values are the five that turn into U+FFFD in the Cp1252Undefined case, so they can't
// come back. The others must map to one unit and return to the same byte, as 0x80 does through
// U+20AC.
TEST(CodePage, EveryDefined1252ByteSurvivesTheRoundTrip) {
    for (int byte = 1; byte < 256; ++byte) {
        if (byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D) continue;
        const std::string one(1, static_cast<char>(byte));
        const std::u16string wide = ToWide(1252, one);
        ASSERT_EQ(wide.size(), 1u) << byte;
        EXPECT_NE(wide[0], u'\uFFFD') << byte;
        // Starts as TRUE so that the conversion has to clear it.
        BOOL usedDefault = TRUE;
        EXPECT_EQ(ToNarrow(1252, wide, &usedDefault), one) << byte;
        EXPECT_FALSE(usedDefault) << byte;
    }
}

TEST(CodePage, MinusOneCountsTheTerminator) {
    // The bytes a, b, C3 A9 and the zero make four units: a, b, U+00E9 and the terminator.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "ab\xC3\xA9", -1, nullptr, 0), 4);
    WCHAR wide[8];
    ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, "ab\xC3\xA9", -1, wide, 8), 4);
    // Both strings are built with a count of 4, so the written terminator is compared too.
    EXPECT_EQ(std::u16string(wide, 4), std::u16string(u"ab\u00E9\0", 4));
    // Empty text with length -1 is no error: the terminator alone gives 1.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "", -1, wide, 8), 1);
    EXPECT_EQ(wide[0], 0);

    const WCHAR text[] = u"\U0001F600z";
    // The pair takes four bytes, z one and the terminator one, which makes 6.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr), 6);
    char narrow[8];
    ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow, 8, nullptr, nullptr), 6);
    EXPECT_STREQ(narrow, "\xF0\x9F\x98\x80z");
}

TEST(CodePage, LengthIsHonouredInsideAPair) {
    // Only the high half is inside the given length: it must not be joined with what follows.
    const WCHAR pair[] = {0xD83D, 0xDE00, 0};
    char narrow[8];
    // The low half does lie next in memory, so reading past the length would give the four bytes
    // of U+1F600 instead of three.
    ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, pair, 1, narrow, 8, nullptr, nullptr), 3);
    EXPECT_EQ(std::string(narrow, 3), "\xEF\xBF\xBD");
    // Likewise a UTF-8 sequence cut by the length.
    WCHAR wide[4];
    ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xE2\x82\xAC", 2, wide, 4), 1);
    EXPECT_EQ(wide[0], 0xFFFD);
}

TEST(CodePage, SizeQueryAndShortBuffers) {
    WCHAR wide[2] = {u'#', u'#'};
    // An output size of 0 makes this a query even though the buffer pointer is not null.
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", 3, wide, 0), 3);
    EXPECT_EQ(wide[0], u'#');  // a query writes nothing
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", 3, wide, 2), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

    char narrow[2];
    SetLastError(0);
    // Each U+00E9 needs two bytes, so the first would fit in the buffer, yet the call must return
    // 0 and not a partial count.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u00E9\u00E9", 2, narrow, 2, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u00E9\u00E9", 2, nullptr, 0, nullptr, nullptr), 4);
}

TEST(CodePage, OwnDefaultCharacter) {
    BOOL usedDefault = FALSE;
    // U+4E00 is not in code page 1252, so the caller's "#" takes the place of "?" and the flag is
    // raised.
    EXPECT_EQ(ToNarrow(1252, u"x\u4E00", &usedDefault, "#"), "x#");
    EXPECT_TRUE(usedDefault);
    // Without the flag pointer the default is still used.
    EXPECT_EQ(ToNarrow(1252, u"\u4E00"), "?");
}

TEST(CodePage, RejectsBadArguments) {
    WCHAR wide[4];
    char narrow[4];
    BOOL usedDefault = FALSE;
    struct Call {
        const char* name;
        int result;
    };
    // The calls run while the array is being filled, and each row has one argument, or one pair of
    // arguments, that must be refused. Their error codes overwrite each other, so only the results
    // are compared in the loop.
    const Call calls[] = {
        {"zero length", MultiByteToWideChar(CP_UTF8, 0, "a", 0, wide, 4)},
        {"below -1", MultiByteToWideChar(CP_UTF8, 0, "a", -2, wide, 4)},
        {"null text", MultiByteToWideChar(CP_UTF8, 0, nullptr, 1, wide, 4)},
        {"null out", MultiByteToWideChar(CP_UTF8, 0, "a", 1, nullptr, 4)},
        {"negative out", MultiByteToWideChar(CP_UTF8, 0, "a", 1, wide, -1)},
        {"unknown page", MultiByteToWideChar(437, 0, "a", 1, wide, 4)},
        {"wide zero length", WideCharToMultiByte(CP_UTF8, 0, u"a", 0, narrow, 4, nullptr, nullptr)},
        {"wide unknown page", WideCharToMultiByte(850, 0, u"a", 1, narrow, 4, nullptr, nullptr)},
        {"utf8 default char", WideCharToMultiByte(CP_UTF8, 0, u"a", 1, narrow, 4, "?", nullptr)},
        {"utf8 used flag", WideCharToMultiByte(CP_UTF8, 0, u"a", 1, narrow, 4, nullptr, &usedDefault)},
    };
    for (const Call& call : calls) EXPECT_EQ(call.result, 0) << call.name;
    SetLastError(0);
    // Repeats the zero length call by itself, so that the error code can be tied to it.
    MultiByteToWideChar(CP_UTF8, 0, "a", 0, wide, 4);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace

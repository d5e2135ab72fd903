/*
 * Tests the legacy printf family of the runtime layer, whose rules differ from standard snprintf.
 * Output shorter than the count is stored with a terminator, output of exactly the count is stored
 * without one, and longer output is cut at the count and answered with -1. The table cases run
 * through one parameterised test, which fills a buffer with '#' so that a byte written too far
 * shows up; separate tests cover _snprintf and long output.
 */
#include <cstdint>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/crt/crt.h"

namespace {

// Without a format attribute: the compiler does not know the runtime's "I64" size.
int Format(char* buffer, std::size_t count, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    const int result = crt::_vsnprintf(buffer, count, format, args);
    va_end(args);
    return result;
}

// Larger than the biggest count in the table (30), so there are always '#' bytes behind the
// permitted range to check.
constexpr std::size_t kBuffer = 40;

// The call is kept as a function because each case passes its own variadic arguments, which a
// table could not hold as plain data.
struct FormatCase {
    const char* name;
    std::size_t count;
    std::function<int(char*, std::size_t)> call;
    int expected;
    // Strings with a terminator are built with an explicit length, since the final zero byte is
    // part of what is compared. A case that expects no terminator leaves it out.
    std::string stored;  // the first bytes after the call; the rest must still be '#'
};

class LegacyFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(LegacyFormat, StoresAtMostCount) {
    const FormatCase& c = GetParam();
    std::string buffer(kBuffer, '#');
    EXPECT_EQ(c.call(buffer.data(), c.count), c.expected);
    EXPECT_EQ(buffer.substr(0, c.stored.size()), c.stored);
    // The search starts behind the expected bytes, so a stray terminator is found as well as stray
    // text: for "ab12" with count 4, byte 4 must still be '#'.
    EXPECT_EQ(buffer.find_first_not_of('#', c.stored.size()), std::string::npos) << "wrote beyond: " << buffer;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LegacyFormat,
    ::testing::Values(
        FormatCase{"Fits", 8, [](char* b, std::size_t n) { return Format(b, n, "abc"); }, 3, std::string("abc\0", 4)},
        // Exactly count characters: all stored, no terminator.
        FormatCase{"ExactlyCount", 4, [](char* b, std::size_t n) { return Format(b, n, "ab%d", 12); }, 4, "ab12"},
        FormatCase{"Longer", 4, [](char* b, std::size_t n) { return Format(b, n, "%s", "abcdef"); }, -1, "abcd"},
        FormatCase{"CountZero", 0, [](char* b, std::size_t n) { return Format(b, n, "abc"); }, -1, ""},
        FormatCase{"EmptyInZero", 0, [](char* b, std::size_t n) { return Format(b, n, "%s", ""); }, 0, ""},
        FormatCase{"Empty", 4, [](char* b, std::size_t n) { return Format(b, n, ""); }, 0, std::string("\0", 1)},
        FormatCase{"Percent", 10, [](char* b, std::size_t n) { return Format(b, n, "100%%"); }, 4,
                   std::string("100%\0", 5)},
        FormatCase{"Mixed", 20, [](char* b, std::size_t n) { return Format(b, n, "%s=%05.1f|%-3d|", "x", 2.5, 7); },
                   12, std::string("x=002.5|7  |\0", 13)},
        FormatCase{"I64d", 30,
                   [](char* b, std::size_t n) { return Format(b, n, "%I64d", static_cast<long long>(INT64_MIN)); },
                   20, std::string("-9223372036854775808\0", 21)},
        FormatCase{"I64u", 30,
                   [](char* b, std::size_t n) { return Format(b, n, "[%I64u]", static_cast<unsigned long long>(UINT64_MAX)); },
                   22, std::string("[18446744073709551615]\0", 23)},
        FormatCase{"I64xWidth", 30,
                   [](char* b, std::size_t n) {
                       // The width applies to the 64-bit number: six hex digits are padded to
                       // eight. The 9 after it comes out right only if the whole 64-bit argument
                       // was consumed.
                       return Format(b, n, "%08I64x %d", static_cast<unsigned long long>(0xABCDEF), 9);
                   },
                   10, std::string("00abcdef 9\0", 11)},
        FormatCase{"I64Longer", 5,
                   [](char* b, std::size_t n) { return Format(b, n, "%I64d", static_cast<long long>(1234567)); }, -1,
                   "12345"},
        // Text that only looks like a size prefix is left alone.
        FormatCase{"I64AsText", 10, [](char* b, std::size_t n) { return Format(b, n, "I64 %%I64"); }, 8,
                   std::string("I64 %I64\0", 9)}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

TEST(LegacyFormat, SnprintfFormsTheSameWay) {
    char buffer[6] = {'#', '#', '#', '#', '#', '#'};
    EXPECT_EQ(crt::_snprintf(buffer, 5, "%d", 12345), 5);
    // The length is given because no terminator was stored; reading the array as a C string would
    // run past its end. The sixth byte lies beyond the count and must stay '#'.
    EXPECT_EQ(std::string(buffer, 6), "12345#");
    EXPECT_EQ(crt::_snprintf(buffer, 5, "%d", 123456), -1);
    EXPECT_EQ(std::string(buffer, 6), "12345#");
    EXPECT_EQ(crt::_snprintf(buffer, 5, "%d", 1), 1);
    EXPECT_STREQ(buffer, "1");
}

TEST(LegacyFormat, LongOutputBeyondAnyStackBuffer) {
    const std::string big(5000, 'z');
    std::string buffer(6000, '#');
    // One character short of the text: 4999 are stored and byte 4999 is untouched. With count 5000
    // the text fits exactly and again gets no terminator.
    EXPECT_EQ(Format(buffer.data(), 4999, "%s", big.c_str()), -1);
    EXPECT_EQ(buffer.substr(0, 4999), big.substr(0, 4999));
    EXPECT_EQ(buffer[4999], '#');
    EXPECT_EQ(Format(buffer.data(), 5000, "%s", big.c_str()), 5000);
    EXPECT_EQ(buffer[5000], '#');
}

}  // namespace

/*
 * Checks how the error log builds an entry's text from a text, a path, a line number and a
 * message, and how its ring of 32 slots wraps. The tests write through kvErrorLog_Record and read
 * back through kvErrorLog_Get. They share one log that is not reset between them, so they find
 * entries relative to its running count.
 */
#include "engine/Engine/kverrorlog.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The count keeps growing past the capacity, so the newest slot is count - 1 modulo 32: a count of
// 33 gives slot 0.
const kvErrorLog_Entry& Newest() {
    const kvErrorLog& log = kvErrorLog_Get();
    return log.entries[static_cast<unsigned>(log.count - 1) % kvErrorLog_Capacity];
}

struct Composition {
    const char* name;
    const char* text;
    const char* path;
    int line;
    const char* message;
    const char* expected;
};

class ErrorLogComposition : public ::testing::TestWithParam<Composition> {};

TEST_P(ErrorLogComposition, ComposesTheEntryText) {
    const Composition& c = GetParam();
    kvErrorLog_Record(-1, c.text, c.path, c.line, c.message, nullptr);
    EXPECT_STREQ(Newest().text, c.expected);
    EXPECT_STREQ(Newest().context, "");
}

// Only the path is cut at its last backslash; the first case keeps the backslashes in its text.
INSTANTIATE_TEST_SUITE_P(
    Cases, ErrorLogComposition,
    ::testing::Values(
        Composition{"SourcePathAndBuildTag", "C:\\src\\engine\\bitmap.cpp", "RELEASE", 1674,
                    "AttachToDriver : not an isolated bitmap",
                    "C:\\src\\engine\\bitmap.cpp RELEASE 1674 AttachToDriver : not an isolated bitmap"},
        Composition{"PathCutAfterLastBackslash", "x", "C:\\src\\engine\\font.cpp", 5, "m", "x font.cpp 5 m"},
        Composition{"EmptyMessageAddsNoBlank", "x", "RELEASE", 7, "", "x RELEASE 7"},
        Composition{"NullMessageAddsNoBlank", "x", "RELEASE", 7, nullptr, "x RELEASE 7"},
        Composition{"NoPath", "x", nullptr, 7, "m", "x 7 m"},
        Composition{"NoTextKeepsTheBlank", nullptr, "RELEASE", 3, "m", " RELEASE 3 m"},
        Composition{"NegativeLine", "x", "RELEASE", -1, "", "x RELEASE -1"}),
    [](const ::testing::TestParamInfo<Composition>& info) { return std::string(info.param.name); });

TEST(ErrorLog, HasThirtyTwoSlots) { EXPECT_EQ(kvErrorLog_Get().capacity, 32); }

TEST(ErrorLog, ThirtyThirdEntryReplacesTheFirst) {
    const kvErrorLog& log = kvErrorLog_Get();
    const int start = log.count;
    // The loop index doubles as the line number, so each text tells which call wrote it.
    for (int i = 0; i < 33; ++i) kvErrorLog_Record(-1, "entry", "RELEASE", i, "", nullptr);

    EXPECT_EQ(log.count, start + 33);
    // With start at 5, calls 0 and 32 both land in slot 5, and slot 6 holds the oldest survivor,
    // call 1.
    const unsigned firstSlot = static_cast<unsigned>(start) % kvErrorLog_Capacity;
    EXPECT_STREQ(log.entries[firstSlot].text, "entry RELEASE 32");
    EXPECT_STREQ(log.entries[(firstSlot + 1) % kvErrorLog_Capacity].text, "entry RELEASE 1");
    EXPECT_STREQ(log.entries[(firstSlot + 31) % kvErrorLog_Capacity].text, "entry RELEASE 31");
}

TEST(ErrorLog, LongTextIsCutAndLeavesTheContextAlone) {
    const std::string message(200, 'm');
    const std::string context(100, 'c');
    kvErrorLog_Record(1, "x", "RELEASE", 9, message.c_str(), context.c_str());

    // The prefix takes 12 characters, so 116 of the 200 m's fit into the 128 that are kept.
    const std::string full = "x RELEASE 9 " + message;
    EXPECT_EQ(std::string(Newest().text), full.substr(0, 128));
    EXPECT_EQ(std::string(Newest().context), context);
}

TEST(ErrorLog, LongContextIsCutOnItsOwn) {
    const std::string context(300, 'c');
    kvErrorLog_Record(1, "x", "RELEASE", 9, "short", context.c_str());
    EXPECT_STREQ(Newest().text, "x RELEASE 9 short");
    EXPECT_EQ(std::string(Newest().context), context.substr(0, 128));
}

TEST(ErrorLog, ContextOfANewEntryDoesNotLinger) {
    kvErrorLog_Record(1, "x", "RELEASE", 1, "", "context");
    // A full round of 32 entries overwrites the slot that held "context", so a null context has to
    // clear it.
    for (int i = 0; i < kvErrorLog_Capacity; ++i) kvErrorLog_Record(1, "y", "RELEASE", 2, "", nullptr);
    for (int i = 0; i < kvErrorLog_Capacity; ++i) EXPECT_STREQ(kvErrorLog_Get().entries[i].context, "");
}

}  // namespace

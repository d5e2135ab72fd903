// The hook holds' list as the loop reads it: file and time holds by frame, a comma at
// the end taken, and any malformed entry refusing the whole list with a log line; a
// frame's holds keep the count until their files exist and their times are up.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "host/hookholds.h"
#include "tests/support/logfolder.h"

namespace hookholdstest {

std::set<std::string> g_present;
bool Present(const std::string& file) { return g_present.count(file) != 0; }

struct Expected {
    long frame;
    std::string file;
    std::uint32_t ms;
};

TEST(HookHolds, GoodListsGiveTheirHoldsInOrder) {
    const struct {
        std::string list;
        std::vector<Expected> holds;
    } cases[] = {
        {"", {}},
        {"120?/tmp/listed", {{120, "/tmp/listed", 0}}},
        {"260?+1500,340?+1500", {{260, "", 1500}, {340, "", 1500}}},
        {"0?a,0?+0,", {{0, "a", 0}, {0, "", 0}}},
        // The file is all after the mark: a second mark or a plus inside it is its own.
        {"7?dir/a?b+c", {{7, "dir/a?b+c", 0}}},
        {"999999999?+9999999", {{999999999, "", 9999999}}},
        {"007?x", {{7, "x", 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        const std::vector<HOOKHOLD> holds = ReadHookHolds(c.list);
        ASSERT_EQ(holds.size(), c.holds.size());
        for (std::size_t i = 0; i < holds.size(); ++i) {
            EXPECT_EQ(holds[i].frame, c.holds[i].frame) << i;
            EXPECT_EQ(holds[i].file, c.holds[i].file) << i;
            EXPECT_EQ(holds[i].ms, c.holds[i].ms) << i;
            EXPECT_FALSE(holds[i].started) << i;
        }
    }
}

TEST(HookHolds, AMalformedEntryRefusesTheWholeListWithALogLine) {
    const char* const bad[] = {
        "x?a",       "5?",           "?a",        "5a",          "5?a,7",      "5?+",
        "5?+1x",     "5?+12345678",  "-5?a",      "5 ?a",        "5?a,,6?b",   ",5?a",
        "1234567890?a", "5?+-1",     "5?+ 1",     "+5?a",        "5?a,6?+",
    };
    for (const char* list : bad) {
        SCOPED_TRACE(list);
        testfiles::LogFolder logs;
        EXPECT_TRUE(ReadHookHolds(list).empty());
        EXPECT_NE(logs.ErrorLog().find("ignoring KELVARA_HOOKS_WAIT_AT_FRAMES (bad entry"), std::string::npos)
            << logs.ErrorLog();
    }
}

TEST(HookHolds, AFileHoldKeepsItsFrameUntilTheFileExists) {
    g_present.clear();
    std::vector<HOOKHOLD> holds = ReadHookHolds("3?answered");
    EXPECT_FALSE(HookHoldsHeld(holds, 2, 0, Present)) << "other frames pass";
    EXPECT_TRUE(HookHoldsHeld(holds, 3, 0, Present));
    EXPECT_TRUE(HookHoldsHeld(holds, 3, 100000, Present)) << "no time releases it";
    g_present.insert("answered");
    EXPECT_FALSE(HookHoldsHeld(holds, 3, 100000, Present));
}

TEST(HookHolds, ATimeHoldCountsFromTheFirstTimeItsFrameIsAsked) {
    g_present.clear();
    std::vector<HOOKHOLD> holds = ReadHookHolds("4?+500");
    // Time passing before its frame is reached does not count.
    EXPECT_FALSE(HookHoldsHeld(holds, 3, 1000, Present));
    EXPECT_TRUE(HookHoldsHeld(holds, 4, 9000, Present));
    EXPECT_TRUE(HookHoldsHeld(holds, 4, 9499, Present));
    EXPECT_FALSE(HookHoldsHeld(holds, 4, 9500, Present));

    // Across the clock's wrap.
    std::vector<HOOKHOLD> wrapping = ReadHookHolds("1?+100");
    EXPECT_TRUE(HookHoldsHeld(wrapping, 1, 0xFFFFFFF0u, Present));
    EXPECT_TRUE(HookHoldsHeld(wrapping, 1, 0x40u, Present));
    EXPECT_FALSE(HookHoldsHeld(wrapping, 1, 0x60u, Present));
}

TEST(HookHolds, HoldsOfOneFrameAreWaitedForInTheirOrder) {
    g_present.clear();
    std::vector<HOOKHOLD> holds = ReadHookHolds("6?peer,6?+200");
    EXPECT_TRUE(HookHoldsHeld(holds, 6, 1000, Present));
    g_present.insert("peer");
    // The time hold starts once the file is there, not when the frame was first reached.
    EXPECT_TRUE(HookHoldsHeld(holds, 6, 5000, Present));
    EXPECT_TRUE(HookHoldsHeld(holds, 6, 5199, Present));
    EXPECT_FALSE(HookHoldsHeld(holds, 6, 5200, Present));
}

}  // namespace hookholdstest

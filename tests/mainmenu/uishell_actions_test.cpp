// What the start menu's activated controls do: the page history and its targets, the
// login kept before any answer, character selection, deletion and creation, the sound
// options' music and sample rules, the skill points, and the world entry's record.
#include "mainmenu/uishell.h"

#include <gtest/gtest.h>

namespace uishellactionstest {

TEST(UIShellSkillCost, RaisingAValueCostsByTheBandItIsIn) {
    struct Case {
        int value;
        int cost;
    } cases[] = {
        {0, 1}, {1, 1}, {49, 1}, {50, 2}, {74, 2}, {75, 3}, {80, 3}, {99, 3}, {100, 5}, {250, 5},
    };
    for (const Case& c : cases) EXPECT_EQ(CUIShell::SubSkillCost(c.value), c.cost) << "value " << c.value;
}

}  // namespace uishellactionstest

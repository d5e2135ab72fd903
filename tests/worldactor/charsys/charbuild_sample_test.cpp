// The installed sample's repair: the profession's repair kit dropped on a worn pistol
// in an offline record repairs the pistol, wearing its maximum by the sample's setting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "tests/worldactor/charsys/charcontainersfixture.h"
#include "worldactor/charsys/charcontainers.h"
#include "worldactor/charsys/csrandom.h"

namespace {

using charconttest::Containers;
using charsystest::Role;

constexpr std::uint16_t SamplePistol = 101;
constexpr std::uint16_t SampleRepairKit = 150;

TEST_F(Containers, TheSampleRepairKitRepairsTheWornPistol) {
    FULLCHARSYSTEM& r = Make(Role::Offline);
    // A pistol worn by use: condition 60 of a maximum of 200.
    const std::uint8_t worn[] = {SamplePistol & 0xFF, SamplePistol >> 8, 0x02, 2, 60, 200};
    CS_BASEITEMDATA* pistol = CS_BASEITEMDATA::CreateFromRecord(&context, worn, sizeof worn);
    ASSERT_NE(pistol, nullptr);
    const std::int32_t last = 1;
    ASSERT_TRUE(r.PutInventoryItem(0, 255, 255, Item(SampleRepairKit), true));
    ASSERT_TRUE(r.PutInventoryItem(1, 255, 255, pistol, true));
    CS_SEQUENCERANDOM rolls({1});
    CS_RANDOMSCOPE scope(rolls);
    r.CombineItems(charsys::ContInventory, 0, charsys::ContInventory, 1);
    ASSERT_EQ(r.buildType, 7);
    ASSERT_GT(r.buildDuration, 0.0f);
    const std::int32_t s = r.subSkillCount > 15 ? static_cast<std::int32_t>(r.subSkills[15].value) : 0;
    r.ApplyActivity(15, r.buildDuration + 1.0f);  // seated, a build runs by the whole amount
    EXPECT_EQ(r.buildType, 0);
    ASSERT_NE(r.gear[24], nullptr);
    ASSERT_EQ(r.gear[24]->GetType(), SamplePistol);
    EXPECT_EQ(r.gear[12]->GetType(), SampleRepairKit);
    // Tech level 0, setting 340 at 1: w = 1 - min(s / 10, 6) + 10.
    const std::int32_t w = 1 - std::min(s / 10, 6) + 10;
    EXPECT_EQ(r.gear[24]->GetCondition(last), 200 - w);
    EXPECT_GT(r.gear[24]->GetCondition(0), 60);
    EXPECT_LE(r.gear[24]->GetCondition(0), 200 - w);
}

}  // namespace

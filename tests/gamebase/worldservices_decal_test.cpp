// An impact decal on the sample installation's world, with effects on: the quad that
// reaches the poly-effect system is cut back to the edge of the surface it lies on.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "engine/Engine/genmgr.h"
#include "fx/polyfxsys.h"
#include "gamebase/worldmgr.h"
#include "host/exception.h"
#include "tests/support/samplemanager.h"

namespace worldservices_decal_test {

constexpr const char* kClass = "Kelvara Sample World Decal Test";

class SampleWorldDecal : public testsupport::SampleManagerTest {
protected:
    SampleWorldDecal() : SampleManagerTest(kClass, 320, 240, Display::Default, true) {}
    void TearDown() override {
        world_.reset();
        SampleManagerTest::TearDown();
    }
    std::unique_ptr<WORLDMGR> world_;
};

TEST_F(SampleWorldDecal, ADecalOverTheSillsEdgeIsCutAtTheEdge) {
    ASSERT_TRUE(manager_);
    context_.engineManager = &*manager_;
    try {
        world_ = std::make_unique<WORLDMGR>(&context_, ".\\worlds\\test.bsp", nullptr, WORLDMGR::OptionNoDescription);
    } catch (const EXCEPTION& e) {
        FAIL() << e.GetText();
    }
    ASSERT_NE(world_->GetPolyFxSystem(), nullptr);
    // The sill under the window of the second room: x 256..272, z 368..432, its top at
    // y 32, with the room's open air beyond x 256. A 16 by 16 decal at x 262 hangs 2
    // units over the room side.
    ASSERT_TRUE(world_->AddImpactDecal(nullptr, 8, 8, {262, 32, 400}, {0, 1, 0}, 0, 0.0f, 0, 255.0f));
    const auto& added = world_->GetPolyFxSystem()->GetAdded();
    ASSERT_FALSE(added.empty());
    float minX = 1e9f, maxX = -1e9f, minZ = 1e9f, maxZ = -1e9f;
    for (const POLYFXSYS::Added& poly : added) {
        EXPECT_EQ(poly.type, 0);
        EXPECT_EQ(poly.lifetime, 10000u);
        ASSERT_GE(poly.record->vertexCount, 3);
        for (int i = 0; i < poly.record->vertexCount; ++i) {
            const kvUserVertex& v = poly.record->vertices[i];
            EXPECT_NEAR(v.Y, 32.5f, 1e-3f) << "half a unit above the sill";
            minX = std::min(minX, v.X), maxX = std::max(maxX, v.X);
            minZ = std::min(minZ, v.Z), maxZ = std::max(maxZ, v.Z);
        }
    }
    EXPECT_NEAR(minX, 256.0f, 1e-2f) << "cut at the sill's edge, not at 254";
    EXPECT_NEAR(maxX, 270.0f, 1e-2f);
    EXPECT_NEAR(minZ, 392.0f, 1e-2f);
    EXPECT_NEAR(maxZ, 408.0f, 1e-2f);
}

}  // namespace worldservices_decal_test

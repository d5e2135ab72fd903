// The burst of debris explosions around a point: how many, how far each is moved, and
// none where the world shows no effects.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fx/recordedworldgfx.h"
#include "gamebase/componentfactory.h"
#include "gamebase/worldgfxfactory.h"
#include "gamebase/worldmgr.h"
#include "host/hostcontext.h"
#include "tests/support/fileworld.h"
#include "tests/support/scopedregistry.h"
#include "tests/support/worldmgrworlds.h"

namespace {

// What the creator made; the world owns the effect and keeps it while it lives.
struct debris_test_Made {
    std::string name;
    std::vector<GFXARGUMENT> arguments;
    RECORDEDWORLDGFX* effect;
    kvVector3 Position() const { return *effect->GetPosition(); }
};

std::vector<debris_test_Made>& debris_test_List() {
    static std::vector<debris_test_Made> made;
    return made;
}

// The world's own effect creator, keeping what it made and where.
COMPONENT* debris_test_Create(HOSTCONTEXT* context, std::uint32_t category, std::uint32_t typeId, std::uint32_t id,
                              std::int32_t size, const std::byte* data, float creationTime) {
    COMPONENT* made = CreateWorldGfx(context, category, typeId, id, size, data, creationTime);
    if (auto* recorded = dynamic_cast<RECORDEDWORLDGFX*>(made))
        debris_test_List().push_back({recorded->GetClassName(), recorded->GetArguments(), recorded});
    return made;
}

CREATORRECORD* debris_test_MakeCreator() { return new CREATORRECORD{debris_test_Create, ListWorldGfxTypeIds}; }

constexpr CREATORMAKER debris_test_Makers[] = {debris_test_MakeCreator};

// An empty world on a client, with or without effects.
class debris_test_World : public testsupport::FileWorld {
public:
    explicit debris_test_World(bool effects) {
        context.isClient = 1;
        context.effectsOn = effects ? 1 : 0;
        Load("debris.bsp", worldmgrworlds::WorldBytes({}));
    }
};

class DebrisBurst : public ::testing::Test {
protected:
    void SetUp() override { debris_test_List().clear(); }
    testsupport::ScopedRegistry registry{debris_test_Makers};
};

TEST_F(DebrisBurst, CountExplosionsEachWithinHalfTheSpreadOfThePoint) {
    debris_test_World world{true};
    world.context.time = 123.0f;
    const kvVector3 point{10, 40, -20};
    // Size 250: spread int(250 / 1.8) = 138, half 69.
    world.context.SpawnDebrisExplosionsAt(point, 250.0f, 40);
    ASSERT_EQ(debris_test_List().size(), 40u);
    bool moved = false;
    for (const debris_test_Made& made : debris_test_List()) {
        EXPECT_EQ(made.name, "BITMAPEXPLO");
        const kvVector3 at = made.Position();
        const float offsets[3] = {at.X - point.X, at.Y - point.Y, at.Z - point.Z};
        for (float offset : offsets) {
            EXPECT_EQ(offset, std::floor(offset)) << "a whole number";
            EXPECT_GE(offset, -69.0f);
            EXPECT_LE(offset, 68.0f) << "rand() mod 138 less 69";
            moved = moved || offset != 0.0f;
        }
        // The long form: the size goes with it.
        ASSERT_EQ(made.arguments.size(), 2u);
        EXPECT_EQ(std::get<float>(made.arguments[1]), 250.0f);
        // Taken by the world, which sets its clock.
        EXPECT_NE(made.effect->GetTime(), 123.0f);
    }
    EXPECT_TRUE(moved) << "forty explosions are not all on the point";
}

TEST_F(DebrisBurst, ASmallSizeStaysOnThePointAndCountZeroMakesNothing) {
    debris_test_World world{true};
    const kvVector3 point{1.5f, 2.5f, 3.5f};
    world.context.SpawnDebrisExplosions(point, 1.0f, 3);
    ASSERT_EQ(debris_test_List().size(), 3u);
    for (const debris_test_Made& made : debris_test_List()) {
        EXPECT_EQ(made.Position().X, 1.5f);
        EXPECT_EQ(made.Position().Y, 2.5f);
        EXPECT_EQ(made.Position().Z, 3.5f);
    }
    debris_test_List().clear();
    world.context.SpawnDebrisExplosions(point, 300.0f, 0);
    world.context.SpawnDebrisExplosions(point, 300.0f, -2);
    EXPECT_TRUE(debris_test_List().empty());
    // Sizes that make no spread of their own keep to the point rather than dividing by zero.
    world.context.SpawnDebrisExplosions(point, -50.0f, 1);
    world.context.SpawnDebrisExplosions(point, std::nanf(""), 1);
    ASSERT_EQ(debris_test_List().size(), 2u);
    EXPECT_EQ(debris_test_List()[1].Position().Y, 2.5f);
}

TEST_F(DebrisBurst, WithEffectsOffOrNoWorldNothingIsMade) {
    debris_test_World world{false};
    world.context.SpawnDebrisExplosionsAt({0, 0, 0}, 150.0f, 2);
    EXPECT_TRUE(debris_test_List().empty());
    HOSTCONTEXT bare{};
    bare.effectsOn = 1;
    bare.SpawnDebrisExplosionsAt({0, 0, 0}, 150.0f, 2);
    EXPECT_TRUE(debris_test_List().empty());
}

}  // namespace

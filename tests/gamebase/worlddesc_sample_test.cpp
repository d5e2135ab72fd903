// The installed sample world's description, read by a real world manager with the
// process's five factories: what its recipe places is in the world, and the checksum
// is the installed file's.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "base/sha1.h"
#include "engine/Actor/motion.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/cameraset.h"
#include "gamebase/componentfactory.h"
#include "gamebase/fogcontroller.h"
#include "gamebase/objectfactories.h"
#include "gamebase/pathgraph.h"
#include "gamebase/pathlist.h"
#include "gamebase/worldmgr.h"
#include "host/hostcontext.h"
#include "tests/support/sampleresourcestest.h"
#include "tests/support/scopedregistry.h"
#include "tests/support/tempfolder.h"
#include "worldactor/standin.h"

namespace {

class WorldDescSample : public testsupport::SampleResourcesTest {
protected:
    WorldDescSample() : SampleResourcesTest("Kelvara World Description Test") {}

    static constexpr CREATORMAKER makers_[] = {&MakeContentCreator, &MakeWorldActorCreator, &MakeWeaponCreator,
                                               &MakeInterfaceCreator, &MakeWorldGfxCreator};
    testsupport::ScopedRegistry registry_{makers_};
};

TEST_F(WorldDescSample, TheRecipesContentIsInTheWorldAndTheChecksumIsTheInstalledFiles) {
    context_.effectsOn = 1;
    WORLDMGR world(&context_, "worlds\\test.bsp");

    // The spawn point of group 1.
    ASSERT_EQ(world.GetSpawnPointCount(1), 1);
    const kvVector3* spawn = world.GetSpawnPoint(0, 1);
    ASSERT_NE(spawn, nullptr);
    EXPECT_FLOAT_EQ(spawn->X, 128.0f);
    EXPECT_FLOAT_EQ(spawn->Y, 0.0f);
    EXPECT_FLOAT_EQ(spawn->Z, 64.0f);
    // The offline player's start, group 10: on the floor of room 1 (x and z 0..256),
    // clear of the doorway (x 96..160 at z 256) and of the corner actor at (48, 208).
    ASSERT_EQ(world.GetSpawnPointCount(10), 1);
    const kvVector3* offline = world.GetSpawnPoint(0, 10);
    ASSERT_NE(offline, nullptr);
    EXPECT_FLOAT_EQ(offline->X, 192.0f);
    EXPECT_FLOAT_EQ(offline->Y, 0.0f);
    EXPECT_FLOAT_EQ(offline->Z, 128.0f);
    EXPECT_EQ(world.GetSpawnPointCount(2), 0) << "no other group";

    // The static actors of world model 0 and of the ore deposit (610), at their places.
    struct Static {
        std::uint16_t model;
        float x, z;
        int seen;
    };
    Static statics[] = {{0, 48.0f, 208.0f, 0}, {610, 40.0f, 480.0f, 0}};
    int others = 0;
    world.ForEachActor([&](BASEWORLDACTOR* actor) {
        const auto* standin = dynamic_cast<const STANDIN*>(actor);
        if (!standin || std::strcmp(standin->GetClassName(), "STATICACTOR") != 0) return;
        const auto& record = standin->GetArgs().record;
        ASSERT_TRUE(record.has_value());
        ASSERT_GE(record->size(), 44u);
        float position[3];
        std::memcpy(position, record->data(), sizeof position);
        std::uint16_t model = 0xFFFF;
        std::memcpy(&model, record->data() + 40, sizeof model);
        Static* found = nullptr;
        for (Static& s : statics)
            if (s.model == model) found = &s;
        if (!found) {
            ++others;
            return;
        }
        ++found->seen;
        EXPECT_FLOAT_EQ(position[0], found->x) << model;
        EXPECT_FLOAT_EQ(position[2], found->z) << model;
    });
    for (const Static& s : statics) EXPECT_EQ(s.seen, 1) << s.model;
    EXPECT_EQ(others, 0);

    // The fog sphere in room 2, of zone 7, whose fog it carries.
    FOGCONTROLLER* fog = world.GetFogController();
    ASSERT_NE(fog, nullptr);
    ASSERT_EQ(fog->GetSpheres().size(), 1u);
    const FOGCONTROLLER::Sphere& sphere = fog->GetSpheres()[0];
    EXPECT_EQ(sphere.zone, 7u);
    EXPECT_FLOAT_EQ(sphere.radius, 120.0f);
    EXPECT_FLOAT_EQ(sphere.centre.Z, 400.0f);
    EXPECT_FLOAT_EQ(fog->GetSetting(7).end, 800.0f);
    EXPECT_FLOAT_EQ(fog->GetSetting(7).colour[0], 40.0f);

    // The ground path graph: the ring round room 1, walked from corner to corner.
    PATHGRAPH* ground = world.GetPathGraph(WORLDMGR::GroundGraph);
    ASSERT_NE(ground, nullptr);
    EXPECT_EQ(ground->GetNodeCount(), 4u);
    std::unique_ptr<PATHLIST> route{world.FindPath(WORLDMGR::GroundGraph, {60, 16, 60}, {196, 16, 196})};
    ASSERT_NE(route, nullptr);
    ASSERT_GE(route->GetCount(), 2u);
    const kvVector3* first = route->Next();
    ASSERT_NE(first, nullptr);
    EXPECT_FLOAT_EQ(first->X, 64.0f);
    EXPECT_FLOAT_EQ(first->Z, 64.0f);
    const kvVector3* last = first;
    while (const kvVector3* point = route->Next()) last = point;
    EXPECT_FLOAT_EQ(last->X, 192.0f);
    EXPECT_FLOAT_EQ(last->Z, 192.0f);

    // The camera set: flight 0 has the camera and value paths, the others none.
    ASSERT_NE(world.GetCameraSet(), nullptr);
    ASSERT_NE(world.GetCameraPath(0), nullptr);
    EXPECT_EQ(kvMotion_GetPathCount(world.GetCameraPath(0)), 2);
    float start = -1, end = -1;
    ASSERT_TRUE(kvMotion_GetTimeExtents(world.GetCameraPath(0), &start, &end));
    EXPECT_FLOAT_EQ(start, 0.0f);
    EXPECT_FLOAT_EQ(end, 4.0f);
    ASSERT_NE(world.GetCameraPath(31), nullptr);
    EXPECT_EQ(kvMotion_GetPathCount(world.GetCameraPath(31)), 0);

    // The checksum: digest bytes 0-3 and 16-19 of the installed file, and their sum over all 20.
    const std::string bytes = testfiles::ReadFile(Install() / "worlds/test.dat");
    ASSERT_GT(bytes.size(), 12u);
    SHA1DIGEST digest{};
    ASSERT_TRUE(HashMemory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &digest));
    const auto* d = reinterpret_cast<const BYTE*>(&digest);
    BYTE expected[8];
    std::uint16_t expectedSum = 0;
    for (int i = 0; i < 4; ++i) {
        expected[i] = d[i];
        expected[4 + i] = d[16 + i];
    }
    for (int i = 0; i < 20; ++i) expectedSum = static_cast<std::uint16_t>(expectedSum + d[i]);
    BYTE checksum[8] = {};
    std::uint16_t sum = 0;
    world.GetWorldDescChecksum(checksum, &sum);
    EXPECT_EQ(std::memcmp(checksum, expected, sizeof checksum), 0);
    EXPECT_EQ(sum, expectedSum);
}

}  // namespace

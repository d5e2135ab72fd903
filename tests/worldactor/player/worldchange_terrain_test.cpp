// The world-change check on a terrain world: the sample zone "terrain/c_08.tfl" opened
// through WORLDMGR::InitTerrain, and a small world holding change point 7 (to world 2,
// the hall) set into the terrain turned by 90 degrees and moved. The overlay finds the
// point where the walk places it (the placement's inverse turn, then the offset) and
// names the hall there; where the forward turn would put it, nothing warns.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>

#include "base/paths.h"
#include "definitions/definitions.h"
#include "definitions/textrscmgr.h"
#include "engine/Engine/vecmath.h"
#include "gamebase/genworldmgr.h"
#include "gamebase/worldmgr.h"
#include "host/hostcontext.h"
#include "host/rscfile.h"
#include "iface/baseiface.h"
#include "iface/ifaceauxwindow.h"
#include "tests/support/installedsamplesuite.h"
#include "tests/support/recordingconsole.h"
#include "tests/support/testgenmgr.h"
#include "tests/support/vfiles.h"
#include "tests/support/worldmgrworlds.h"
#include "worldactor/player/ctrlactor.h"

namespace {

using worldmgrworlds::Entity;

// Stands where the test puts it (message 10, the player's position).
class StandingController : public CTRLACTOR {
public:
    // This override and the other one-line ones are fixed answers: the controller counts as
    // current and does no work of its own per frame, so the tested place is the only thing that
    // varies.
    bool PostFrame(float, float) override { return true; }
    bool Receive(std::uint32_t id, std::int32_t size, void* data) override {
        // The answer is three floats, 12 bytes, so a smaller block is refused before anything is
        // written to it.
        if (id != 10 || size < 12) return false;
        const float at[3] = {position.X, position.Y, position.Z};
        std::memcpy(data, at, sizeof at);
        return true;
    }
    bool AddToWorld() override { return true; }
    bool RemoveFromWorld() override { return true; }
    bool MakeCurrent() override { return true; }
    bool IsCurrent() const override { return true; }
    bool PreFrame(float, float) override { return true; }
    void* QueryInterface(std::uint32_t) override { return nullptr; }
    kvVector3 position{};
};

// Added after the turn, so it is not rotated itself.
constexpr float kOffset[3] = {200.0f, 20.0f, -100.0f};
// Must match the "origin" text of the point entity in SetUp, because the test computes its
// expected places from this copy.
const kvVector3 kPointOrigin{400.0f, 30.0f, 100.0f};

class WorldChangeTerrain : public testfiles::InstalledSampleSuite<> {
protected:
    // The order matters: the folders are set before anything is read by relative path, and the
    // context gets its engine manager, console, texts and world manager before the HUD is built on
    // it.
    void SetUp() override {
        const auto install = installation->path() / "install";
        ASSERT_TRUE(SetSearchFolders({}));
        ASSERT_TRUE(SetBaseFolder(install.string()));
        ASSERT_NO_THROW(Def::CreateDatabase());
        // The zone's world beside its archive, and the world holding the change point.
        testfiles::WriteFile(install / "terrain/c_08.bsp", worldmgrworlds::WorldBytes({}));
        const Entity type = worldmgrworlds::TypeDef(
            "WorldChange", {{"origin", "point"}, {"angles", "point"}, {"id", "int"}, {"target", "int"}, {"value", "int"}});
        // The id 7 and target 2 come back in the test as the nearest zone's source and
        // destination.
        const Entity point{{"classname", "WorldChange"}, {"origin", "400 30 100"}, {"angles", "0 0 0"},
                           {"id", "7"},                  {"target", "2"},          {"value", "1"}};
        testfiles::WriteFile(install / "terrain/point.bsp", worldmgrworlds::WorldBytes({type, point}));
        context.engineManager = &genmgr;
        context.console = &console;
        texts = std::make_unique<TEXTRSCMGR>(&context);
        texts->SetLastInChain();
        ASSERT_TRUE(texts->ParseTextFile(".\\Language\\en\\Text.ini", nullptr, RscKind::Texts));
        context.texts = texts.get();
        world = std::make_unique<WORLDMGR>(&context, "terrain\\c_08.bsp");
        ASSERT_TRUE(world->InitTerrain());
        kvTransform_SetIdentity(&turn);
        kvTransform_SetRotationY(&turn, 1.57079633f);  // 90 degrees
        // The turn is a fixture member, so the pointer handed over here stays valid as long as the
        // world does.
        auto* placed = new AWORLD(&context, world.get(), "terrain\\point.bsp", kOffset, &turn);
        ASSERT_NE(placed->GetEngineWorld(), nullptr);
        ASSERT_TRUE(world->AddSubWorld(placed));
        context.worldManager = world.get();
        hud = std::make_unique<BASEIFACE>(&context, &controller);
        aux = hud->aux;
        ASSERT_NE(aux, nullptr);
    }
    // Runs even when SetUp stopped at a failed assertion, so each pointer here may still be null.
    // The HUD goes first because it was built on the context and the controller, and each context
    // pointer is cleared before its object is destroyed.
    void TearDown() override {
        hud.reset();
        context.worldManager = nullptr;
        world.reset();
        context.texts = nullptr;
        texts.reset();
        kvEngine_RemoveAllWorlds(genmgr.GetEngine());
        Def::DestroyDatabase();
    }
    // Standing at a place over 1.4 s of checks: whether the point warns there.
    bool WarnsAt(const kvVector3& at) {
        // The controller is moved before the event and the updates, so all of them see the new
        // place.
        controller.position = at;
        aux->HandleEvent(HUDEVT_WORLDENTER, 0, nullptr);
        for (float time = 0.0f; time < 1.4f; time += 0.1f) aux->Update(time);
        // Only the state after the last update counts; a warning that had ended by then would give
        // false.
        return aux->GetWorldChangeState() == IFACEAUXWINDOW::WorldChangeWarning;
    }

    testsupport::TestGenMgr genmgr;
    testfiles::RecordingConsole console;
    testfiles::SavedFolders saved;
    // Value-initialised, so pointers that SetUp does not fill are null.
    HOSTCONTEXT context{};
    std::unique_ptr<TEXTRSCMGR> texts;
    std::unique_ptr<WORLDMGR> world;
    kvTransform turn{};
    StandingController controller;
    std::unique_ptr<BASEIFACE> hud;
    // Taken from the HUD and not deleted here; it is set again for each test by SetUp.
    IFACEAUXWINDOW* aux = nullptr;
};

TEST_F(WorldChangeTerrain, ThePointStandsAtTheInverseTurnPlusTheOffsetAndNamesTheHall) {
    ASSERT_NE(world->GetTerrain(), nullptr);
    kvVector3 inverse{}, forward{};
    // The turn has no translation, so both results are pure rotations about Y: the height stays
    // 30, and adding the offset makes it 50 in both places.
    kvTransform_InverseTransformPoint(&turn, &kPointOrigin, &inverse);
    kvTransform_TransformPoint(&turn, &kPointOrigin, &forward);
    const kvVector3 placed{inverse.X + kOffset[0], inverse.Y + kOffset[1], inverse.Z + kOffset[2]};
    const kvVector3 wrong{forward.X + kOffset[0], forward.Y + kOffset[1], forward.Z + kOffset[2]};
    // A quarter turn of X 400, Z 100 gives (100, -400) one way and (-100, 400) the other. The
    // offset cancels out, leaving a gap of 2 * hypot(400, 100), about 825. Without such a gap, one
    // warning area could cover both places and the negative check below would prove nothing.
    ASSERT_GT(std::hypot(placed.X - wrong.X, placed.Z - wrong.Z), 600.0f) << "the two turns part far enough";

    EXPECT_TRUE(WarnsAt(placed));
    // The zone and the name are read before the next WarnsAt call, which moves the controller and
    // updates the window again.
    EXPECT_EQ(aux->GetNearestZone().source, 7);
    EXPECT_EQ(aux->GetNearestZone().destination, 2);
    EXPECT_NEAR(aux->GetNearestZone().position.X, placed.X, 0.01f);
    EXPECT_NEAR(aux->GetNearestZone().position.Z, placed.Z, 0.01f);
    EXPECT_EQ(aux->GetDestinationName(), "hall");

    EXPECT_FALSE(WarnsAt(wrong)) << "the forward turn is not where the walk places the point";
    // X and Z are those of the place that warned, so only the 250 units of height can make the
    // difference.
    EXPECT_FALSE(WarnsAt(kvVector3{placed.X, placed.Y + 250.0f, placed.Z})) << "too far above it";
}

}  // namespace

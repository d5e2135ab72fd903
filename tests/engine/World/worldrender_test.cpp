// The world render pass over the sample world, through a recording driver.
#include "engine/World/worldrender.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "engine/Actor/actor.h"
#include "engine/Actor/puppet.h"
#include "engine/Engine/frustum.h"
#include "engine/World/cellmap.h"
#include "engine/World/userpoly.h"
#include "engine/World/worldrender_internal.h"
#include "tests/engine/World/renderworld.h"
#include "tests/support/engineerrors.h"
#include "tests/support/testactors.h"

namespace worldrender_test {

using renderworld::DrawnFace;
using Matrix = Kv::DriverNG::Matrix4;

void ExpectMatrix(const Matrix& got, const float (&want)[4][4], const char* what) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(got.m[r][c], want[r][c], 1e-5f) << what << " [" << r << "][" << c << "]";
}

// A point as a row vector times the matrix.
kvVector3 Apply(const Matrix& m, kvVector3 p) {
    // Row 3 is the translation. The fourth component is neither computed nor divided by, so this
    // suits view matrices but not a projection.
    return {p.X * m.m[0][0] + p.Y * m.m[1][0] + p.Z * m.m[2][0] + m.m[3][0],
            p.X * m.m[0][1] + p.Y * m.m[1][1] + p.Z * m.m[2][1] + m.m[3][1],
            p.X * m.m[0][2] + p.Y * m.m[1][2] + p.Z * m.m[2][2] + m.m[3][2]};
}

TEST(WorldDriverCamera, PassesGetViewProjectionAndInverseAsHandComputed) {
    renderworld::WorldDriver driver;
    // The rectangle's edges are inclusive: 0 to 799 is 800 pixels wide and 0 to 599 is 600 high,
    // the 800/600 used in the projection below.
    const kvRect view{0, 799, 0, 599};
    // A field of view with tan(half) = 0.5, so f = 2.
    kvCamera* camera = kvCamera_Create(2.0f * std::atan(0.5f), &view);
    ASSERT_NE(camera, nullptr);
    renderworld::Aim(camera, {10, 20, 30}, {1, 0, 0});
    // Worked out from the angle the camera reports rather than written as 2, so the expected
    // values carry the same rounding as the camera.
    const float f = 1.0f / std::tan(kvCamera_GetMaxFovAngle(camera) * 0.5f);
    World_SetDriverCamera(&driver, camera, 0);
    EXPECT_EQ(driver.Count("FlushBatch"), 0);

    // World +X goes to view -Z, +Y to -X and +Z to +Y. The last row brings the camera to the
    // origin: the point (10, 20, 30) gives X = -20 + 20, Y = 30 - 30, Z = -10 + 10, all 0.
    const float v[4][4] = {{0, 0, -1, 0}, {-1, 0, 0, 0}, {0, 1, 0, 0}, {20, -30, 10, 1}};
    // The inverse of v: its upper 3x3 is the transpose, and its last row is the camera's own
    // position.
    const float w[4][4] = {{0, -1, 0, 0}, {0, 0, 1, 0}, {-1, 0, 0, 0}, {10, 20, 30, 1}};
    // For a point d units ahead, z = -d gives depth (d - 2) / d: -1 at one unit, 0 at two, nearing
    // 1 without end, so there is no far plane. The vertical scale is 2 x 800/600, about 2.667.
    const float p[4][4] = {{f, 0, 0, 0}, {0, f * 800.0f / 600.0f, 0, 0}, {0, 0, -1, -1}, {0, 0, -2, 0}};
    // Pass 3 gets no perspective: w stays 1 and z becomes 2z - 1, which takes 0..1 to -1..1.
    const float q[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 2, 0}, {0, 0, -1, 1}};
    const float one[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    for (int pass : {0, 2}) {
        ASSERT_EQ(driver.system.Passes[pass].Transforms.size(), 1u) << pass;
        const auto& t = driver.system.Passes[pass].Transforms[0];
        ExpectMatrix(t[0], v, "view");
        ExpectMatrix(t[1], p, "projection");
        ExpectMatrix(t[2], w, "inverse view");
    }
    ASSERT_EQ(driver.system.Passes[1].Transforms.size(), 1u);
    ExpectMatrix(driver.system.Passes[1].Transforms[0][0], one, "pass 1 view");
    ExpectMatrix(driver.system.Passes[1].Transforms[0][1], p, "pass 1 projection");
    ASSERT_EQ(driver.system.Passes[3].Transforms.size(), 1u);
    ExpectMatrix(driver.system.Passes[3].Transforms[0][1], q, "pass 3 projection");
    EXPECT_TRUE(driver.system.Passes[4].Transforms.empty());
    // A point one unit ahead lands one unit down -Z.
    const kvVector3 ahead = Apply(driver.system.Passes[0].Transforms[0][0], {11, 20, 30});
    EXPECT_NEAR(ahead.X, 0, 1e-5f);
    EXPECT_NEAR(ahead.Y, 0, 1e-5f);
    EXPECT_NEAR(ahead.Z, -1, 1e-5f);

    // With a last argument of 1 the pending batch is flushed, and that must be the first event.
    // The call above passed 0 and flushed nothing.
    World_SetDriverCamera(&driver, camera, 1);
    ASSERT_EQ(driver.Count("FlushBatch"), 1);
    EXPECT_EQ(driver.Events.front(), "FlushBatch");
    // A target without height keeps the square aspect.
    driver.system.Passes[0].Height = 0;
    // With a height of 0 the 800/600 factor is left out, so the vertical scale falls from about
    // 2.667 back to f.
    World_SetDriverCamera(&driver, camera, 0);
    EXPECT_NEAR(driver.system.Passes[0].Transforms.back()[1].m[1][1], f, 1e-5f);
    Ram_FreeAndNull(&camera);
}

TEST(WorldPlaneDistance, AxialPlanesReadOneCoordinateOthersTheNormal) {
    const kvVector3 point{3, -5, 7};
    // The full dot product is 1.5 - 1.25 + 7 = 7.25, less the distance 2 is 5.25. The axial
    // answers are 1, -7 and 5, so taking the wrong branch shows up for each type. Types 3 and 5
    // both use the normal.
    struct Case {
        std::int32_t Type;
        float Want;
    } cases[] = {{0, 3 - 2}, {1, -5 - 2}, {2, 7 - 2}, {3, 0.5f * 3 + 0.25f * -5 + 1 * 7 - 2}, {5, 7.25f - 2}};
    for (const Case& c : cases) {
        // The normal is not the axis: an axial plane must not read it.
        const GFX_Plane plane{{0.5f, 0.25f, 1}, 2, c.Type};
        EXPECT_FLOAT_EQ(kvBspPlane_PointDistance(&plane, &point), c.Want) << c.Type;
    }
}

using WorldRender = renderworld::SampleWorldFixture;

TEST_F(WorldRender, BracketsFollowEachOtherAndTheFrameIsKept) {
    renderworld::Aim(camera, {128, 128, 64}, {1, 0, 0});
    const std::int32_t frame = world->CurrentFrame;
    ASSERT_TRUE(Render(2.0f));
    std::vector<std::string> brackets;
    // Faces and other calls are filtered out, leaving the brackets and pass states, whose full
    // order is compared. Models come twice: once after the world and once more after the actors.
    for (const std::string& e : driver.Events)
        if (e.rfind("Begin", 0) == 0 || e.rfind("End", 0) == 0 || e.rfind("SetPassState", 0) == 0) brackets.push_back(e);
    const std::vector<std::string> want{"BeginWorld",  "EndWorld",          "BeginModels",        "EndModels",
                                        "SetPassState 0 3 128", "BeginActors", "EndActors", "SetPassState 0 3 64",
                                        "BeginModels", "EndModels"};
    EXPECT_EQ(brackets, want);
    EXPECT_EQ(world->CurrentFrame, frame + 1);
    EXPECT_FLOAT_EQ(world->RenderTime, 2.0f);
    // Animation time is render time x 15360, so 2 seconds gives 30720.
    EXPECT_EQ(world->AnimationTime, 30720);
    const kvTransform* view = kvCamera_GetViewTransform(camera);
    EXPECT_EQ(std::memcmp(&world->LastWorldToCamera, view, sizeof(kvTransform)), 0);
    EXPECT_FALSE(driver.Faces.empty());
    EXPECT_GT(world->RenderStatistics[0], 0);
    EXPECT_GT(world->RenderStatistics[2], 0);
    EXPECT_EQ(world->RenderStatistics[5], 0);
    EXPECT_EQ(engine->Statistics[1], static_cast<int>(driver.Faces.size()));
    EXPECT_GE(engine->Statistics[0], engine->Statistics[1]);
}

TEST_F(WorldRender, AFailedBracketRecordsItsNumberAndFailsTheRender) {
    renderworld::Aim(camera, {128, 128, 64}, {1, 0, 0});
    const kvVector3 before = *kvCamera_GetPosition(camera);
    const struct {
        const char* Word;
        int Number;
    } cases[] = {{"BeginWorld", 22}, {"EndWorld", 23}, {"BeginModels", 24},
                 {"EndModels", 25},  {"BeginActors", 26}, {"EndActors", 27}};
    // A full render opens and closes the models twice, so a count of 1 for those two words shows
    // that the pass gave up at the first failure. The camera must be back in place even then.
    for (const auto& c : cases) {
        driver.FailWord = c.Word;
        testsupport::EngineErrors errors;
        EXPECT_FALSE(Render()) << c.Word;
        EXPECT_TRUE(errors.Has("engine/World/World RELEASE " + std::to_string(c.Number))) << c.Word;
        EXPECT_EQ(errors.Count(), 1) << c.Word;
        EXPECT_EQ(driver.Count(c.Word), 1) << "the render stops at the first failure";
        const kvVector3* after = kvCamera_GetPosition(camera);
        EXPECT_EQ(after->X, before.X) << c.Word;
        EXPECT_EQ(after->Z, before.Z) << c.Word;
    }
    driver.FailWord.clear();
    // The same world and camera must render again once the driver works, so a failed pass may
    // leave nothing half open.
    EXPECT_TRUE(Render());
}

TEST_F(WorldRender, FacesReachTheDriverWithTextureAndLightmapCoordinates) {
    renderworld::Aim(camera, {128, 128, 64}, {1, 0, 0});
    ASSERT_TRUE(Render());
    const KBSP_Data& data = *world->BSPData;
    int checked = 0;
    for (const DrawnFace& face : driver.Faces) {
        ASSERT_NE(face.Texture, nullptr);
        // Eight floats a vertex: position from 0, texture coordinates at 4 and 5, lightmap
        // coordinates at 6 and 7.
        ASSERT_EQ(face.Vertices.size() % 8, 0u);
        EXPECT_EQ(face.Colours[0] >> 24, 255u) << "opaque faces carry alpha 255 in their first vertex";
        for (std::size_t i = 1; i < face.Colours.size(); ++i) EXPECT_EQ(face.Colours[i], 0x00FFFFFFu);
        if (!face.Lightmap) continue;
        // The lightmap is the face's surface; its coordinates follow from the atlas place.
        const auto* surface = static_cast<const WorldSurface*>(face.Lightmap);
        // Surfaces run parallel to the file's faces, so the distance from the first surface is the
        // face's index. The range check must come before that index is used.
        const std::int32_t f = static_cast<std::int32_t>(surface - world->Surfaces.data());
        ASSERT_GE(f, 0);
        ASSERT_LT(f, data.NumGFXFaces);
        const GFX_Face& g = data.GFXFaces[f];
        const GFX_TexInfo& tex = data.GFXTexInfo[g.TexInfo];
        // A corner lying exactly on the lightmap's origin gives 8/32 x 0.125 + 0.25 = 0.28125
        // across and 8/32 x 0.0625 + 0.5 = 0.515625 down. The 8 keeps it a quarter texel unit
        // inside the face's place in the atlas.
        const float k = 1.0f / 32.0f;  // shift 1
        for (std::int32_t i = 0; i < g.NumVerts; ++i) {
            const WorldCorner& c = world->Corners[static_cast<std::size_t>(g.FirstVert + i)];
            const float* v = &face.Vertices[static_cast<std::size_t>(i) * 8];
            const kvVector3& p = data.GFXVerts[data.GFXVertIndexList[g.FirstVert + i]];
            EXPECT_FLOAT_EQ(v[0], p.X);
            EXPECT_FLOAT_EQ(v[4], (c.U / tex.DrawScale[0] + surface->TexOffsetU) / 64.0f);
            EXPECT_FLOAT_EQ(v[5], (c.V / tex.DrawScale[1] + surface->TexOffsetV) / 64.0f);
            EXPECT_NEAR(v[6], (8 - surface->Lightmap.OriginU + c.U) * k * 0.125f + 0.25f, 1e-5f);
            EXPECT_NEAR(v[7], (8 - surface->Lightmap.OriginV + c.V) * k * 0.0625f + 0.5f, 1e-5f);
        }
        ++checked;
    }
    // Without this the test would pass if no face carried a lightmap, since the loop skips those.
    EXPECT_GT(checked, 0);
    // The textures were marked as drawn in this frame.
    EXPECT_TRUE(kvWorld_BitmapIsVisible(world, WBitmapPool::getBitmap(world->BitmapPool, 0)) ||
                kvWorld_BitmapIsVisible(world, WBitmapPool::getBitmap(world->BitmapPool, 1)));
}

TEST_F(WorldRender, VertexLightingDrawsWithoutTheLightmap) {
    renderworld::Aim(camera, {128, 128, 64}, {1, 0, 0});
    // The detail setting is global, not part of the fixture. The result is kept in ok and the
    // setting put back before the assertion, so a failed render cannot leave vertex lighting on
    // for later tests.
    World_SetDetail(1, World_GetTextureScaleShift());
    const bool ok = Render();
    World_SetDetail(0, World_GetTextureScaleShift());
    ASSERT_TRUE(ok);
    ASSERT_FALSE(driver.Faces.empty());
    for (const DrawnFace& face : driver.Faces) EXPECT_EQ(face.Lightmap, nullptr);
    EXPECT_EQ(World_GetLightmapFaceRecord()->LightmapWidth16, 0);
}

// The skylight's faces carry texture flag 4: seen or not, they never reach the driver, and a
// world inside a terrain then asks for the terrain.
TEST_F(WorldRender, NoDrawFacesAreNeverDrawnAndAskForTheTerrain) {
    int terrain = 0;
    // Only a non-null address to make the world count as having a terrain; there is no terrain
    // behind it. It is cleared at the end, before the fixture lets go of the world.
    world->Terrain = reinterpret_cast<kvTerrain*>(&terrain);
    const kvVector3 skyMin{96, 96, 128}, skyMax{160, 160, 160};
    const struct {
        const char* What;
        // Up must not be parallel to Forward, which is why the view along +Z uses +X as its up
        // direction.
        kvVector3 At, Forward, Up;
        std::int32_t Needed;
    } cases[] = {
        {"looking up into the skylight", {128, 128, 64}, {0, 0, 1}, {1, 0, 0}, 1},
        {"looking at the dividing wall", {200, 40, 64}, {1, 0, 0}, {0, 0, 1}, 0},
        {"outside the map looking away", {-5000, 128, 64}, {-1, 0, 0}, {0, 0, 1}, 1},
    };
    for (const auto& c : cases) {
        renderworld::Aim(camera, c.At, c.Forward, c.Up);
        ASSERT_TRUE(Render()) << c.What;
        EXPECT_EQ(world->TerrainNeeded, c.Needed) << c.What;
        EXPECT_EQ(kvWorld_NeedsTerrain(world), c.Needed) << c.What;
        EXPECT_EQ(FacesInside(skyMin, skyMax), 0) << c.What;
    }
    world->Terrain = nullptr;
}

TEST_F(WorldRender, TranslucentFacesAreQueuedUnlessFlaggedOpaque) {
    const kvVector3 windowMin{368, 256, 32}, windowMax{432, 256, 96};
    renderworld::Aim(camera, {400, 128, 64}, {0, 1, 0});
    ASSERT_TRUE(Render());
    EXPECT_EQ(FacesInside(windowMin, windowMax), 0) << "the window waits for the sorter";
    User_RenderSortedPolys(engine.get(), &driver, camera);
    ASSERT_FALSE(driver.UserFaces.empty());

    KBSP_Data& data = *world->BSPData;
    // Flag 0x10 picks out the translucent textures. Adding 0x1 sends them straight to the driver,
    // with alpha 255, instead of to the sorter's queue.
    for (std::int32_t t = 0; t < data.NumGFXTexInfo; ++t)
        if (data.GFXTexInfo[t].Flags & 0x10) data.GFXTexInfo[t].Flags |= 0x1;
    ASSERT_TRUE(Render());
    ASSERT_GT(FacesInside(windowMin, windowMax), 0) << "flag 1 draws the window directly";
    for (const DrawnFace& face : driver.Faces)
        if (renderworld::FaceInside(face, windowMin, windowMax)) {
            EXPECT_EQ(face.Colours[0] >> 24, 255u);
        }
    User_RenderSortedPolys(engine.get(), &driver, camera);
    EXPECT_TRUE(driver.UserFaces.empty());
}

// Room 2's far wall lies behind the dividing wall: seen through the open doorway, it is drawn after it.
TEST_F(WorldRender, FacesAreDrawnFrontToBackAndTheSecondRoomOnlyThroughTheOpenDoor) {
    renderworld::Aim(camera, {64, 128, 48}, {1, 0, 0});
    const kvVector3 farMin{528, -16, -16}, farMax{528, 272, 144};
    const kvVector3 nearMin{256, -16, -16}, nearMax{256, 272, 144};
    ASSERT_TRUE(Render());
    EXPECT_GT(FacesInside(nearMin, nearMax), 0);
    EXPECT_EQ(FacesInside(farMin, farMax), 0) << "the closed door stops the flood into area 2";

    OpenDoor(true);
    ASSERT_TRUE(Render());
    // SIZE_MAX means no far face was seen and lets std::min take the first one. Comparing the last
    // near face with the first far one proves that the whole near wall precedes the far wall.
    std::size_t lastNear = 0, firstFar = SIZE_MAX;
    for (std::size_t i = 0; i < driver.Faces.size(); ++i) {
        if (renderworld::FaceInside(driver.Faces[i], nearMin, nearMax)) lastNear = i;
        if (renderworld::FaceInside(driver.Faces[i], farMin, farMax)) firstFar = std::min(firstFar, i);
    }
    ASSERT_NE(firstFar, SIZE_MAX) << "the open door lets area 2 be seen";
    EXPECT_LT(lastNear, firstFar);
}

TEST_F(WorldRender, AMovedModelIsDrawnInItsOwnSpace) {
    renderworld::Aim(camera, {64, 128, 48}, {1, 0, 0});
    kvTransform lifted{};
    lifted.AX = lifted.BY = lifted.CZ = 1;
    lifted.Translation = {0, 0, 50};
    kvWorld_SetModelTransform(&Door(), &lifted);
    // Drops any transforms recorded earlier, so that entry 0 is this render's world view and entry
    // 1 the moved door's.
    for (auto& pass : driver.system.Passes) pass.Transforms.clear();
    ASSERT_TRUE(Render());
    std::size_t begin = 0, end = 0;
    for (std::size_t i = 0; i < driver.Events.size(); ++i) {
        // Models are bracketed twice in a render; the zero test keeps the first pair. Zero can
        // mean not found because BeginWorld comes before any BeginModels.
        if (driver.Events[i] == "BeginModels" && !begin) begin = i;
        if (driver.Events[i] == "EndModels" && !end) end = i;
    }
    // The door's place before the move, z from 0 to 96. Vertices with the lift applied would lie
    // 50 higher, partly outside this box, and not be counted.
    const kvVector3 doorMin{258, 96, 0}, doorMax{270, 160, 96};
    int doorFaces = 0;
    for (const DrawnFace& face : driver.Faces) {
        if (!renderworld::FaceInside(face, doorMin, doorMax)) continue;
        ++doorFaces;
        EXPECT_GT(face.Event, begin);
        EXPECT_LT(face.Event, end);
    }
    EXPECT_GT(doorFaces, 0) << "the door's faces come in the file's own positions";
    // Pass 0's view for the model maps a model point where the world's view maps the moved point.
    const auto& transforms = driver.system.Passes[0].Transforms;
    ASSERT_GE(transforms.size(), 2u);
    // Height 48 in the model plus the lift of 50 is height 98 in the world, so both views must
    // give the same point.
    const kvVector3 inModel = Apply(transforms[1][0], {264, 128, 48});
    const kvVector3 inWorld = Apply(transforms[0][0], {264, 128, 98});
    EXPECT_NEAR(inModel.X, inWorld.X, 1e-3f);
    EXPECT_NEAR(inModel.Y, inWorld.Y, 1e-3f);
    EXPECT_NEAR(inModel.Z, inWorld.Z, 1e-3f);
    EXPECT_EQ(engine->Statistics[3], 1);
    EXPECT_FLOAT_EQ(kvCamera_GetPosition(camera)->Z, 48) << "the camera is restored";
}

TEST_F(WorldRender, ANodeBoxExactlyOnAPlaneIsOutside) {
    renderworld::Aim(camera, {128, 128, 64}, {1, 0, 0});
    // Sets up the pass's state so that World_RenderNode can be called directly, without a whole
    // render around it.
    World_BeginRenderContext(engine.get(), world, camera);
    // Turns the visible set off, leaving the frustum plane as what decides here.
    world->HasVisibility = 0;
    const std::int32_t root = world->BSPData->GFXModels[0].RootNode;
    const GFX_Node& node = world->BSPData->GFXNodes[root];
    // The plane faces +X. At Maxs.X the box's farthest side only touches it, distance 0, and that
    // counts as outside. At Mins.X the nearest side touches and the rest lies in front, so the box
    // is inside.
    const struct {
        float Distance;
        bool Inside;
    } cases[] = {{node.Maxs.X, false}, {node.Mins.X, true}};  // the second wholly inside
    for (const auto& c : cases) {
        kvFrustum* frustum = World_GetRenderFrustum();
        frustum->NumPlanes = 1;
        frustum->Planes[0] = {{1, 0, 0}, c.Distance, kvPlaneType_Side};
        // The corner indexes follow from the plane's normal, so they must be set again after the
        // planes are replaced.
        kvFrustum_SetCornerIndexes(frustum);
        std::fill(std::begin(world->RenderStatistics), std::end(world->RenderStatistics), 0);
        driver.Faces.clear();
        World_RenderNode(root, 1);
        // The root itself is counted either way; a count above 1 shows that the walk went on to
        // its children.
        EXPECT_EQ(world->RenderStatistics[0] > 1, c.Inside) << c.Distance;
        EXPECT_EQ(world->RenderStatistics[1] > 0, !c.Inside) << "an outside node still hands on its leaves";
        EXPECT_EQ(!driver.Faces.empty(), c.Inside) << c.Distance;
    }
}

TEST_F(WorldRender, TheLeafListHoldsAThousandAndTwentyFourLeaves) {
    renderworld::Aim(camera, {128, 128, 64}, {1, 0, 0});
    World_BeginRenderContext(engine.get(), world, camera);
    kvUserPoly poly{};
    WorldLeafRecord& leaf = world->BSP->Leafs[0];
    leaf.UserPolygons = &poly;
    // Negative child numbers name leaves: -1 is leaf 0, the one given a polygon above. The 1025th
    // call finds the list full, so the list stays at 1024 while both statistics still count it.
    for (int i = 0; i < 1025; ++i) World_CollectUserPolyLeaves(-1);
    EXPECT_EQ(World_GetLeafListCount(), 1024);
    EXPECT_EQ(world->RenderStatistics[4], 1025);
    EXPECT_EQ(world->RenderStatistics[3], 1025);
    // The polygon is a local of this test and must be unhooked before the render walks the leaves.
    leaf.UserPolygons = nullptr;
    ASSERT_TRUE(Render());
    EXPECT_EQ(World_GetLeafListCount(), 0) << "the list is emptied at the end of the world";
}

namespace {
// -1 means the hook never ran, 0 that the lock was free, 1 that it was held.
std::atomic<int> g_heldByOther{-1};
void TryLockFromAnotherThread(kvWorld* world) {
    // A critical section lets its owner enter again, so a try from the rendering thread would
    // succeed even while the lock is held. Only another thread can tell. The join makes the answer
    // ready before the hook returns.
    std::thread other([world] {
        const bool got = TryEnterCriticalSection(&world->Lock) != 0;
        if (got) LeaveCriticalSection(&world->Lock);
        g_heldByOther = got ? 0 : 1;
    });
    other.join();
}
}  // namespace

TEST_F(WorldRender, ActorsAreCollectedUnderTheWorldLockAndDrawnByTheirFlags) {
    renderworld::Aim(camera, {64, 128, 48}, {1, 0, 0});
    TestActorDef def({}, 1, true);
    // Flag 1 or flag 4 gets an actor drawn; 0 or 2 alone does not, and 2 beside 4 changes nothing.
    // Flag 16 beside 1 reaches the puppet as render flag 32.
    const struct {
        std::uint32_t Flags;
        bool Drawn;
        std::uint32_t RenderFlags;
    } cases[] = {{0, false, 0}, {2, false, 0}, {1, true, 0}, {4, true, 0}, {1 | 16, true, 32}, {4 | 2, true, 0}};
    std::vector<kvActor*> actors;
    for (const auto& c : cases) {
        kvActor* actor = TestActor_Create(def.Def());
        ASSERT_NE(actor, nullptr);
        actors.push_back(actor);
        ASSERT_EQ(kvWorld_AddActor(world, actor, c.Flags, 0), 1);
        ASSERT_NE(actor->Puppet, nullptr);
        const kvVector3 at{128, 128, 32};
        CellMap_PlaceActor(world->ActorCells, actor, &at);
        // The pass sets the flags right before it draws: those it skips keep this.
        kvActor_SetRenderFlags(actor, 99);
    }
    g_heldByOther = -1;
    World_SetActorQueryHook(TryLockFromAnotherThread);
    const bool ok = Render();
    // The hook is global, so it is removed before the assertion can end the test.
    World_SetActorQueryHook(nullptr);
    ASSERT_TRUE(ok);
    EXPECT_EQ(g_heldByOther.load(), 1) << "the query runs under the world lock";
    ASSERT_TRUE(TryEnterCriticalSection(&world->Lock)) << "and the lock is free again";
    LeaveCriticalSection(&world->Lock);
    for (std::size_t i = 0; i < actors.size(); ++i) {
        EXPECT_EQ(actors[i]->Puppet->RenderFlags, cases[i].Drawn ? static_cast<std::int32_t>(cases[i].RenderFlags) : 99)
            << cases[i].Flags;
    }
    for (kvActor* actor : actors) {
        // Taken out of the world first, so that the world does not list an actor already
        // destroyed.
        kvWorld_RemoveActor(world, actor);
        kvActor_Destroy(&actor);
    }
}

}  // namespace worldrender_test

namespace worldrender_test {

// An animated texture shows frame (time x 15360) >> 10, 15 frames a second, wrapping.
TEST_F(WorldRender, AnimatedTexturesShowTheFrameOfTheRenderTime) {
    renderworld::Aim(camera, {128, 128, 64}, {1, 0, 0});
    DRV_THandle* handles[2] = {};
    const char* names[2] = {"wall_a", "wall_b"};
    for (int i = 0; i < 2; ++i) {
        kvBitmap* bitmap = kvBitmap_Create(64, 64, 1, kvPixelFormat_XRGB32);
        ASSERT_TRUE(kvBitmap_AttachToDriver(bitmap, &driver, 2));
        // The handles are kept to tell, by address, which frame a drawn face is showing.
        handles[i] = kvBitmap_GetTHandle(bitmap);
        WBitmapPool::addEntry(world->BitmapPool, names[i], bitmap);
        kvBitmap_Destroy(&bitmap);
    }
    kvWorld_SetTextureAnimation(world, "wall", names, 2);
    // Two frames, so the number wraps at 2: 0.1 s is 1536 >> 10 = 1, 0.14 s is 2150 >> 10 = 2 and
    // shows frame 0, 0.2 s is 3072 >> 10 = 3 and shows frame 1.
    const struct {
        float Seconds;
        int Frame;
    } cases[] = {{0.0f, 0}, {0.1f, 1}, {0.14f, 0}, {0.2f, 1}};
    for (const auto& c : cases) {
        ASSERT_TRUE(Render(c.Seconds));
        int shown[2] = {0, 0};
        for (const DrawnFace& face : driver.Faces)
            for (int i = 0; i < 2; ++i) shown[i] += face.Texture == handles[i];
        EXPECT_GT(shown[c.Frame], 0) << c.Seconds;
        // The other frame must not appear at all: every face with this animation shows the same
        // frame within one render.
        EXPECT_EQ(shown[1 - c.Frame], 0) << c.Seconds;
    }
}

}  // namespace worldrender_test

// Persistent user polygons in the leaves of a world, their immediate drawing, and the
// screen rectangle fill.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "engine/Bitmap/bitmap.h"
#include "engine/Engine/camera.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/frustum.h"
#include "engine/Engine/ram.h"
#include "engine/World/patch.h"
#include "engine/World/userpoly.h"
#include "engine/World/world.h"
#include "tests/engine/World/kbspworld.h"
#include "tests/support/animfiles.h"
#include "tests/support/engineerrors.h"
#include "tests/support/recordingdriver.h"
#include "tests/support/testengine.h"

namespace userpoly_test {

// The colour is the same for all vertices and differs in each channel, so a test can tell from one
// channel that colour was carried through. Texture coordinates stay zero.
kvUserVertex At(float x, float y, float z, float alpha = 255.0f) {
    kvUserVertex v{};
    v.X = x;
    v.Y = y;
    v.Z = z;
    v.Red = 10;
    v.Green = 20;
    v.Blue = 30;
    v.Alpha = alpha;
    return v;
}

// The small world without its patches: leaf 0 holds x >= 0, leaf 1 x < 0.
class LeafWorld {
public:
    // Patches and entity data are removed so that the leaf lists start empty and tests can compare
    // them whole. ASSERT cannot be used in a constructor, so a failed load leaves world_ null and
    // each test has to check get() first.
    LeafWorld() {
        kbsp_fixture::Parts p = kbsp_fixture::SmallWorld();
        p.patches.clear();
        p.entData.clear();
        const std::string bytes = kbsp_fixture::Build(p);
        animfiles::Reader file(bytes);
        world_ = kvWorld_WorldCreate(file.get(), 0);
        EXPECT_NE(world_, nullptr);
        if (world_) {
            EXPECT_GE(world_->BSP->Leafs.size(), 2u);
        }
    }
    ~LeafWorld() {
        if (!world_) return;
        // The polygons are freed leaf by leaf while the world still exists, as the call needs both
        // the leaf and the world's count. Empty leaves pass a null head.
        for (WorldLeafRecord& leaf : world_->BSP->Leafs) User_FreeLeafPolys(world_, leaf.UserPolygons);
        kvWorld_Free(world_);
    }
    // A copy would free the same world twice.
    LeafWorld(const LeafWorld&) = delete;
    LeafWorld& operator=(const LeafWorld&) = delete;
    kvWorld* get() const { return world_; }
    // Needs a loaded world and a valid leaf number; neither is checked here.
    kvUserPoly* Head(int leaf) const { return world_->BSP->Leafs[static_cast<std::size_t>(leaf)].UserPolygons; }
    // The list of a leaf from its head, checking the back links on the way.
    std::vector<kvUserPoly*> List(int leaf) const {
        std::vector<kvUserPoly*> out;
        kvUserPoly* prev = nullptr;
        for (kvUserPoly* p = Head(leaf); p; p = p->Next) {
            EXPECT_EQ(p->Prev, prev);
            // The link to the leaf matters as much as the neighbours, as kvWorld_SetUserPolyVertex
            // is given the polygon but no world.
            EXPECT_EQ(p->Leaf, &world_->BSP->Leafs[static_cast<std::size_t>(leaf)]);
            out.push_back(p);
            prev = p;
        }
        return out;
    }

private:
    kvWorld* world_ = nullptr;
};

TEST(UserPolyLinks, PolygonsGoIntoTheLeafOfTheirCentreAndMoveWithTheirVertices) {
    LeafWorld world;
    ASSERT_NE(world.get(), nullptr);
    // Counts are compared relative to this, so the test does not depend on what the world starts
    // with.
    const std::int32_t base = world.get()->NumUserPolys;
    const kvUserVertex a = At(5, 1, 1), b = At(3, 1, 1), c = At(-5, 1, 1);
    kvUserPoly* pa = kvWorld_AddUserPoly(world.get(), &a, 1, nullptr, kvUserPoly_Point, 0, 1.0f);
    kvUserPoly* pb = kvWorld_AddUserPoly(world.get(), &b, 1, nullptr, kvUserPoly_Point, 0, 1.0f);
    kvUserPoly* pc = kvWorld_AddUserPoly(world.get(), &c, 1, nullptr, kvUserPoly_Point, 0, 1.0f);
    // Its first vertex is in leaf 1, but the centre (10, 0, 0) is in leaf 0.
    const kvUserVertex spread[2] = {At(-10, 0, 0), At(30, 0, 0)};
    kvUserPoly* pd = kvWorld_AddUserPoly(world.get(), spread, 2, nullptr, kvUserPoly_Beam, 0, 1.0f);
    ASSERT_TRUE(pa && pb && pc && pd);
    EXPECT_EQ(world.get()->NumUserPolys, base + 4);
    // Each polygon is linked in at the head, so a list runs from the newest to the oldest.
    EXPECT_EQ(world.List(0), (std::vector<kvUserPoly*>{pd, pb, pa}));
    EXPECT_EQ(world.List(1), (std::vector<kvUserPoly*>{pc}));

    // Moving the middle one across the plane relinks it at the head of the other leaf.
    kvUserVertex moved = At(-2, 4, 4);
    // The two different values show whether the whole vertex is copied over or this field keeps
    // the polygon's own.
    moved.Unused = 0xDEADBEEF;
    pb->Vertices[0].Unused = 7;
    kvWorld_SetUserPolyVertex(pb, 0, &moved);
    EXPECT_EQ(world.List(0), (std::vector<kvUserPoly*>{pd, pa}));
    EXPECT_EQ(world.List(1), (std::vector<kvUserPoly*>{pb, pc}));
    EXPECT_EQ(pb->Vertices[0].X, -2.0f);
    EXPECT_EQ(pb->Vertices[0].Alpha, 255.0f);
    EXPECT_EQ(pb->Vertices[0].Unused, 7u) << "only the nine values are replaced";

    // Moving the head's far vertex pulls its centre over too.
    kvUserVertex pulled = At(-40, 0, 0);
    // The centre moves from (-10 + 30) / 2 = 10 to (-10 - 40) / 2 = -25, across the plane at x =
    // 0.
    kvWorld_SetUserPolyVertex(pd, 1, &pulled);
    EXPECT_EQ(world.List(0), (std::vector<kvUserPoly*>{pa}));
    EXPECT_EQ(world.List(1), (std::vector<kvUserPoly*>{pd, pb, pc}));

    // Removing the head, the middle and the last one of a list.
    kvWorld_RemoveUserPoly(world.get(), pd);
    EXPECT_EQ(world.List(1), (std::vector<kvUserPoly*>{pb, pc}));
    kvWorld_RemoveUserPoly(world.get(), pc);
    EXPECT_EQ(world.List(1), (std::vector<kvUserPoly*>{pb}));
    // The only polygon left in leaf 0, so the head has to become null.
    kvWorld_RemoveUserPoly(world.get(), pa);
    EXPECT_EQ(world.Head(0), nullptr);
    // Of the four added only pb remains; the destructor of LeafWorld frees it.
    EXPECT_EQ(world.get()->NumUserPolys, base + 1);
}

TEST(UserPolyLinks, FreeingALeafListEmptiesTheLeafAndLowersTheCount) {
    LeafWorld world;
    ASSERT_NE(world.get(), nullptr);
    const std::int32_t base = world.get()->NumUserPolys;
    // The points lie at x = -1, -2 and -3, all in leaf 1.
    for (int i = 0; i < 3; ++i) {
        const kvUserVertex v = At(-1.0f - static_cast<float>(i), 0, 0);
        ASSERT_NE(kvWorld_AddUserPoly(world.get(), &v, 1, nullptr, kvUserPoly_Point, 0, 1.0f), nullptr);
    }
    const kvUserVertex kept = At(1, 0, 0);
    ASSERT_NE(kvWorld_AddUserPoly(world.get(), &kept, 1, nullptr, kvUserPoly_Point, 0, 1.0f), nullptr);
    // Only the head is passed, yet the leaf's own pointer has to be cleared as well, or it would
    // point at freed polygons.
    User_FreeLeafPolys(world.get(), world.Head(1));
    EXPECT_EQ(world.Head(1), nullptr);
    EXPECT_EQ(world.List(0).size(), 1u);
    EXPECT_EQ(world.get()->NumUserPolys, base + 1);
}

TEST(UserPolyLinks, RefusedWithoutATreeOrWithTheWrongVertexCount) {
    testsupport::EngineErrors errors;
    // Zeroed, so it has no tree in which a leaf could be found.
    kvWorld bare{};
    // Five real vertices, so the call with a count of 5 has valid memory behind it and is refused
    // for the count alone.
    const kvUserVertex v[5] = {At(0, 0, 0), At(1, 0, 0), At(1, 1, 0), At(0, 1, 0), At(0, 2, 0)};
    EXPECT_EQ(kvWorld_AddUserPoly(&bare, v, 3, nullptr, kvUserPoly_Textured, 0, 1.0f), nullptr);
    EXPECT_EQ(bare.NumUserPolys, 0);
    EXPECT_EQ(errors.Count(), 1);
    EXPECT_EQ(kvWorld_AddUserPoly(nullptr, v, 3, nullptr, kvUserPoly_Textured, 0, 1.0f), nullptr);
    EXPECT_EQ(errors.Count(), 2);

    LeafWorld world;
    ASSERT_NE(world.get(), nullptr);
    const std::int32_t base = world.get()->NumUserPolys;
    // Restarts the error count, so the 2 expected below belongs to the next two calls.
    errors.Mark();
    EXPECT_EQ(kvWorld_AddUserPoly(world.get(), v, 5, nullptr, kvUserPoly_Textured, 0, 1.0f), nullptr);
    EXPECT_EQ(kvWorld_AddUserPoly(world.get(), v, 0, nullptr, kvUserPoly_Textured, 0, 1.0f), nullptr);
    EXPECT_EQ(errors.Count(), 2);
    EXPECT_EQ(world.get()->NumUserPolys, base);
    // Four is the largest count accepted; the last vertex is read back to show that all were
    // copied.
    kvUserPoly* four = kvWorld_AddUserPoly(world.get(), v, 4, nullptr, kvUserPoly_Textured, 0, 1.0f);
    ASSERT_NE(four, nullptr);
    EXPECT_EQ(four->NumVertices, 4);
    EXPECT_EQ(four->Vertices[3].Y, 1.0f);
}

TEST(UserPolyFlags, UserFlagsMapToTheDriversBits) {
    struct Case {
        std::int32_t user;
        std::uint32_t driver;
    };
    // The first rows try single bits: 0x4 and 0x200 map to nothing, and the others each map to one
    // bit. The mixed rows check that the results are simply combined: 0x21 is 0x20 and 0x1, giving
    // 0x20 + 0x8 = 0x28.
    const Case cases[] = {
        {0x0, 0x0},     {0x1, 0x8},     {0x2, 0x4},     {0x4, 0x0},     {0x8, 0x2},     {0x10, 0x10},
        {0x20, 0x20},   {0x40, 0x40},   {0x80, 0x80},   {0x100, 0x200}, {0x200, 0x0},   {0x21, 0x28},
        {0x23, 0x2C},   {0x29, 0x2A},   {0x2B, 0x2E},   {0x109, 0x20A}, {0x129, 0x22A}, {0x1FF, 0x2FE},
    };
    for (const Case& c : cases) EXPECT_EQ(User_DriverFlags(c.user), c.driver) << std::hex << c.user;
}

// Immediate drawing through a camera at the origin looking down -z, 800 x 600, 90 degrees.
class UserPolyImmediate : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(engine_.ok());
        // The order is left, right, top, bottom, with the last pixel included, hence 799 and 599.
        const kvRect view{0, 799, 0, 599};
        camera_ = kvCamera_Create(std::numbers::pi_v<float> / 2, &view);
        ASSERT_NE(camera_, nullptr);
        kvTransform identity{};
        kvTransform_SetIdentity(&identity);
        kvCamera_SetTransform(camera_, &identity);
        // A negative fog end means no fog. The value is engine-wide, so it is set for each test in
        // case another one changed it.
        kvEngine_SetCurrentFogEnd(-1.0f);
        // Two forms of the same view volume are kept: User_SetupWorld takes the one in camera
        // space, User_RenderPolyInContext the one in world space.
        kvFrustum_SetFromCamera(&cameraFrustum_, camera_);
        kvFrustum_TransformToWorldSpace(&cameraFrustum_, camera_, &worldFrustum_);
        User_EngineInit(engine_.get());
    }
    void TearDown() override {
        // Undoes User_EngineInit while the engine, a member, still exists.
        User_EngineShutdown(engine_.get());
        Ram_FreeAndNull(&camera_);
    }
    // Makes a polygon that belongs to no world or leaf: its links stay null unless a test sets
    // them. Pass at most four vertices, the most that kvWorld_AddUserPoly accepts; the loop does
    // not check.
    kvUserPoly Poly(std::int32_t type, std::vector<kvUserVertex> vertices, std::int32_t flags = 0, void* data = nullptr,
                    float scale = 1.0f) {
        kvUserPoly p{};
        for (std::size_t i = 0; i < vertices.size(); ++i) p.Vertices[i] = vertices[i];
        p.NumVertices = static_cast<std::int32_t>(vertices.size());
        p.Type = type;
        p.Flags = flags;
        p.Data = data;
        p.Scale = scale;
        return p;
    }
    void Draw(kvUserPoly& p) { User_RenderPolyInContext(engine_.get(), nullptr, camera_, &worldFrustum_, &p); }

    // Declared before engine_, which is given its address, so the driver is built first and
    // destroyed last.
    testsupport::RecordingDriver driver_;
    testsupport::TestEngine engine_{&driver_};
    kvCamera* camera_ = nullptr;
    kvFrustum cameraFrustum_{}, worldFrustum_{};
};

TEST_F(UserPolyImmediate, ATexturedPolygonIsClippedToTheView) {
    // A quad at depth 10 reaching well past the right edge (x = 10 is the edge at that depth).
    kvUserPoly quad = Poly(kvUserPoly_Textured, {At(0, -2, -10, 128), At(30, -2, -10), At(30, 2, -10), At(0, 2, -10)},
                           0x20);
    Draw(quad);
    ASSERT_EQ(driver_.ScreenPolygons().size(), 1u);
    const testsupport::ScreenPolygon& drawn = driver_.ScreenPolygons()[0];
    EXPECT_TRUE(drawn.Textured);
    // A single vertex with alpha 128 is enough to set 0x01 for the whole polygon.
    EXPECT_EQ(drawn.Flags, 0x20u | 0x01u) << "mapped flags, and 0x01 for an alpha below 255";
    ASSERT_GE(drawn.Vertices.size(), 4u);
    float maxX = 0.0f;
    for (const kvDraw_Vertex& v : drawn.Vertices) {
        maxX = std::max(maxX, v.x);
        // The quad starts at x = 0, the middle of the 800-pixel view, so nothing may lie left of
        // about 400.
        EXPECT_GE(v.x, 399.0f);
        // The driver is given the distance in front of the camera as a positive z, although the
        // world coordinate is -10.
        EXPECT_NEAR(v.z, 10.0f, 1e-3f);
    }
    EXPECT_NEAR(maxX, 800.0f, 1.5f);
    EXPECT_EQ(drawn.Vertices[0].a, 128.0f);

    // Wholly behind the camera: nothing.
    driver_.ClearCalls();
    // The camera looks down -z, so points at z = 10 lie behind it.
    kvUserPoly behind = Poly(kvUserPoly_Textured, {At(0, 0, 10), At(1, 0, 10), At(1, 1, 10)});
    Draw(behind);
    EXPECT_TRUE(driver_.ScreenPolygons().empty());
}

TEST_F(UserPolyImmediate, AGouraudPolygonUsesTheUntexturedWordAndTheAlphaFlag) {
    struct Case {
        float alpha;
        std::uint32_t flags;
    };
    for (const Case c : {Case{255.0f, 0u}, Case{100.0f, 1u}}) {
        driver_.ClearCalls();
        // The textured mapping would turn 0x29 into 0x2A, but the expected words hold none of
        // those bits. 0x29 also contains 0x08, which queues a polygon in a leaf list; drawn in
        // context, it still appears at once.
        kvUserPoly tri = Poly(kvUserPoly_Gouraud, {At(-1, -1, -10, c.alpha), At(1, -1, -10), At(0, 1, -10)}, 0x29);
        Draw(tri);
        ASSERT_EQ(driver_.ScreenPolygons().size(), 1u);
        EXPECT_FALSE(driver_.ScreenPolygons()[0].Textured);
        EXPECT_EQ(driver_.ScreenPolygons()[0].Flags, c.flags);
        EXPECT_EQ(driver_.ScreenPolygons()[0].Vertices.size(), 3u);
    }
}

TEST_F(UserPolyImmediate, ASpriteHalfAUnitInFrontIsNotDrawnButOneFurtherIs) {
    kvBitmap* bitmap = kvBitmap_Create(8, 4, 1, kvPixelFormat_XRGB32);
    ASSERT_NE(bitmap, nullptr);
    // Has a bitmap and a scale like the one drawn below, so its depth of 0.5 alone keeps it away.
    kvUserPoly close = Poly(kvUserPoly_Point, {At(0, 0, -0.5f)}, 0, bitmap, 2.0f);
    Draw(close);
    EXPECT_TRUE(driver_.ScreenPolygons().empty());

    kvUserPoly bare = Poly(kvUserPoly_Point, {At(0, 0, -10)}, 0, nullptr, 2.0f);
    Draw(bare);
    EXPECT_TRUE(driver_.ScreenPolygons().empty()) << "a persistent sprite needs a bitmap";

    kvUserVertex centre = At(0, 0, -10);
    // An offset that shows the vertex's U is added to the sprite's own range: the corners run from
    // 0.25 to 1.25 and not from 0 to 1.
    centre.U = 0.25f;
    kvUserPoly far = Poly(kvUserPoly_Point, {centre}, 0x1, bitmap, 2.0f);
    Draw(far);
    ASSERT_EQ(driver_.ScreenPolygons().size(), 1u);
    const testsupport::ScreenPolygon& quad = driver_.ScreenPolygons()[0];
    ASSERT_EQ(quad.Vertices.size(), 4u);
    EXPECT_EQ(quad.Flags, 0x8u);
    // Projection scale / depth x scale per texel, half the bitmap each way.
    const kvVector3 point{0, 0, -10};
    kvVector3 screen{};
    kvCamera_Project(camera_, &point, &screen);
    // Size on screen of one texel. At a projection scale of 400 it would be 400 / 10 * 2 = 80
    // pixels, so the 8 texels of width would reach 320 pixels to each side of the centre.
    const float perTexel = kvCamera_GetProjectionScale(camera_) / 10.0f * 2.0f;
    EXPECT_NEAR(quad.Vertices[0].x, screen.X - 4.0f * perTexel, 1e-3f);
    EXPECT_NEAR(quad.Vertices[0].y, screen.Y - 2.0f * perTexel, 1e-3f);
    EXPECT_NEAR(quad.Vertices[2].x, screen.X + 4.0f * perTexel, 1e-3f);
    EXPECT_NEAR(quad.Vertices[2].y, screen.Y + 2.0f * perTexel, 1e-3f);
    EXPECT_NEAR(quad.Vertices[1].z, 10.0f, 1e-4f);
    EXPECT_FLOAT_EQ(quad.Vertices[0].u, 0.25f);
    EXPECT_FLOAT_EQ(quad.Vertices[1].u, 1.25f);
    EXPECT_FLOAT_EQ(quad.Vertices[2].v, 1.0f);
    // A sprite has one vertex, so its four corners all take that vertex's colour.
    EXPECT_EQ(quad.Vertices[3].r, 10.0f);
    kvBitmap_Destroy(&bitmap);
}

TEST_F(UserPolyImmediate, ABeamWithOneEndBehindTheCameraIsCutAtOneUnit) {
    // From behind the camera (z = 5) to (1, 1, -11): the cut point is (0.375, 0.375, -1).
    kvUserPoly beam = Poly(kvUserPoly_Beam, {At(0, 0, 5), At(1, 1, -11)}, 0, nullptr, 1.0f);
    Draw(beam);
    // The beam is a flat strip drawn as two triangles.
    ASSERT_EQ(driver_.ScreenPolygons().size(), 2u);
    const std::vector<kvDraw_Vertex>& first = driver_.ScreenPolygons()[0].Vertices;
    ASSERT_EQ(first.size(), 3u);
    // Corners 0 and 1 straddle the cut end; its screen depth is 1.
    const kvVector3 cut{0.375f, 0.375f, -1.0f};
    kvVector3 screen{};
    kvCamera_Project(camera_, &cut, &screen);
    // Half the sum of the two corners is the middle of the strip's end, so the test does not
    // depend on the beam's width.
    EXPECT_NEAR((first[0].x + first[1].x) / 2, screen.X, 1e-2f);
    EXPECT_NEAR((first[0].y + first[1].y) / 2, screen.Y, 1e-2f);
    EXPECT_NEAR(first[0].z, 1.0f, 1e-5f);
    EXPECT_NEAR(first[2].z, 11.0f, 1e-4f);
    EXPECT_EQ(first[0].b, 30.0f);

    driver_.ClearCalls();
    // The far end is only 0.5 units ahead, nearer than the cut at one unit, so nothing of the beam
    // is left.
    kvUserPoly behind = Poly(kvUserPoly_Beam, {At(0, 0, 5), At(1, 1, -0.5f)}, 0, nullptr, 1.0f);
    Draw(behind);
    EXPECT_TRUE(driver_.ScreenPolygons().empty());
}

TEST_F(UserPolyImmediate, LeafListsDrawUnflaggedPolygonsAtOnceAndQueueFlaggedOnes) {
    kvUserPoly queued = Poly(kvUserPoly_Gouraud, {At(-1, -1, -10), At(1, -1, -10), At(0, 1, -10)}, 0x08);
    kvUserPoly direct = Poly(kvUserPoly_Gouraud, {At(-1, -1, -10), At(1, -1, -10), At(0, 1, -10)}, 0);
    queued.Next = &direct;
    direct.Prev = &queued;
    // Must come before User_RenderLeafPolys, which receives only the list and draws with the
    // engine, camera and frustum set up here.
    ASSERT_EQ(User_SetupWorld(engine_.get(), nullptr, camera_, &cameraFrustum_), 1);
    EXPECT_EQ(User_RenderLeafPolys(&queued), 1);
    // Only the polygon without 0x08 has been drawn so far, though it is second in the list.
    EXPECT_EQ(driver_.ScreenPolygons().size(), 1u);

    // A lambda without captures can reach only static variables, so the counter is static and has
    // to be reset for a repeated run.
    static int sortedCalls = 0;
    sortedCalls = 0;
    driver_.RenderUserPoly = [](const void*, std::int32_t count, DRV_THandle*, const void*, std::uint32_t) {
        // A wrong vertex count adds 100, so one total checks both the number of calls and their
        // vertices.
        sortedCalls += count == 3 ? 1 : 100;
        return 1;
    };
    EXPECT_EQ(User_RenderSortedPolys(engine_.get(), &driver_, camera_), 1);
    EXPECT_EQ(sortedCalls, 1);
    // Unchanged: the sorted polygon went to the driver's RenderUserPoly hook, not the way of the
    // direct ones.
    EXPECT_EQ(driver_.ScreenPolygons().size(), 1u);
    driver_.RenderUserPoly = nullptr;
}

TEST_F(UserPolyImmediate, PatchesOfALeafListAreDrawnBeforeItsOtherPolygons) {
    // A flat patch facing the camera, 10 units ahead.
    Patch_Block block{};
    const float corners[4][2] = {{-2, -2}, {2, -2}, {2, 2}, {-2, 2}};
    for (int i = 0; i < 4; ++i) {
        block.Corners[i] = At(corners[i][0], corners[i][1], -10);
        // U runs from 0 at the left to 1 at the right, V from 0 at the bottom to 1 at the top.
        block.Corners[i].U = corners[i][0] > 0 ? 1.0f : 0.0f;
        block.Corners[i].V = corners[i][1] > 0 ? 1.0f : 0.0f;
    }
    // Control i is the midpoint between corners i and i + 1, the last wrapping to corner 0, and
    // control 4 is the centre. All lie in the plane of the corners, which makes the patch flat.
    block.Controls[0] = {0, -2, -10};
    block.Controls[1] = {2, 0, -10};
    block.Controls[2] = {0, 2, -10};
    block.Controls[3] = {-2, 0, -10};
    block.Controls[4] = {0, 0, -10};
    kvUserPoly tri = Poly(kvUserPoly_Gouraud, {At(-1, -1, -10), At(1, -1, -10), At(0, 1, -10)});
    kvUserPoly patch = Poly(kvUserPoly_Patch, {At(0, 0, -10)}, 0, &block);
    // The links go both ways: the polygon's data points to the block, and the block back to its
    // polygon.
    block.Poly = &patch;
    // The triangle is put first in the list, so plain list order would draw it before the patch
    // and fail the test.
    tri.Next = &patch;
    patch.Prev = &tri;
    ASSERT_EQ(User_SetupWorld(engine_.get(), nullptr, camera_, &cameraFrustum_), 1);
    EXPECT_EQ(User_RenderLeafPolys(&tri), 1);
    const std::vector<testsupport::ScreenPolygon>& drawn = driver_.ScreenPolygons();
    ASSERT_GE(drawn.size(), 2u);
    for (std::size_t i = 0; i + 1 < drawn.size(); ++i) EXPECT_TRUE(drawn[i].Textured) << "patch quad " << i;
    EXPECT_FALSE(drawn.back().Textured) << "the triangle comes last";
}

TEST_F(UserPolyImmediate, InContextDrawingRestoresTheFramesEngine) {
    // A second engine that does not have the recording driver; whatever is drawn through it leaves
    // driver_ empty.
    testsupport::TestEngine withoutDriver;
    ASSERT_EQ(User_SetupWorld(engine_.get(), nullptr, camera_, &cameraFrustum_), 1);
    kvUserPoly tri = Poly(kvUserPoly_Gouraud, {At(-1, -1, -10), At(1, -1, -10), At(0, 1, -10)});
    User_RenderPolyInContext(withoutDriver.get(), nullptr, camera_, &worldFrustum_, &tri);
    EXPECT_TRUE(driver_.ScreenPolygons().empty()) << "drawn with the engine given";
    // No new setup in between: the call above must have put the frame's engine back.
    User_RenderLeafPolys(&tri);
    EXPECT_EQ(driver_.ScreenPolygons().size(), 1u) << "the frame's engine draws the leaf lists again";
}

TEST_F(UserPolyImmediate, FillRectCoversTheRectangleAtTheFogEnd) {
    struct Case {
        float alpha;
        std::uint32_t flags;
    };
    kvEngine_SetCurrentFogEnd(2100.0f);
    const kvRect rect{10, 200, 20, 100};
    // Bit 0x1 is set here for a full alpha of 255, the reverse of the Gouraud polygons, where it
    // marks an alpha below 255.
    for (const Case c : {Case{255.0f, 3u}, Case{64.0f, 2u}}) {
        driver_.ClearCalls();
        const float colour[4] = {1, 2, 3, c.alpha};
        kvEngine_FillRect(engine_.get(), &rect, colour);
        ASSERT_EQ(driver_.ScreenPolygons().size(), 1u);
        const testsupport::ScreenPolygon& fill = driver_.ScreenPolygons()[0];
        EXPECT_FALSE(fill.Textured);
        EXPECT_EQ(fill.Flags, c.flags);
        ASSERT_EQ(fill.Vertices.size(), 4u);
        // The corners go round from the top left, and the rectangle's values are used as they are,
        // without adding a pixel at the right or bottom.
        const float corners[4][2] = {{10, 20}, {200, 20}, {200, 100}, {10, 100}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(fill.Vertices[i].x, corners[i][0]);
            EXPECT_EQ(fill.Vertices[i].y, corners[i][1]);
            // One unit in front of the fog end, 2100 - 1.
            EXPECT_EQ(fill.Vertices[i].z, 2099.0f);
            EXPECT_EQ(fill.Vertices[i].g, 2.0f);
            EXPECT_EQ(fill.Vertices[i].a, c.alpha);
        }
    }
    // Without fog the fill still lies in front of the far plane.
    kvEngine_SetCurrentFogEnd(-1.0f);
    driver_.ClearCalls();
    const float black[4] = {0, 0, 0, 255};
    kvEngine_FillRect(engine_.get(), &rect, black);
    ASSERT_EQ(driver_.ScreenPolygons().size(), 1u);
    EXPECT_EQ(driver_.ScreenPolygons()[0].Vertices[0].z, 99999.0f);
}

}  // namespace userpoly_test

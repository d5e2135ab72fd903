// The per-frame sort queue: its fixed size, the depth order of the draw, the polygon kinds
// it draws and the ways a frame's queue is abandoned.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "engine/Bitmap/bitmap.h"
#include "engine/Engine/camera.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/ram.h"
#include "engine/World/surface.h"
#include "engine/World/userpoly.h"
#include "tests/support/engineerrors.h"
#include "tests/support/recordingdriver.h"
#include "tests/support/scoped_env.h"
#include "tests/support/testengine.h"

namespace sorter_test {

// Exercises the sort queue with a recording driver in place of a device, so the tests see exactly
// which polygons are drawn, in what order and with what vertices. Polygons are queued first;
// Render then sorts them by depth, sends them to the driver farthest first and leaves the queue
// empty. The driver's RenderUserPoly points at a function that copies each call into the global
// g_calls, which the tests read after rendering. Sprites carry an id in their u coordinate, so the
// drawn order can be read back as a list of numbers.
struct DriverVertex {
    float X, Y, Z;
    std::uint32_t Colour;
    float U, V, LightU, LightV;
};
// The recorder reinterprets the driver's untyped vertices as this struct, so its size must match
// their stride: eight members of four bytes. A mismatch would garble every vertex after the first.
static_assert(sizeof(DriverVertex) == 32);

struct UserPolyCall {
    std::vector<DriverVertex> Vertices;
    std::int32_t Count;
    DRV_THandle* Texture;
    const void* Lightmap;
    std::uint32_t Flags;
};
// Global because the driver calls a plain function pointer, which has no access to the fixture.
// Set-up and teardown clear it so that calls do not carry over between tests.
std::vector<UserPolyCall> g_calls;

std::int32_t RecordUserPoly(const void* vertices, std::int32_t count, DRV_THandle* texture, const void* lightmap,
                            std::uint32_t flags) {
    const auto* v = static_cast<const DriverVertex*>(vertices);
    // The vertices are copied, as the caller's buffer need not outlive the call. Texture and
    // lightmap are kept as bare pointers, for comparing addresses.
    g_calls.push_back({std::vector<DriverVertex>(v, v + count), count, texture, lightmap, flags});
    return 1;
}

// The fixed colour packs to 0xC80A141E: alpha 200, red 10, green 20, blue 30. Tests compare
// against that value.
kvUserVertex At(float x, float y, float z, float id = 0.0f) {
    kvUserVertex v{};
    v.X = x;
    v.Y = y;
    v.Z = z;
    v.U = id;
    v.Red = 10;
    v.Green = 20;
    v.Blue = 30;
    v.Alpha = 200;
    return v;
}

class Sorter : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(engine_.ok());
        const kvRect view{0, 799, 0, 599};
        camera_ = kvCamera_Create(std::numbers::pi_v<float> / 2, &view);
        ASSERT_NE(camera_, nullptr);
        // With an identity transform the camera looks along negative Z, which is why the helpers
        // below place a polygon of a given depth at z = -depth.
        kvTransform identity{};
        kvTransform_SetIdentity(&identity);
        kvCamera_SetTransform(camera_, &identity);
        driver_.RenderUserPoly = RecordUserPoly;
        g_calls.clear();
        ASSERT_EQ(User_EngineInit(engine_.get()), 1);
    }
    void TearDown() override {
        User_EngineShutdown(engine_.get());
        Ram_FreeAndNull(&camera_);
        g_calls.clear();
    }
    // A sprite straight ahead at that distance, known by its u.
    std::int32_t Sprite(float depth, float id, std::int32_t flags = 0, kvBitmap* bitmap = nullptr) {
        // A sprite takes two slots in the queue, a header and one vertex, which the tests of large
        // queues count on.
        const kvUserVertex v = At(0, 0, -depth, id);
        return kvWorld_QueueUserPoly(nullptr, &v, 1, bitmap, kvUserPoly_Point, flags, 1.0f);
    }
    std::int32_t Triangle(float depth, std::int32_t type = kvUserPoly_Gouraud, kvBitmap* bitmap = nullptr) {
        // The three corners share one z, so the sort depth is the same whichever of them it is
        // taken from. The triangle takes four slots: a header and three vertices.
        const kvUserVertex v[3] = {At(-1, -1, -depth), At(1, -1, -depth), At(0, 1, -depth)};
        return kvWorld_QueueUserPoly(nullptr, v, 3, bitmap, type, 0, 1.0f);
    }
    std::int32_t Render() { return User_RenderSortedPolys(engine_.get(), &driver_, camera_); }
    // Renders with the debugger output caught.
    std::string RenderCapturingDebugOutput(std::int32_t* result) {
        // The variable holds for this scope alone. Capturing starts after the polygons were
        // queued, so a message found here was written during the render, not at the moment of
        // queueing.
        platformtest::ScopedEnv on("KELVARA_DEBUG_OUTPUT", "1");
        ::testing::internal::CaptureStderr();
        *result = Render();
        return ::testing::internal::GetCapturedStderr();
    }
    // The ids (u of the first vertex) of the sprites drawn, in order.
    static std::vector<float> DrawnIds() {
        std::vector<float> ids;
        // The first corner of a drawn sprite keeps the u it was queued with, so the id survives
        // being expanded to four corners. A call without vertices shows up as -1 instead of being
        // read out of bounds.
        for (const UserPolyCall& c : g_calls) ids.push_back(c.Vertices.empty() ? -1.0f : c.Vertices[0].U);
        return ids;
    }

    testsupport::RecordingDriver driver_;
    testsupport::TestEngine engine_{&driver_};
    kvCamera* camera_ = nullptr;
};

int Occurrences(const std::string& text, const std::string& part) {
    int n = 0;
    // The search resumes one character after each match.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

const char* const kOverflowLine = "MAX_FAST_SORT_POLY_VERTS overflow, skipping poly\n";

TEST_F(Sorter, APolygonEndingAtTheLastSlotFitsAndOneSlotMoreIsDroppedAndReportedOnce) {
    // The loop leaves exactly four slots free, room for one more triangle but not for a quad with
    // its header. The multiplier 7919 is prime and does not divide kTriangles, so the depths are a
    // shuffled sequence without repeats.
    constexpr int kTriangles = (MAX_FAST_SORT_POLY_VERTS - 4) / 4;  // four slots each: 81916 used
    for (int i = 0; i < kTriangles; ++i)
        ASSERT_EQ(Triangle(1.0f + static_cast<float>((i * 7919) % kTriangles)), 1) << i;
    // Five slots would end one past the last: dropped, and the fill stays where it was.
    const kvUserVertex quad[4] = {At(0, 0, -5), At(1, 0, -5), At(1, 1, -5), At(0, 1, -5)};
    // A refusal must not use up the remaining slots; the triangle queued next proves it by still
    // fitting.
    EXPECT_EQ(kvWorld_QueueUserPoly(nullptr, quad, 4, nullptr, kvUserPoly_Gouraud, 0, 1.0f), 0);
    // Four slots end exactly at the last one.
    EXPECT_EQ(Triangle(2.5f), 1);
    // The queue is now full to the last slot, so even the two slots of a sprite are refused.
    EXPECT_EQ(Sprite(3.0f, 1.0f), 0);
    const DriverVertex face[3] = {{0, 0, -5, 0, 0, 0, 0, 0}, {1, 0, -5, 0, 0, 0, 0, 0}, {0, 1, -5, 0, 0, 0, 0, 0}};
    EXPECT_EQ(User_QueueWorldFace(nullptr, face, 3, nullptr, nullptr, 0), 0) << "a dropped face answers 0";

    std::int32_t result = 0;
    const std::string output = RenderCapturingDebugOutput(&result);
    EXPECT_EQ(result, 1);
    // Three polygons were refused, the quad, the sprite and the face, yet the frame reports it
    // once.
    EXPECT_EQ(Occurrences(output, kOverflowLine), 1);
    ASSERT_EQ(g_calls.size(), static_cast<std::size_t>(kTriangles + 1));
    // Three vertices in each call show that no part of the refused quad or sprite was drawn.
    for (const UserPolyCall& c : g_calls) ASSERT_EQ(c.Count, 3);

    // The next frame starts empty and has nothing to report.
    g_calls.clear();
    EXPECT_EQ(Triangle(4.0f), 1);
    const std::string next = RenderCapturingDebugOutput(&result);
    EXPECT_EQ(Occurrences(next, kOverflowLine), 0);
    EXPECT_EQ(g_calls.size(), 1u);
}

TEST_F(Sorter, MoreThan65536SlotsSortFarthestFirst) {
    // Slot numbers here exceed what 16 bits can hold; an index cut to 16 bits would wrap round and
    // link the wrong polygons.
    constexpr int kSprites = 40000;  // 80000 slots
    for (int i = 0; i < kSprites; ++i) {
        const int rank = (i * 7919) % kSprites;  // every depth once, out of order
        // Steps of 0.25 are exact in a float at these sizes, so no two depths round to the same
        // value and the expected order is unambiguous.
        ASSERT_EQ(Sprite(2.0f + static_cast<float>(rank) * 0.25f, static_cast<float>(rank)), 1);
    }
    ASSERT_EQ(Render(), 1);
    ASSERT_EQ(g_calls.size(), static_cast<std::size_t>(kSprites));
    const std::vector<float> ids = DrawnIds();
    // The farthest sprite has rank 39999 and must come first, the one with rank 0 last.
    for (int i = 0; i < kSprites; ++i) ASSERT_EQ(ids[static_cast<std::size_t>(i)], static_cast<float>(kSprites - 1 - i));
}

// The sorted polygons form a tree, and input already in order degrades it to a single chain. A
// walk that called itself for each link would need a stack as deep as the number of sprites, up to
// 40000 here.
TEST_F(Sorter, LongRunsInDepthOrderDrawWithoutDeepRecursion) {
    // Queued nearest first, every polygon hangs on the farther side of the one before;
    // queued farthest first, on the nearer side. Either way one long chain.
    for (const bool nearestFirst : {true, false}) {
        // The insert walks the whole chain each time, so the second run is kept short.
        const int kSprites = nearestFirst ? 40000 : 4000;
        g_calls.clear();
        for (int i = 0; i < kSprites; ++i) {
            // The id follows the depth and not the order of queueing, so both runs expect the same
            // first and last sprite.
            const float rank = static_cast<float>(nearestFirst ? i : kSprites - 1 - i);
            ASSERT_EQ(Sprite(2.0f + rank, rank), 1);
        }
        ASSERT_EQ(Render(), 1);
        ASSERT_EQ(g_calls.size(), static_cast<std::size_t>(kSprites));
        EXPECT_EQ(g_calls.front().Vertices[0].U, static_cast<float>(kSprites - 1));
        EXPECT_EQ(g_calls.back().Vertices[0].U, 0.0f);
    }
}

TEST_F(Sorter, EqualDepthsDrawTheLaterPolygonFirst) {
    Sprite(10, 1);
    Sprite(10, 2);
    Sprite(20, 3);
    Sprite(10, 4);
    Sprite(5, 5);
    Sprite(10, 6);
    ASSERT_EQ(Render(), 1);
    // Sprite 3 at depth 20 comes first and sprite 5 at depth 5 last. The four at depth 10 were
    // queued as 1, 2, 4, 6 and are drawn in reverse.
    EXPECT_EQ(DrawnIds(), (std::vector<float>{3, 6, 4, 2, 1, 5}));
}

TEST_F(Sorter, WorldFacesSortAmongUserPolygonsWithTheirOwnFlagsAndLightmap) {
    WorldSurface surface{};
    std::vector<DriverVertex> face;
    // Forty corners are more than a face may draw, so the cut at 32 becomes visible. The depth of
    // 20 puts the face between the sprites at 10 and 30.
    for (int i = 0; i < 40; ++i) {
        const float a = static_cast<float>(i) * 2.0f * std::numbers::pi_v<float> / 40.0f;
        face.push_back({std::cos(a), std::sin(a), -20.0f, 0x80FFFFFFu, 7.0f, 0, 0, 0});
    }
    Sprite(10, 1);
    ASSERT_EQ(User_QueueWorldFace(nullptr, face.data(), 40, nullptr, &surface, 0x40), 1);
    Sprite(30, 2);
    ASSERT_EQ(Render(), 1);
    ASSERT_EQ(g_calls.size(), 3u);
    EXPECT_EQ(g_calls[0].Vertices[0].U, 2.0f);
    EXPECT_EQ(g_calls[1].Count, 32) << "a face draws its first 32 vertices";
    EXPECT_EQ(g_calls[1].Vertices[0].U, 7.0f);
    EXPECT_EQ(g_calls[1].Vertices[5].X, face[5].X);
    // The driver receives an address inside the surface itself, so the surface must stay alive
    // until the frame has been drawn.
    EXPECT_EQ(g_calls[1].Lightmap, &surface.Lightmap);
    // The value is 0x40 | 0x09. User polygons have their flags translated first; a face's flags
    // pass straight through.
    EXPECT_EQ(g_calls[1].Flags, 0x49u) << "the face's flags with 0x09, not mapped";
    EXPECT_EQ(g_calls[2].Vertices[0].U, 1.0f);
    EXPECT_EQ(g_calls[0].Lightmap, nullptr);
}

TEST_F(Sorter, AWorldsReleaseDropsWhatWasQueuedFromIt) {
    WorldSurface surface{};
    const DriverVertex face[3] = {{0, 0, -5, 0, 0, 0, 0, 0}, {1, 0, -5, 0, 0, 0, 0, 0}, {0, 1, -5, 0, 0, 0, 0, 0}};
    ASSERT_EQ(User_QueueWorldFace(nullptr, face, 3, nullptr, &surface, 0), 1);
    // The queue holds a pointer to the surface, so the shutdown has to discard the face before a
    // render could follow that pointer. The empty frame still counts as a success.
    User_WorldShutdown(nullptr);
    EXPECT_EQ(Render(), 1);
    EXPECT_TRUE(g_calls.empty()) << "the face's surface went with its world";
}

TEST_F(Sorter, AnUnknownTypeAbortsTheFrameWithNothingDrawn) {
    Sprite(10, 1);
    const kvUserVertex v[3] = {At(0, 0, -5), At(1, 0, -5), At(0, 1, -5)};
    // Queueing accepts type 6 and answers 1; the type is not examined until the render has to work
    // out a depth.
    ASSERT_EQ(kvWorld_QueueUserPoly(nullptr, v, 3, nullptr, 6, 0, 1.0f), 1);
    Sprite(20, 2);
    std::int32_t result = 1;
    const std::string output = RenderCapturingDebugOutput(&result);
    EXPECT_EQ(result, 0);
    // The sprite queued ahead of the unknown polygon is missing too, because depths are worked out
    // for the whole queue before anything is drawn.
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(output, "unknown/unsupported poly type, don't know how to calculate sort-depth, aborting\n");
    // The queue was reset with it.
    EXPECT_EQ(Render(), 1);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(Sorter, AnEmptyHeaderEndsTheWalkAndWhatCameBeforeIsDrawn) {
    testsupport::EngineErrors errors;
    Sprite(10, 1);
    Sprite(20, 2);
    // A polygon without vertices is accepted and leaves a header with a count of zero. The sorter
    // cannot step past such an entry, so sprite 3, queued behind it, is lost, while the frame goes
    // on with the first two and succeeds.
    ASSERT_EQ(kvWorld_QueueUserPoly(nullptr, nullptr, 0, nullptr, kvUserPoly_Textured, 0, 1.0f), 1);
    Sprite(30, 3);
    EXPECT_EQ(Render(), 1);
    EXPECT_EQ(DrawnIds(), (std::vector<float>{2, 1}));
    ASSERT_EQ(errors.Count(), 1);
    const std::string entry = errors.Since()[0];
    EXPECT_EQ(entry.rfind("engine/World/User", 0), 0u) << entry;
    EXPECT_TRUE(errors.Has("Invalid SortPoly detected, dropping!")) << entry;
}

TEST_F(Sorter, SpritesFaceTheCameraAndNeedADepthOfOne) {
    kvBitmap* bitmap = kvBitmap_Create(8, 4, 1, kvPixelFormat_XRGB32);
    ASSERT_NE(bitmap, nullptr);
    // A depth of 0.5 is below the minimum of 1, so this sprite is skipped without disturbing the
    // others.
    const kvUserVertex close = At(0, 0, -0.5f, 9);
    kvWorld_QueueUserPoly(nullptr, &close, 1, bitmap, kvUserPoly_Point, 0, 1.0f);
    kvUserVertex withBitmap = At(3, 4, -10, 0.5f);
    withBitmap.V = 0.25f;
    kvWorld_QueueUserPoly(nullptr, &withBitmap, 1, bitmap, kvUserPoly_Point, 0x20, 0.5f);
    const kvUserVertex bare = At(-3, 0, -5, 1);
    kvWorld_QueueUserPoly(nullptr, &bare, 1, nullptr, kvUserPoly_Point, 0, 3.0f);
    ASSERT_EQ(Render(), 1);
    ASSERT_EQ(g_calls.size(), 2u) << "the one half a unit in front is not drawn";

    const UserPolyCall& sized = g_calls[0];
    ASSERT_EQ(sized.Count, 4);
    // Half sizes 8 x 0.5 / 2 = 2 and 4 x 0.5 / 2 = 1.
    const float corners[4][4] = {{1, 3, 0.5f, 0.25f}, {5, 3, 1.5f, 0.25f}, {5, 5, 1.5f, 1.25f}, {1, 5, 0.5f, 1.25f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(sized.Vertices[i].X, corners[i][0]) << i;
        EXPECT_FLOAT_EQ(sized.Vertices[i].Y, corners[i][1]) << i;
        EXPECT_FLOAT_EQ(sized.Vertices[i].Z, -10.0f) << i;
        EXPECT_FLOAT_EQ(sized.Vertices[i].U, corners[i][2]) << i;
        EXPECT_FLOAT_EQ(sized.Vertices[i].V, corners[i][3]) << i;
        EXPECT_EQ(sized.Vertices[i].Colour, 0xC80A141Eu) << i;
    }
    EXPECT_EQ(sized.Flags, 0x2Bu) << "0x01, and 0x20 | 0x09 mapped";

    const UserPolyCall& plain = g_calls[1];
    // Without a bitmap the sprite counts as one unit by one. The scale of 3 gives a half size of
    // 1.5, so its left edge is at -3 - 1.5 = -4.5 and its top at 1.5.
    EXPECT_FLOAT_EQ(plain.Vertices[0].X, -4.5f);
    EXPECT_FLOAT_EQ(plain.Vertices[2].Y, 1.5f);
    // The bitmap is released after the render, since the queued sprites refer to it until then.
    kvBitmap_Destroy(&bitmap);
}

TEST_F(Sorter, BeamsSpanTheirHalfWidthAcrossTheView) {
    kvUserVertex ends[2] = {At(0, 0, -10), At(10, 0, -10)};
    // The second end gets another red, so that the colour check can tell which end was used.
    ends[1].Red = 99;
    kvWorld_QueueUserPoly(nullptr, ends, 2, nullptr, kvUserPoly_Beam, 0, 2.0f);
    ASSERT_EQ(Render(), 1);
    ASSERT_EQ(g_calls.size(), 1u);
    const UserPolyCall& beam = g_calls[0];
    ASSERT_EQ(beam.Count, 4);
    // The scale of 2 is applied to each side of the line, making the beam four units wide. U runs
    // across the beam and V along it, from 0 at the first end to 1 at the second.
    const float corners[4][5] = {{0, -2, 0, 0, 0}, {0, 2, 0, 1, 0}, {10, 2, 0, 1, 1}, {10, -2, 0, 0, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(beam.Vertices[i].X, corners[i][0], 1e-5f) << i;
        EXPECT_NEAR(beam.Vertices[i].Y, corners[i][1], 1e-5f) << i;
        EXPECT_NEAR(beam.Vertices[i].Z, -10.0f, 1e-5f) << i;
        EXPECT_EQ(beam.Vertices[i].U, corners[i][3]) << i;
        EXPECT_EQ(beam.Vertices[i].V, corners[i][4]) << i;
        EXPECT_EQ(beam.Vertices[i].Colour, 0xC80A141Eu) << "vertex 0's colour on all four";
    }
}

TEST_F(Sorter, NonSquareBitmapsStretchV) {
    kvBitmap* wide = kvBitmap_Create(8, 4, 1, kvPixelFormat_XRGB32);
    kvBitmap* square = kvBitmap_Create(4, 4, 1, kvPixelFormat_XRGB32);
    ASSERT_TRUE(wide && square);
    struct Case {
        kvBitmap* bitmap;
        float stretch;
        std::uint32_t extra;
    };
    // The stretch is width divided by height: 8 by 4 doubles V, so 0.25 becomes 0.5 and 1.5
    // becomes 3. A square bitmap, or none, leaves V alone and adds no extra flags.
    for (const Case c : {Case{wide, 2.0f, 0x2010u}, Case{square, 1.0f, 0u}, Case{nullptr, 1.0f, 0u}}) {
        g_calls.clear();
        kvUserVertex v[3] = {At(-1, -1, -5), At(1, -1, -5), At(0, 1, -5)};
        v[0].V = 0.25f;
        v[2].V = 1.5f;
        ASSERT_EQ(kvWorld_QueueUserPoly(nullptr, v, 3, c.bitmap, kvUserPoly_Textured, 0, 1.0f), 1);
        ASSERT_EQ(Render(), 1);
        ASSERT_EQ(g_calls.size(), 1u);
        EXPECT_FLOAT_EQ(g_calls[0].Vertices[0].V, 0.25f * c.stretch);
        EXPECT_FLOAT_EQ(g_calls[0].Vertices[2].V, 1.5f * c.stretch);
        EXPECT_FLOAT_EQ(g_calls[0].Vertices[1].X, 1.0f);
        EXPECT_EQ(g_calls[0].Flags, 0x0Bu | c.extra);
        EXPECT_EQ(g_calls[0].Texture, nullptr) << "a bitmap not on the driver has no handle";
    }
    kvBitmap_Destroy(&wide);
    kvBitmap_Destroy(&square);
}

TEST_F(Sorter, ScreenTrianglesGoThroughThe2DClipper) {
    // The triangle lies wholly inside the 800 by 600 view, so the clipper has nothing to cut and
    // three vertices come out.
    kvUserVertex v[3] = {At(100, 100, 5), At(200, 100, 5), At(150, 50, 5)};
    ASSERT_EQ(kvWorld_QueueUserPoly(nullptr, v, 3, nullptr, kvUserPoly_ScreenTriangle, 0, 1.0f), 1);
    Sprite(10, 1);
    ASSERT_EQ(Render(), 1);
    // The one recorded call is the sprite's; screen triangles reach the driver by another route
    // and appear among its screen polygons instead.
    EXPECT_EQ(g_calls.size(), 1u);
    ASSERT_EQ(driver_.ScreenPolygons().size(), 1u);
    const testsupport::ScreenPolygon& drawn = driver_.ScreenPolygons()[0];
    ASSERT_EQ(drawn.Vertices.size(), 3u);
    EXPECT_EQ(drawn.Vertices[1].x, 200.0f);
    EXPECT_EQ(drawn.Vertices[2].y, 50.0f);
    EXPECT_EQ(drawn.Vertices[0].a, 200.0f);
}

}  // namespace sorter_test

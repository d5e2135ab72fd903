#include "engine/Bitmap/kvdraw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/Bitmap/bitmap.h"
#include "engine/Driver/drv_driver.h"
#include "engine/Engine/engine.h"

namespace {

// One recorded driver call, holding copies so that it stays valid after the draw returns. Pairs
// stays zero when HadPairs is false, and Texture is null for the untextured word.
struct DrawCall {
    bool Textured;
    kvDraw_Vertex V[3];
    kvDraw_Pairs Pairs;
    bool HadPairs;
    std::int32_t Count;
    DRV_THandle* Texture;
    std::uint32_t Flags;
};

std::vector<DrawCall> g_calls;

// Only the two screen-polygon words; the calls land in g_calls.
struct ScreenDriver : DRV_Driver {
    ScreenDriver() {
        // The lambdas capture nothing, so they can reach only static or global data; that is why
        // Record is static and the list is a global.
        RenderScreenPoly = [](const void* v, const void* p, std::int32_t count, std::uint32_t flags) {
            Record(false, v, p, count, nullptr, flags);
            return 1;
        };
        RenderScreenTexturePoly = [](const void* v, const void* p, std::int32_t count, DRV_THandle* texture,
                                     std::uint32_t flags) {
            Record(true, v, p, count, texture, flags);
            return 1;
        };
    }
    void Touch() override {}
    static void Record(bool textured, const void* v, const void* p, std::int32_t count, DRV_THandle* texture,
                       std::uint32_t flags) {
        DrawCall call{};
        call.Textured = textured;
        // Copies three vertices whatever count says, so a caller must supply at least three; count
        // is stored separately for the tests to check.
        std::memcpy(call.V, v, sizeof(call.V));
        call.HadPairs = p != nullptr;
        if (p) std::memcpy(&call.Pairs, p, sizeof(call.Pairs));
        call.Count = count;
        call.Texture = texture;
        call.Flags = flags;
        g_calls.push_back(call);
    }
};

// The default depth of 1 makes 1/z equal 1, so perspective has no effect unless a test asks for
// another depth.
kvDraw_Vertex V(float x, float y, float z = 1.0f, float u = 0.0f) {
    kvDraw_Vertex v{};
    v.x = x;
    v.y = y;
    v.z = z;
    v.u = u;
    return v;
}

// Compares exactly and field by field, so a vertex counts as unchanged only if no arithmetic has
// disturbed it.
bool SameVertex(const kvDraw_Vertex& a, const kvDraw_Vertex& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.u == b.u && a.v == b.v && a.r == b.r && a.g == b.g &&
           a.b == b.b && a.a == b.a && a.Flags == b.Flags;
}

// The sign gives the winding. (600,0), (680,100), (600,200) yields 0.5 * (80 * 200 - 0 * 100) =
// 8000, and swapping the last two points yields -8000.
float SignedArea(const kvDraw_Vertex* t) {
    return 0.5f * ((t[1].x - t[0].x) * (t[2].y - t[0].y) - (t[2].x - t[0].x) * (t[1].y - t[0].y));
}

class DrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_calls.clear();
        // Must precede kvDraw_SetState, which takes the driver from the engine.
        engine.Driver = &driver;
        // Drops states that an earlier test left pushed, for instance after a failed ASSERT. Each
        // successful pop replaces the current state, so the defaults are set only after this loop.
        while (kvDraw_PopState()) {
        }
        kvDraw_SetState(&engine, 0, 640, 0, 480, -1.0f, 0x10);
    }
    void TearDown() override {
        while (kvDraw_PopState()) {
        }
        // The driver and engine are members of the fixture and die with it, so the global state
        // must not keep pointing at them.
        kvDraw_SetState(nullptr, 0, 0, 0, 0, 0, 0);
    }
    void Draw(kvDraw_Vertex a, kvDraw_Vertex b, kvDraw_Vertex c, const kvDraw_Pairs* pairs = nullptr) {
        const kvDraw_Vertex t[3] = {a, b, c};
        kvDraw_Triangle(t, pairs);
    }

    ScreenDriver driver;
    kvEngine engine{};
};

TEST_F(DrawTest, FlagBitsMoveAsTheTableSays) {
    struct Case {
        std::uint32_t Flags, Expected;
    };
    // Bits move independently: 0x200 becomes 0x1 and 0x1 becomes 0x8, so 0x201 gives 0x9. The last
    // row sets every bit and shows that only the mapped ones survive.
    const Case cases[] = {
        {0x201, 0x9},     {0x110, 0x210},   {0x1, 0x8},         {0x2, 0x4},         {0x8, 0x2},
        {0x200, 0x1},     {0x100, 0x200},   {0xF0, 0xF0},       {0xF0000, 0xF0000}, {0x4, 0},
        {0x400, 0},       {0xF000, 0},      {0xFFF00000, 0},    {0xFFFFFFFF, 0xF02FF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kvDraw_SetState(&engine, 0, 640, 0, 480, -1.0f, c.Flags), c.Expected) << std::hex << c.Flags;
        EXPECT_EQ(kvDraw_GetState()->PolyFlags, c.Expected) << std::hex << c.Flags;
    }
}

TEST_F(DrawTest, SetStateClearsTheStateAndTakesTheEnginesDriver) {
    // Made-up non-null addresses, used only to show that kvDraw_SetState resets both fields to
    // null.
    kvDraw_GetState()->Bitmap = reinterpret_cast<kvBitmap*>(0x10);
    kvDraw_GetState()->THandle = reinterpret_cast<DRV_THandle*>(0x20);
    kvDraw_SetState(&engine, 10, 300, 20, 200, -1.0f, 0);
    const kvDraw_State* s = kvDraw_GetState();
    // The left bound is stored one lower than it was passed, 10 becoming 9, while the other bounds
    // are kept as given.
    EXPECT_FLOAT_EQ(s->ClipLeft, 9.0f);
    EXPECT_FLOAT_EQ(s->ClipRight, 300.0f);
    EXPECT_FLOAT_EQ(s->ClipTop, 20.0f);
    EXPECT_FLOAT_EQ(s->ClipBottom, 200.0f);
    EXPECT_FLOAT_EQ(s->ClipZ, -1.0f);
    EXPECT_EQ(s->Driver, &driver);
    EXPECT_EQ(s->Engine, &engine);
    EXPECT_EQ(s->Bitmap, nullptr);
    EXPECT_EQ(s->THandle, nullptr);
}

// A triangle collapsed onto one point is drawn whole or not at all, which shows on
// which side of each plane the point lies.
TEST_F(DrawTest, PointsOnThePlanesAreInside) {
    struct Case {
        float X, Y, Z;
        bool Drawn;
    };
    // With the fixture's state the limits are x from -1 to 640, y from 0 to 480 and z from -1 up,
    // all inclusive. Each pair of rows tests a point on a plane and one half a unit beyond it.
    const Case cases[] = {
        {-1.0f, 10, 1, true},    {-1.5f, 10, 1, false},  {640.0f, 10, 1, true},  {640.5f, 10, 1, false},
        {10, 0.0f, 1, true},     {10, -0.5f, 1, false},  {10, 480.0f, 1, true},  {10, 480.5f, 1, false},
        {10, 10, -1.0f, true},   {10, 10, -1.5f, false},
    };
    for (const Case& c : cases) {
        g_calls.clear();
        Draw(V(c.X, c.Y, c.Z), V(c.X, c.Y, c.Z), V(c.X, c.Y, c.Z));
        EXPECT_EQ(g_calls.size(), c.Drawn ? 1u : 0u) << c.X << "," << c.Y << "," << c.Z;
    }
}

TEST_F(DrawTest, InsideTriangleGoesToTheUntexturedWordAsGiven) {
    kvDraw_SetState(&engine, 0, 640, 0, 480, -1.0f, 0x201);
    kvDraw_Vertex a = V(10, 10, 1, 0.25f), b = V(100, 10), c = V(10, 100);
    // A non-zero value shows that the per-vertex flags pass through an unclipped draw untouched.
    a.Flags = 7;
    Draw(a, b, c);
    ASSERT_EQ(g_calls.size(), 1u);
    const DrawCall& call = g_calls[0];
    EXPECT_FALSE(call.Textured);
    EXPECT_EQ(call.Count, 3);
    EXPECT_EQ(call.Flags, 0x9u);
    EXPECT_TRUE(SameVertex(call.V[0], a));
    EXPECT_FLOAT_EQ(call.V[1].x, 100.0f);
    EXPECT_FLOAT_EQ(call.V[2].y, 100.0f);
    // Without pairs the driver still gets a record, of zeros.
    ASSERT_TRUE(call.HadPairs);
    for (auto& pair : call.Pairs.Pair) {
        EXPECT_EQ(pair[0], 0.0f);
        EXPECT_EQ(pair[1], 0.0f);
    }
}

TEST_F(DrawTest, TriangleLeftOfTheClipDrawsNothing) {
    // The nearest vertex is at x = -2, still outside the left plane at -1.
    Draw(V(-50, 10), V(-2, 10), V(-20, 300));
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(DrawTest, CrossingTheRightEdgeKeepsAreaAndWinding) {
    struct Case {
        kvDraw_Vertex A, B, C;
        size_t Triangles;
        float Area;  // of the visible part
    };
    // One vertex out: a quadrilateral of two triangles; two out: one triangle.
    const Case cases[] = {
        {V(600, 0), V(680, 100), V(600, 200), 2, 8000.0f - 2000.0f},
        {V(600, 0), V(600, 200), V(680, 100), 2, 8000.0f - 2000.0f},
        {V(620, 0), V(700, 0), V(700, 80), 1, 0.5f * 20 * 20},
        {V(620, 0), V(700, 80), V(700, 0), 1, 0.5f * 20 * 20},
    };
    for (const Case& c : cases) {
        g_calls.clear();
        const kvDraw_Vertex in[3] = {c.A, c.B, c.C};
        const float inputArea = SignedArea(in);
        Draw(c.A, c.B, c.C);
        ASSERT_EQ(g_calls.size(), c.Triangles);
        float area = 0;
        int onEdge = 0;
        for (const DrawCall& call : g_calls) {
            const float a = SignedArea(call.V);
            // The product is positive only when both areas have the same sign, so this also
            // rejects an output triangle of zero area.
            EXPECT_GT(a * inputArea, 0.0f) << "winding flipped";
            area += a;
            for (const kvDraw_Vertex& v : call.V) {
                EXPECT_LE(v.x, 640.0f);
                // An exact comparison: a cut vertex must land on the plane itself, not merely near
                // it. A cut makes two such points, and one may be counted twice when two triangles
                // share it.
                if (v.x == 640.0f) ++onEdge;
            }
        }
        EXPECT_GE(onEdge, 2);
        EXPECT_NEAR(std::fabs(area), c.Area, 0.01f);
    }
}

TEST_F(DrawTest, NewVerticesArePerspectiveCorrect) {
    // A inside at depth 1, B outside at depth 2; the edge meets x = 640 half way (t = 0.5).
    kvDraw_Vertex a = V(600, 100, 1.0f, 1.0f), b = V(680, 100, 2.0f, 0.0f), c = V(600, 200, 1.0f, 1.0f);
    a.r = 255;
    // Only the pair belonging to vertex A is non-zero, so the values at the cut come from A alone,
    // scaled by its share.
    kvDraw_Pairs pairs{};
    pairs.Pair[0][0] = 1.0f;
    pairs.Pair[0][1] = 2.0f;
    Draw(a, b, c, &pairs);
    ASSERT_FALSE(g_calls.empty());
    // Guards against a loop that matches no vertex and would otherwise pass without checking
    // anything.
    bool found = false;
    for (const DrawCall& call : g_calls) {
        for (int i = 0; i < 3; ++i) {
            const kvDraw_Vertex& v = call.V[i];
            // Picks the cut on edge AB by position, because the output order is not fixed. Edge BC
            // meets x = 640 at y = 150 and is skipped. Plain linear interpolation would give z =
            // 1.5 and u = 0.5 here.
            if (v.x != 640.0f || std::fabs(v.y - 100.0f) > 1e-3f) continue;
            found = true;
            // 1/z is linear: 1 / (0.5 + 0.5 * 0.5); u/z is linear: z * (0.5 * 1).
            EXPECT_NEAR(v.z, 4.0f / 3.0f, 1e-5f);
            EXPECT_NEAR(v.u, 2.0f / 3.0f, 1e-5f);
            EXPECT_NEAR(v.r, 170.0f, 1e-3f);
            EXPECT_NEAR(call.Pairs.Pair[i][0], 2.0f / 3.0f, 1e-5f);
            EXPECT_NEAR(call.Pairs.Pair[i][1], 4.0f / 3.0f, 1e-5f);
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(DrawTest, NearPlaneCutsAtClipZ) {
    kvDraw_SetState(&engine, 0, 640, 0, 480, 0.5f, 0);
    // A at z = 1, B at z = 0.25 (outside): 1/z runs 1 .. 4, 1/0.5 = 2 lies at t = 2/3 from B.
    Draw(V(100, 100, 1.0f, 1.0f), V(400, 100, 0.25f, 0.0f), V(100, 300, 1.0f, 1.0f));
    ASSERT_FALSE(g_calls.empty());
    bool found = false;
    for (const DrawCall& call : g_calls) {
        for (const kvDraw_Vertex& v : call.V) {
            EXPECT_GE(v.z, 0.5f);
            // Edge BC also meets the near plane, at about y = 233, so the y test keeps only the
            // cut on AB. There x = 400 - 2/3 * 300 = 200.
            if (v.z != 0.5f || v.y != 100.0f) continue;
            found = true;
            EXPECT_NEAR(v.x, 200.0f, 1e-3f);
            // u = z * (t * ia * uA) = 0.5 * (2/3 * 1 * 1).
            EXPECT_NEAR(v.u, 1.0f / 3.0f, 1e-5f);
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(DrawTest, HugeTriangleIsCutToExactlyTheClipBox) {
    // The long side follows x + y = 2000, well beyond the far corner at 640 + 480 = 1120, so the
    // triangle covers the whole box and all four side planes cut it.
    const kvDraw_Vertex in[3] = {V(-1000, -1000), V(3000, -1000), V(-1000, 3000)};
    Draw(in[0], in[1], in[2]);
    ASSERT_FALSE(g_calls.empty());
    float area = 0;
    for (const DrawCall& call : g_calls) {
        const float a = SignedArea(call.V);
        // Zero is allowed here, unlike in the single-edge test, since cutting against several
        // planes may leave slivers without area.
        EXPECT_GE(a * SignedArea(in), 0.0f);
        area += a;
        for (const kvDraw_Vertex& v : call.V) {
            EXPECT_GE(v.x, -1.0f - 1e-3f);
            EXPECT_LE(v.x, 640.0f + 1e-3f);
            EXPECT_GE(v.y, -1e-3f);
            EXPECT_LE(v.y, 480.0f + 1e-3f);
        }
    }
    // The box runs from -1 to 640, hence 641 wide. With every piece inside it and wound alike, a
    // matching sum means neither gaps nor overlaps.
    EXPECT_NEAR(std::fabs(area), 641.0f * 480.0f, 1.0f);
}

TEST_F(DrawTest, SelectedBitmapDrawsThroughTheTexturedWord) {
    kvBitmap* bitmap = kvBitmap_Create(8, 8, 1, kvPixelFormat_XRGB32);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_FALSE(kvDraw_SetBitmap(bitmap)) << "no texture handle yet";

    // An invented handle that is only passed along and compared.
    auto* handle = reinterpret_cast<DRV_THandle*>(0x1234);
    bitmap->THandle = handle;
    EXPECT_TRUE(kvDraw_SetBitmap(bitmap));
    Draw(V(10, 10), V(20, 10), V(10, 20));
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_TRUE(g_calls[0].Textured);
    EXPECT_EQ(g_calls[0].Texture, handle);
    EXPECT_EQ(g_calls[0].Flags, 0x10u);

    // Selecting null succeeds and returns drawing to the untextured word; it also deselects the
    // bitmap before it is destroyed.
    EXPECT_TRUE(kvDraw_SetBitmap(nullptr));
    Draw(V(10, 10), V(20, 10), V(10, 20));
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_FALSE(g_calls[1].Textured);
    // Takes the invented handle back so that kvBitmap_Destroy never sees it.
    bitmap->THandle = nullptr;
    kvBitmap_Destroy(&bitmap);
}

TEST_F(DrawTest, PopRestoresPushedStatesInReverse) {
    ASSERT_TRUE(kvDraw_PushState());
    kvDraw_SetState(&engine, 5, 50, 5, 50, -1.0f, 0x1);
    ASSERT_TRUE(kvDraw_PushState());
    // Replaces the current state without pushing it, so the first pop discards it. The null engine
    // shows that the driver pointer is restored along with the clip bounds and flags.
    kvDraw_SetState(nullptr, 7, 70, 7, 70, 2.0f, 0x2);

    ASSERT_TRUE(kvDraw_PopState());
    EXPECT_FLOAT_EQ(kvDraw_GetState()->ClipLeft, 4.0f);
    EXPECT_EQ(kvDraw_GetState()->PolyFlags, 0x8u);
    EXPECT_EQ(kvDraw_GetState()->Driver, &driver);
    ASSERT_TRUE(kvDraw_PopState());
    EXPECT_FLOAT_EQ(kvDraw_GetState()->ClipLeft, -1.0f);
    EXPECT_FLOAT_EQ(kvDraw_GetState()->ClipRight, 640.0f);
    EXPECT_EQ(kvDraw_GetState()->PolyFlags, 0x10u);
}

TEST_F(DrawTest, PoppingMoreThanPushedAnswersFalseAndKeepsTheState) {
    kvDraw_State before{};
    EXPECT_FALSE(kvDraw_PopState());
    ASSERT_TRUE(kvDraw_PushState());
    ASSERT_TRUE(kvDraw_PopState());
    kvDraw_SetState(&engine, 3, 30, 3, 30, -1.0f, 0x100);
    std::memcpy(&before, kvDraw_GetState(), sizeof before);
    EXPECT_FALSE(kvDraw_PopState());
    // Compares the raw bytes, so a failed pop may not alter any part of the state.
    EXPECT_EQ(std::memcmp(&before, kvDraw_GetState(), sizeof before), 0);
    // The stack starts again after it emptied.
    EXPECT_TRUE(kvDraw_PushState());
    EXPECT_TRUE(kvDraw_PopState());
}

TEST_F(DrawTest, NoDriverDrawsNothingWithoutFailing) {
    kvDraw_SetState(nullptr, 0, 640, 0, 480, -1.0f, 0);
    Draw(V(10, 10), V(20, 10), V(10, 20));
    // With no driver set, even a null vertex array has to be harmless, so the call must return
    // without reading the vertices.
    kvDraw_Triangle(nullptr, nullptr);
    EXPECT_TRUE(g_calls.empty());
}

}  // namespace

// Drawing the sky: the sky box's layers faded towards the fog, the environment cube, the
// cloud dome and its quadrants, and the sky actor drawn unfogged around the camera.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/Actor/actor.h"
#include "engine/Actor/pose.h"
#include "engine/Actor/puppet.h"
#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/bitmap_driver.h"
#include "engine/Driver/d3d9driver.h"
#include "engine/Engine/camera.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/ram.h"
#include "engine/World/sky.h"
#include "engine/World/world.h"
#include "host/configmanager.h"
#include "tests/support/driverscene.h"
#include "tests/support/recordingdriver.h"
#include "tests/support/testengine.h"
#include "tests/support/testactors.h"

namespace sky_render_test {

// The driver's polygon vertex as the sky hands it over.
struct PolyVertex {
    float X, Y, Z;
    std::uint32_t Colour;
    float U, V, LightU, LightV;
};
// PolyEx casts the driver's raw vertex pointer to this struct and steps through it, so the size
// must match exactly: eight four-byte fields make 32 bytes.
static_assert(sizeof(PolyVertex) == 32);

// One recorded driver call. Word names the driver entry and Args holds its integer arguments in
// call order. The remaining fields are filled in by the stubs that need them and keep their
// defaults otherwise.
struct Event {
    std::string Word;
    std::vector<std::int64_t> Args = {};
    std::vector<PolyVertex> Vertices = {};
    // Handles are kept as bare pointers and compared by identity, never read through.
    const DRV_THandle* Texture = nullptr;
    std::vector<const DRV_THandle*> Faces = {};
    float Start = 0, End = 0;
};
// Global because the driver's entries are plain function pointers that carry no fixture. SetUp and
// Draw empty it, so a test sees the calls of its last frame.
std::vector<Event> g_events;

std::int32_t Flush() {
    g_events.push_back({"FlushBatch", {}, {}});
    return 1;
}
// Copies the vertices, since the pointer is only known to be good during the call. Args becomes
// {count, has lightmap, flags}; CloudTriangles relies on the flags being at index 2.
std::int32_t PolyEx(const void* vertices, std::int32_t count, DRV_THandle* texture, const void* lightmap,
                    std::uint32_t flags) {
    Event e{"RenderPolyEx", {count, lightmap != nullptr, flags}, {}};
    const auto* v = static_cast<const PolyVertex*>(vertices);
    e.Vertices.assign(v, v + count);
    e.Texture = texture;
    g_events.push_back(e);
    return 1;
}
// The two distances go in Start and End rather than Args, so tests can compare them as exact
// floats.
std::int32_t Fog(std::int32_t enable, std::uint32_t colour, float start, float end) {
    Event e{"SetFog", {enable, colour}, {}};
    e.Start = start;
    e.End = end;
    g_events.push_back(e);
    return 1;
}
std::int32_t PassState(std::int32_t pass, std::int32_t index, std::int32_t value) {
    g_events.push_back({"SetPassState", {pass, index, value}, {}});
    return 1;
}
std::int32_t Environment(const void* faces) {
    Event e{"RenderEnvironment", {}, {}};
    const auto* handles = static_cast<DRV_THandle* const*>(faces);
    // The driver gets a bare pointer with no count; the contract is six handles, one for each cube
    // face.
    e.Faces.assign(handles, handles + 6);
    g_events.push_back(e);
    return 1;
}

// Returns pointers into g_events, which dangle once another event is pushed or the list is
// cleared. Call it again after each Draw instead of keeping an old result.
std::vector<const Event*> Of(const std::string& word) {
    std::vector<const Event*> out;
    for (const Event& e : g_events)
        if (e.Word == word) out.push_back(&e);
    return out;
}

// The alpha byte is zero so that tests can OR an alpha into it, and the three channels differ (32,
// 64, 128) so that swapped channels would show.
constexpr std::uint32_t kFogColour = 0x00204080;
const kvVector3 kEye{100.0f, 200.0f, -300.0f};

// Draws the sky of a bare world through a driver whose entries are replaced by the recorders
// above. A test sets up layers with Sky, optionally clouds with Overlay, calls Draw for one frame,
// then examines the events.
class SkyDraw : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(engine_.ok());
        driver_.FlushBatch = Flush;
        driver_.RenderPolyEx = PolyEx;
        driver_.SetFog = Fog;
        driver_.SetPassState = PassState;
        driver_.RenderEnvironment = Environment;
        world_ = kvWorld_WorldCreate(nullptr, 0);
        ASSERT_NE(world_, nullptr);
        // The sky data must be written before Sky_WorldInit runs below; the tests then read the
        // resulting corners and texture coordinates from world_->SkyBox.
        KBSP_Data& data = world_->BSP->Data;
        data.HasSkyData = 1;
        data.SkyData.Axis = {0, 1, 0};
        data.SkyData.DrawScale = 1.0f;
        Sky_WorldInit(world_);
        const kvRect view{0, 639, 0, 479};
        camera_ = kvCamera_Create(1.6f, &view);
        ASSERT_NE(camera_, nullptr);
        kvTransform t;
        kvTransform_SetIdentity(&t);
        t.Translation = kEye;
        kvCamera_SetTransform(camera_, &t);
        // Drops anything recorded while setting up, so a test that expects no calls at all can
        // check for an empty list.
        g_events.clear();
    }
    // The world goes before the bitmaps because its layers and overlay still point at them. The
    // current fog end belongs to the engine, not to the world, so it is put back to -1 to keep a
    // test from leaking fog into the next.
    void TearDown() override {
        kvWorld_SetSkyActor(world_, nullptr, nullptr);
        kvWorld_Free(world_);
        Ram_FreeAndNull(&camera_);
        for (kvBitmap*& b : bitmaps_) kvBitmap_Destroy(&b);
        kvEngine_SetCurrentFogEnd(-1.0f);
    }
    // A small bitmap, on the driver unless told otherwise.
    kvBitmap* Bitmap(bool attached = true) {
        kvBitmap* b = kvBitmap_Create(8, 8, 1, kvPixelFormat_XRGB32);
        EXPECT_NE(b, nullptr);
        if (attached) {
            EXPECT_TRUE(kvBitmap_AttachToDriver(b, &driver_, 0));
        }
        // The fixture keeps ownership of each bitmap. Tests may therefore overwrite a face slot in
        // the world without leaking the bitmap that was there.
        bitmaps_.push_back(b);
        return b;
    }
    kvWorld_SkyLayer Layer(float alpha) {
        kvWorld_SkyLayer layer{{255, 255, 255, alpha}, {}};
        // Each face gets a bitmap of its own, so the texture handle in a recorded call tells which
        // layer and slot was drawn.
        for (kvBitmap*& face : layer.Faces) face = Bitmap();
        return layer;
    }
    // Two layers of six faces each, fog on at the given end (off when negative).
    void Sky(float fogEnd, float alpha0 = 200.0f, float alpha1 = 128.0f) {
        kvWorld_SkyLayer l0 = Layer(alpha0), l1 = Layer(alpha1);
        kvWorld_SetSkyLayer(world_, 0, &l0);
        kvWorld_SetSkyLayer(world_, 1, &l1);
        // The fog state lives in two places, the world's fields and the engine's current fog end,
        // and both are set here to agree. With a negative argument the world keeps an ordinary end
        // of 3000 but is disabled, while the engine's value becomes -1.
        world_->FogEnabled = fogEnd >= 0.0f;
        world_->FogColour = kFogColour;
        world_->FogStart = 500.0f;
        world_->FogEnd = fogEnd >= 0.0f ? fogEnd : 3000.0f;
        kvEngine_SetCurrentFogEnd(fogEnd >= 0.0f ? fogEnd : -1.0f);
    }
    void Overlay(float alpha, bool attached = true) {
        kvWorld_SkyOverlay overlay{{255, 255, 255, alpha}, Bitmap(attached)};
        kvWorld_SetSkyOverlay(world_, &overlay);
    }
    // Picks out clouds by their flags value 0x20D; the box faces are drawn with 0x21F or 0x20F, so
    // they never match.
    std::vector<const Event*> CloudTriangles() {
        std::vector<const Event*> out;
        for (const Event* e : Of("RenderPolyEx"))
            if (e->Args[2] == 0x20D) out.push_back(e);
        return out;
    }
    void Draw() {
        g_events.clear();
        World_RenderSkyBox(engine_.get(), world_, camera_);
    }

    // Must be declared before engine_, whose initialiser takes its address; members are also
    // destroyed in reverse, so the driver outlives the engine.
    testsupport::RecordingDriver driver_;
    testsupport::TestEngine engine_{&driver_};
    kvWorld* world_ = nullptr;
    kvCamera* camera_ = nullptr;
    std::vector<kvBitmap*> bitmaps_;
};

// The fade is 2255 minus the fog end, held to 0..255. The table covers both clamped ends, the
// values just inside them and fog off.
TEST_F(SkyDraw, FadeAndTintFollowTheFogEnd) {
    const struct {
        float fogEnd;
        bool pushedFar;
        std::uint32_t tint;
    } cases[] = {
        {-1.0f, false, kFogColour},   // fog off: the sky takes the fog colour, no fog calls
        {1999.0f, false, kFogColour},
        {2100.0f, true, 0x00788BB2},  // fade 155: between white and the fog colour
        {2001.0f, true, 0x00214181},  // fade 254
        {2254.5f, true, 0x00FFFFFF},  // fade 1 already rounds to white
        {2255.0f, true, 0x00FFFFFF},  // fade 0: white
        {9000.0f, true, 0x00FFFFFF},
    };
    // Each expected channel c of the fog colour fits 255 - trunc((255 - c) * fade / 255). For an
    // end of 2100 the fade is 155, and red 0x20 gives 223 * 155 / 255 = 135.5, cut to 135, so 255
    // - 135 = 120 = 0x78.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fogEnd);
        Sky(c.fogEnd);
        Draw();
        const auto polys = Of("RenderPolyEx");
        ASSERT_GE(polys.size(), 12u);
        // Layer 0's six faces come first with alpha 200, then layer 1's with 128, the defaults of
        // Sky. Only the colour fades with the fog; the alpha stays the layer's own.
        for (int i = 0; i < 12; ++i) {
            const std::uint32_t alpha = i < 6 ? 200u : 128u;
            for (const PolyVertex& v : polys[i]->Vertices) EXPECT_EQ(v.Colour, c.tint | alpha << 24) << i;
        }
        const auto fog = Of("SetFog");
        if (c.fogEnd < 0.0f) {
            EXPECT_TRUE(fog.empty());
            continue;
        }
        // One call before the box and one after it. Pushing the fog out to 10000000 clears the
        // box, whose corners lie about 260000 from the eye (150000 * sqrt 3), so the fade is done
        // by vertex colour alone.
        ASSERT_EQ(fog.size(), 2u);
        EXPECT_EQ(fog[0]->Args, (std::vector<std::int64_t>{1, kFogColour}));
        EXPECT_EQ(fog[0]->Start, c.pushedFar ? 10000000.0f : 500.0f);
        EXPECT_EQ(fog[0]->End, c.pushedFar ? 10000000.0f : c.fogEnd);
        // Back to the world's own distances at the end.
        EXPECT_EQ(fog[1]->Start, 500.0f);
        EXPECT_EQ(fog[1]->End, c.fogEnd);
    }
}

// Pins the whole sequence for two full layers, because state changes and flushes only work on the
// batches around them: each layer is flushed after its faces, and the last flush comes before the
// pass states are reset.
TEST_F(SkyDraw, CallsComeInTheirOrder) {
    Sky(-1.0f);
    Draw();
    std::vector<std::string> want = {"FlushBatch"};  // the camera's flush
    for (int p = 0; p < 3; ++p) want.push_back("SetPassState");
    for (int layer = 0; layer < 2; ++layer) {
        for (int f = 0; f < 6; ++f) want.push_back("RenderPolyEx");
        want.push_back("FlushBatch");
    }
    want.push_back("FlushBatch");  // no overlay with the fog off
    for (int p = 0; p < 3; ++p) want.push_back("SetPassState");
    std::vector<std::string> got;
    // RenderEnvironment is left out because it depends on whether layer 0 has changed since the
    // last frame, not on the drawing order tested here.
    for (const Event& e : g_events) {
        if (e.Word != "RenderEnvironment") got.push_back(e.Word);
    }
    EXPECT_EQ(got, want);
    // Passes 0, 1 and 2 have state 2 set to 1 before the faces and back to 0 after them, so i % 3
    // is the pass and i < 3 tells the first round from the second.
    const auto states = Of("SetPassState");
    ASSERT_EQ(states.size(), 6u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(states[i]->Args, (std::vector<std::int64_t>{i % 3, 2, i < 3 ? 1 : 0})) << i;
}

TEST_F(SkyDraw, QuadsSitAroundTheCameraWithTheFaceTableAndScaleFlags) {
    // Scales 1 and 2 lie on either side of the flag choice: up to 1 the faces carry 0x21F, above
    // it 0x20F, which lacks bit 0x10.
    for (const float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        Sky(-1.0f);
        // Written after Sky and straight into the box, so the corners and texture coordinates stay
        // as SetUp made them and only the flags react to the scale.
        world_->SkyBox.DrawScale = scale;
        world_->SkyBox.Faces[0] = 3;  // face 0 drawn with slot 3's bitmap
        Draw();
        const auto polys = Of("RenderPolyEx");
        ASSERT_EQ(polys.size(), 12u);
        for (int i = 0; i < 12; ++i) {
            // Polygon 7, for example, is face 1 of layer 1. Remapping face 0 to slot 3 changes its
            // texture only; its corners and coordinates still come from face 0.
            const int face = i % 6, layer = i / 6;
            const int slot = face == 0 ? 3 : face;
            const Event& e = *polys[i];
            EXPECT_EQ(e.Args, (std::vector<std::int64_t>{4, 0, scale <= 1.0f ? 0x21F : 0x20F})) << i;
            EXPECT_EQ(e.Texture, kvBitmap_GetTHandle(world_->SkyLayers[layer].Faces[slot])) << i;
            for (int k = 0; k < 4; ++k) {
                const kvVector3& corner = world_->SkyBox.Corners[face][k];
                // Exact comparison works because the expected value is the same single float
                // addition, corner plus eye. The box thus moves with the camera and is never
                // reached.
                EXPECT_EQ(e.Vertices[k].X, corner.X + kEye.X);
                EXPECT_EQ(e.Vertices[k].Y, corner.Y + kEye.Y);
                EXPECT_EQ(e.Vertices[k].Z, corner.Z + kEye.Z);
                EXPECT_EQ(e.Vertices[k].U, world_->SkyBox.Vertices[face][k].U);
                EXPECT_EQ(e.Vertices[k].V, world_->SkyBox.Vertices[face][k].V);
                EXPECT_EQ(e.Vertices[k].LightU, 0.0f);
                EXPECT_EQ(e.Vertices[k].LightV, 0.0f);
            }
        }
        // A corner checked by hand: the top face's first corner, (-150000, 150000, 150000).
        EXPECT_EQ(polys[1]->Vertices[0].X, -150000.0f + 100.0f);
        EXPECT_EQ(polys[1]->Vertices[2].Z, 150000.0f - 300.0f);
    }
}

// The cut-off is tested on the float alpha, before it is truncated to a byte: 0.1 is skipped,
// while 0.11 is drawn even though its byte is 0.
TEST_F(SkyDraw, AFaintLayerIsSkippedButStillFlushedAndFacesWithoutHandlesAreSkipped) {
    Sky(-1.0f, 0.1f, 0.11f);
    world_->SkyLayers[1].Faces[2] = Bitmap(false);  // no driver handle
    world_->SkyLayers[1].Faces[4] = nullptr;
    Draw();
    const auto polys = Of("RenderPolyEx");
    ASSERT_EQ(polys.size(), 4u);
    // Slots 2 and 4 were made unusable above, so four of layer 1's faces remain, still in slot
    // order.
    const int faces[4] = {0, 1, 3, 5};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(polys[i]->Texture, kvBitmap_GetTHandle(world_->SkyLayers[1].Faces[faces[i]]));
    EXPECT_EQ(polys[0]->Vertices[0].Colour >> 24, 0u);  // 0.11 truncates to 0
    EXPECT_EQ(Of("FlushBatch").size(), 4u);            // camera, both layers, the end
}

// The changed flag acts as a request that stays pending until the cube could be handed over
// complete. This walks it through a failed try, the successful one, a quiet frame and a lost
// device.
TEST_F(SkyDraw, EnvironmentCubeWaitsForAllSixLayerZeroHandles) {
    Sky(-1.0f);
    ASSERT_EQ(world_->SkyLayer0Changed, 1);
    kvBitmap* late = Bitmap(false);
    // Written directly, not through kvWorld_SetSkyLayer, so the pending flag is left as Sky set
    // it.
    world_->SkyLayers[0].Faces[4] = late;
    Draw();
    EXPECT_TRUE(Of("RenderEnvironment").empty());
    EXPECT_EQ(world_->SkyLayer0Changed, 1);  // tried again next frame

    // Giving the late face its handle is enough; the layer need not be set again, since the flag
    // is still 1.
    ASSERT_TRUE(kvBitmap_AttachToDriver(late, &driver_, 0));
    Draw();
    const auto env = Of("RenderEnvironment");
    ASSERT_EQ(env.size(), 1u);
    for (int f = 0; f < 6; ++f) EXPECT_EQ(env[0]->Faces[f], kvBitmap_GetTHandle(world_->SkyLayers[0].Faces[f])) << f;
    EXPECT_EQ(world_->SkyLayer0Changed, 0);
    EXPECT_EQ(g_events.front().Word, "RenderEnvironment");  // before anything is drawn

    Draw();
    EXPECT_TRUE(Of("RenderEnvironment").empty());

    // A lost device empties the cube: the same faces go to the driver again, once.
    const std::int32_t releases = Sky_ReleaseCount();
    Sky_ReleaseVertexBuffer(engine_.get());
    // The count is a running total that earlier tests may have raised, so only the difference from
    // before the release is checked.
    EXPECT_EQ(Sky_ReleaseCount(), releases + 1);
    Draw();
    EXPECT_EQ(Of("RenderEnvironment").size(), 1u);
    Draw();
    EXPECT_TRUE(Of("RenderEnvironment").empty());
}

TEST_F(SkyDraw, NothingWithoutADriverWorldOrCamera) {
    // Uses a fog end that would cause fog calls as well as faces, so an empty event list proves
    // that each call returned before touching the driver.
    Sky(2100.0f);
    World_RenderSkyBox(engine_.get(), world_, nullptr);
    World_RenderSkyBox(engine_.get(), nullptr, camera_);
    World_RenderSkyBox(nullptr, world_, camera_);
    testsupport::TestEngine bare;
    World_RenderSkyBox(bare.get(), world_, camera_);
    EXPECT_TRUE(g_events.empty());
    // The environment request must survive such calls, or the cube would never be filled once
    // drawing becomes possible.
    EXPECT_EQ(world_->SkyLayer0Changed, 1);
}

// Here a is the fade, 2255 minus the fog end held to 0..255, and b is 255 minus the overlay alpha.
// The clouds vanish once a + b reaches 255: 2101 with alpha 155 gives 154 + 100 = 254 and is
// drawn, 2100 gives 255 and is not. The last two rows bracket the smallest overlay alpha that
// still draws.
TEST_F(SkyDraw, CloudOverlayFadesWithTheFogAndTheOverlayAlpha) {
    const struct {
        float fogEnd, alpha;
        bool drawn;
        std::uint32_t apexAlpha;  // of the first triangle's apex vertex
    } cases[] = {
        {2100.0f, 255.0f, true, 0},   // a = 155: drawn, but m = 0
        {2200.0f, 255.0f, true, 36},  // a = 55: m = (255 - 110) / 4
        {2255.0f, 255.0f, true, 63},  // a = 0
        {2101.0f, 155.0f, true, 0},   // a + b = 254
        {2100.0f, 155.0f, false, 0},  // a + b = 255
        {2000.0f, 255.0f, false, 0},  // a = 255
        {1999.0f, 255.0f, false, 0},
        {-1.0f, 255.0f, false, 0},    // fog off
        {3000.0f, 0.05f, false, 0},
        {3000.0f, 0.06f, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fogEnd << " " << c.alpha);
        Sky(c.fogEnd);
        Overlay(c.alpha);
        // The driver's counter runs on through the loop, so each case measures its own growth: 25
        // triangles in each of 4 quadrants, 100 in all.
        const std::int32_t before = driver_.NumRenderedPolys;
        Draw();
        const auto clouds = CloudTriangles();
        EXPECT_EQ(clouds.size(), c.drawn ? 100u : 0u);
        EXPECT_EQ(driver_.NumRenderedPolys - before, c.drawn ? 100 : 0);
        // Four flushes belong to the box (camera, two layers, the end); the four quadrants add one
        // each.
        EXPECT_EQ(Of("FlushBatch").size(), c.drawn ? 8u : 4u);  // each quadrant flushes first
        if (!c.drawn) continue;
        // Quadrant 0's first triangle is (ring 1 vertex 0, apex, ring 1 vertex 1).
        EXPECT_EQ(clouds[0]->Vertices[1].Colour, kFogColour | c.apexAlpha << 24);
        EXPECT_EQ(clouds[0]->Texture, kvBitmap_GetTHandle(world_->SkyOverlay.Bitmap));
        EXPECT_EQ(clouds[0]->Args[1], 0);
    }
}

// Checks every cloud vertex against the dome: position shifted by the eye, texture coordinates
// shifted by the scroll, fog colour with an alpha that falls off from ring to ring.
TEST_F(SkyDraw, CloudVerticesFollowTheCameraScrollAndRingAlphas) {
    // At 2255 the fade is 0 and the overlay alpha is full, which gives the strongest clouds and so
    // the clearest steps between ring alphas.
    Sky(2255.0f);
    Overlay(255.0f);
    world_->RenderTime = 45.0f;  // scroll 0.5
    Draw();
    const auto clouds = CloudTriangles();
    ASSERT_EQ(clouds.size(), 100u);
    const kvSkyCloudDome* dome = Sky_GetCloudDome();
    for (std::size_t t = 0; t < clouds.size(); ++t) {
        // Triangles come out quadrant by quadrant, 25 each: t = 30 is triangle 5 of quadrant 1,
        // whose indices start at FirstIndex + 15.
        const int q = static_cast<int>(t / 25);
        const kvSkyCloudQuadrant& quadrant = dome->Quadrants[q];
        for (int k = 0; k < 3; ++k) {
            // The indices count from the quadrant's own first vertex, not from the start of the
            // dome, so FirstVertex has to be added.
            const kvSkyCloudVertex& v =
                dome->Vertices[quadrant.FirstVertex + dome->Indices[quadrant.FirstIndex + 3 * (t % 25) + k]];
            const PolyVertex& got = clouds[t]->Vertices[k];
            EXPECT_EQ(got.X, v.X + kEye.X);
            EXPECT_EQ(got.Y, v.Y + kEye.Y);
            EXPECT_EQ(got.Z, v.Z + kEye.Z);
            EXPECT_EQ(got.U, v.U + 0.5f);
            EXPECT_EQ(got.V, v.V + 0.5f);
            EXPECT_EQ(got.Colour & 0xFFFFFF, kFogColour);
        }
    }
    // m = 63.75: the ring alphas 255, 200, 100, 0 give 63, 49, 24, 0.
    const std::uint32_t byRing[4] = {63, 49, 24, 0};
    const kvSkyCloudQuadrant& q0 = dome->Quadrants[0];
    for (int t = 0; t < 25; ++t)
        for (int k = 0; k < 3; ++k) {
            const int index = dome->Indices[q0.FirstIndex + 3 * t + k];
            // Local index 0 is the apex and each ring has six vertices: 1 to 6 are ring 1, 7 to 12
            // ring 2, 13 to 18 ring 3. Index 12 gives 1 + 11 / 6 = 2.
            const int ring = index == 0 ? 0 : 1 + (index - 1) / 6;
            EXPECT_EQ(clouds[t]->Vertices[k].Colour >> 24, byRing[ring]) << t << " " << k;
        }
}

// Tells two cases apart: with no bitmap the overlay is skipped altogether, while a bitmap lacking
// a driver handle goes through the drawing and still raises the polygon counter.
TEST_F(SkyDraw, CloudsWithoutBitmapOrHandle) {
    Sky(3000.0f);
    Draw();  // no overlay bitmap: nothing counted
    EXPECT_TRUE(CloudTriangles().empty());
    const std::int32_t before = driver_.NumRenderedPolys;
    Overlay(255.0f, false);
    Draw();
    EXPECT_TRUE(CloudTriangles().empty());
    EXPECT_EQ(driver_.NumRenderedPolys - before, 100);  // counted though not handed on
}

// Needs no fixture, as the dome is shared by all worlds and built at most once in a process. It
// may already exist when this test runs, so nothing here depends on being first.
TEST(CloudDome, CountsPositionsAndTrianglesAgainstHandValues) {
    World_RenderCloudOverlay(nullptr, nullptr, nullptr);  // the first call builds the dome
    const kvSkyCloudDome* dome = Sky_GetCloudDome();
    ASSERT_EQ(dome->Built, 1);
    // A quadrant has an apex and three rings of six, 19 vertices, so four make 76. Its triangles
    // are a fan of 5 and two bands of 10, so 25 * 3 * 4 = 300 indices.
    EXPECT_EQ(dome->NumVertices, 76);
    EXPECT_EQ(dome->NumIndices, 300);
    for (int q = 0; q < 4; ++q) {
        EXPECT_EQ(dome->Quadrants[q].FirstVertex, 19 * q);
        EXPECT_EQ(dome->Quadrants[q].NumVertices, 19);
        EXPECT_EQ(dome->Quadrants[q].FirstIndex, 75 * q);
        EXPECT_EQ(dome->Quadrants[q].NumIndices, 75);
    }
    // Every index stays below 19 because it is local to its quadrant.
    for (int i = 0; i < dome->NumIndices; ++i) EXPECT_LT(dome->Indices[i], 19) << i;

    const struct {
        int vertex;
        float x, y, z, u, v, alpha;
    } vertices[] = {
        {0, 0.0f, 80000.0f, 0.0f, 1.0f, 1.0f, 255.0f},                   // quadrant 0's apex
        {1, 0.0f, 73910.36f, -114805.03f, 1.0f, 0.6173166f, 200.0f},     // ring 1, azimuth 0
        {19 + 18, -277163.9f, 30614.67f, 0.0f, -0.0761205f, 1.0f, 0.0f},  // quadrant 1, ring 3 end
        {38 + 9, 124688.08f, 56568.54f, 171618.42f, 0.5843731f, -0.4279386f, 100.0f},  // quadrant 2, ring 2 at 36 degrees
        {57, 0.0f, 80000.0f, 0.0f, -1.0f, -1.0f, 255.0f},                // quadrant 3's apex
    };
    // Vertex numbers in the table are the quadrant's first vertex plus a local index. In 38 + 9,
    // local 9 is the third vertex of ring 2; five steps span 90 degrees, so it lies at 2 * 18 = 36
    // degrees.
    for (const auto& c : vertices) {
        SCOPED_TRACE(c.vertex);
        const kvSkyCloudVertex& v = dome->Vertices[c.vertex];
        // Neighbouring floats near 277000 are already about 0.03 apart, so positions get a
        // tolerance of 0.1, while the small texture coordinates are held to 1e-5.
        EXPECT_NEAR(v.X, c.x, 0.1f);
        EXPECT_NEAR(v.Y, c.y, 0.1f);
        EXPECT_NEAR(v.Z, c.z, 0.1f);
        EXPECT_NEAR(v.U, c.u, 1e-5f);
        EXPECT_NEAR(v.V, c.v, 1e-5f);
        EXPECT_EQ(v.AlphaFactor, c.alpha);
        EXPECT_EQ(v.Red, 255);
        EXPECT_EQ(v.Zero, 0);
    }

    // Quadrant 0: the fan round the apex, then ring 2 to ring 1 in both directions.
    const std::uint16_t want[][3] = {{1, 0, 2}, {2, 0, 3}, {5, 0, 6}, {1, 2, 7}, {5, 6, 11}, {7, 2, 8}, {11, 6, 12},
                                     {7, 8, 13}, {13, 8, 14}, {17, 12, 18}};
    // The triangle numbers that the rows of want describe: the first and last of each run of five,
    // plus triangle 1. The runs are the fan at 0, then two for each band, at 5 and 10 and at 15
    // and 20.
    const int at[] = {0, 1, 4, 5, 9, 10, 14, 15, 20, 24};
    for (int i = 0; i < 10; ++i)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(dome->Indices[3 * at[i] + k], want[i][k]) << at[i] << " " << k;

    // Built once: a fifth quadrant or a bad number changes nothing.
    EXPECT_FALSE(World_BuildCloudDome(0, 1.0f, 1.0f));
    EXPECT_FALSE(World_BuildCloudDome(4, 1.0f, 1.0f));
    EXPECT_FALSE(World_BuildCloudDome(-1, 1.0f, 1.0f));
    // The refused calls must not have appended anything or moved quadrant 0.
    EXPECT_EQ(dome->NumVertices, 76);
    EXPECT_EQ(dome->NumIndices, 300);
    EXPECT_EQ(dome->Quadrants[0].FirstVertex, 0);
}

// Drawing the sky actor changes the actor for good (transform, scale, lighting) but the world's
// fog only for the duration of the call; both halves are checked.
TEST_F(SkyDraw, SkyActorAtTwentyFourTimesAroundTheCameraUnfogged) {
    TestActorDef def({}, 1, true);
    kvActor* actor = TestActor_Create(def.Def());
    ASSERT_NE(actor, nullptr);
    const kvVector3 degrees{0.0f, 90.0f, 0.0f};
    kvWorld_SetSkyActor(world_, actor, &degrees);  // the world holds the reference
    ASSERT_NE(actor->Puppet, nullptr);
    // Settings the fog setter would clamp come back as they were.
    world_->FogEnabled = 1;
    world_->FogColour = 0x00123456;
    world_->FogStart = 50.0f;
    world_->FogEnd = 99999.0f;
    // Starts with lighting on and a non-zero light count, so the zeros expected after the draw can
    // only come from the draw.
    kvActor_SetLightingOptions(actor, 1, 3);

    World_RenderSkyActor(engine_.get(), world_, camera_);

    kvTransform want;
    // The expected rotation is built from the axis the world has stored, not from the angles
    // passed in. The fixed cosine further down, cos(1) = 0.5403023, then pins the stored value
    // itself.
    kvTransform_SetEulerAngles(&want, &world_->SkyActorAxis);
    kvTransform root;
    ASSERT_TRUE(kvActor_GetBoneTransform(actor, nullptr, &root));
    EXPECT_NEAR(root.AX, want.AX, 1e-6f);
    EXPECT_NEAR(root.AZ, want.AZ, 1e-6f);
    EXPECT_NEAR(root.CX, want.CX, 1e-6f);
    EXPECT_EQ(root.Translation.X, kEye.X);
    EXPECT_EQ(root.Translation.Y, kEye.Y);
    EXPECT_EQ(root.Translation.Z, kEye.Z);
    EXPECT_NEAR(root.AX, 0.5403023f, 1e-6f);  // one radian about y
    const kvVector3 scale = kvPose_GetScale(actor->Pose);
    EXPECT_EQ(scale.X, 24.0f);
    EXPECT_EQ(scale.Y, 24.0f);
    EXPECT_EQ(scale.Z, 24.0f);
    EXPECT_EQ(actor->Puppet->Light.LightingOn, 0);
    EXPECT_EQ(actor->Puppet->Light.LightCount, 0);

    const auto fog = Of("SetFog");
    // Only the switch to no fog reaches the driver. The world's fields are restored without a
    // second SetFog, so later drawing that needs fog must set it again.
    ASSERT_EQ(fog.size(), 1u);
    EXPECT_EQ(fog[0]->Args, (std::vector<std::int64_t>{0, 0}));
    EXPECT_EQ(fog[0]->Start, 1000.0f);
    EXPECT_EQ(fog[0]->End, 5000.0f);
    EXPECT_EQ(world_->FogEnabled, 1);
    EXPECT_EQ(world_->FogColour, 0x00123456u);
    EXPECT_EQ(world_->FogStart, 50.0f);
    EXPECT_EQ(world_->FogEnd, 99999.0f);
    EXPECT_TRUE(Of("RenderPolyEx").empty());

    // Without a driver or a sky actor nothing is touched.
    g_events.clear();
    // Back to 1, so that a draw which should have been refused would betray itself by setting 24
    // again.
    kvActor_SetScale(actor, 1, 1, 1);
    testsupport::TestEngine bare;
    World_RenderSkyActor(bare.get(), world_, camera_);
    World_RenderSkyActor(engine_.get(), world_, nullptr);
    // Read before the next line takes the actor away from the world, which held the reference; the
    // pointer should not be used after that.
    EXPECT_EQ(kvPose_GetScale(actor->Pose).X, 1.0f);
    kvWorld_SetSkyActor(world_, nullptr, nullptr);
    World_RenderSkyActor(engine_.get(), world_, camera_);
    EXPECT_TRUE(g_events.empty());
}

}  // namespace sky_render_test

namespace sky_render_test {

// The sky box drawn on the real device (headless) and read back from the frame.

class SkyOnDevice : public ::testing::Test {
protected:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 480;
    static constexpr std::uint32_t kTexel = 0x00806040;
    // A face drawn without lightmap is lit by the driver's grey luxel (175), doubled.
    static constexpr int kGreyLight = 175;
    // Far from any colour the sky should give, so a pixel the box failed to cover fails the
    // comparison.
    static constexpr std::uint32_t kClear = 0x00102030;

    // Settings, driver and bone limit are global to the process, so whatever is changed here is
    // saved first for TearDown to restore.
    void SetUp() override {
        D3D9_GpuLog();
        D3D9_ReadSettings();
        for (const char* key : {"engine.srgb", "engine.emi"})
            saved_.emplace_back(key, *GetConfigManager()->Find(key)->GetValueText());
        GetConfigManager()->Find("engine.srgb")->SetText("false");  // colours reach the frame as given
        GetConfigManager()->Find("engine.emi")->SetText("1");
        maxBones_ = D3D9Driver.MaxBones;
        std::string error;
        driver_ = testsupport::StartRealDriver(&mode_, &error);
        ASSERT_NE(driver_, nullptr) << error;
        // The engine wraps a driver that only exists from this point on, which is why the member
        // is optional and not built with the fixture.
        engine_.emplace(driver_);

        world_ = kvWorld_WorldCreate(nullptr, 0);
        ASSERT_NE(world_, nullptr);
        KBSP_Data& data = world_->BSP->Data;
        data.HasSkyData = 1;
        data.SkyData.Axis = {0, 1, 0};
        data.SkyData.DrawScale = 1.0f;
        Sky_WorldInit(world_);

        face_ = kvBitmap_Create(8, 8, 1, kvPixelFormat_XRGB32);
        ASSERT_NE(face_, nullptr);
        kvBitmap* lock = nullptr;
        ASSERT_TRUE(kvBitmap_LockForWrite(face_, &lock, 0, 0));
        auto* bits = static_cast<std::uint8_t*>(kvBitmap_GetBits(lock));
        ASSERT_NE(bits, nullptr);
        // Stride counts pixels, not bytes, hence the factor 4 applied to the whole offset. Rows
        // may be wider than the 8 pixels written.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) std::memcpy(bits + (std::size_t(y) * lock->Info.Stride + x) * 4, &kTexel, 4);
        // The texels must be written and unlocked before the bitmap is attached below, so the
        // driver takes the finished picture.
        ASSERT_TRUE(kvBitmap_UnLock(lock));
        ASSERT_TRUE(kvBitmap_AttachToDriver(face_, driver_, 0));
        // One bitmap serves all six faces, so the expected colour is the same whichever faces the
        // camera sees.
        kvWorld_SkyLayer layer{{255, 255, 255, 255}, {face_, face_, face_, face_, face_, face_}};
        kvWorld_SetSkyLayer(world_, 0, &layer);
        // Alpha 0 makes the renderer skip layer 1, leaving layer 0 alone in the frame with nothing
        // blended over it.
        layer.Tint[3] = 0;
        kvWorld_SetSkyLayer(world_, 1, &layer);

        const kvRect view{0, kWidth - 1, 0, kHeight - 1};
        camera_ = kvCamera_Create(1.6f, &view);
        ASSERT_NE(camera_, nullptr);
        kvTransform t;
        // An oblique view from a point off the origin, so the test does not depend on looking
        // straight at one face.
        const kvVector3 angles{-0.4f, 0.9f, 0.0f};
        kvTransform_SetEulerAngles(&t, &angles);
        t.Translation = {300.0f, 40.0f, -200.0f};
        kvCamera_SetTransform(camera_, &t);
    }
    // Runs even when an assertion stopped SetUp halfway, hence the null checks. The world is freed
    // before the bitmap its layers use, and both go, along with the engine, while the driver is
    // still running; shutdown comes after them.
    void TearDown() override {
        if (world_) kvWorld_Free(world_);
        if (face_) kvBitmap_Destroy(&face_);
        engine_.reset();
        if (driver_) driver_->Shutdown();
        D3D9Driver.MaxBones = maxBones_;
        Ram_FreeAndNull(&camera_);
        kvEngine_SetCurrentFogEnd(-1.0f);
        for (const auto& [key, value] : saved_) GetConfigManager()->Find(key)->SetText(value);
    }

    // One frame of the sky with the world fog on to the given end; the frame's pixels.
    std::vector<std::uint32_t> Frame(float fogEnd) {
        world_->FogEnabled = 1;
        world_->FogColour = 0x00204080;
        world_->FogStart = 500.0f;
        world_->FogEnd = fogEnd;
        // Must match the world's fog end; this engine value and the world's fields have to
        // describe the same fog, as in SkyDraw.
        kvEngine_SetCurrentFogEnd(fogEnd);
        // Has to come before BeginScene, which does the clearing. The checks here are EXPECT
        // because a function that returns a value cannot use ASSERT.
        EXPECT_EQ(driver_->SetFog(1, kClear, 0.0f, 1.0f), 1);  // the scene clears to this colour
        EXPECT_TRUE(driver_->BeginScene(0, 0, 0));
        World_RenderSkyBox(engine_->get(), world_, camera_);
        EXPECT_EQ(driver_->EndScene(), 1);
        return testsupport::ReadFramePixels(0, 0, kWidth, kHeight);
    }

    DRV_ModeInfo mode_{kWidth, kHeight, 60, 0, 0, 0};
    std::vector<std::pair<std::string, std::string>> saved_;
    std::int32_t maxBones_ = 0;
    DRV_Driver* driver_ = nullptr;
    std::optional<testsupport::TestEngine> engine_;
    kvWorld* world_ = nullptr;
    kvBitmap* face_ = nullptr;
    kvCamera* camera_ = nullptr;
};

TEST_F(SkyOnDevice, TheSkyFillsTheFrameInTheTexelColourTintedByTheFogFade) {
    const struct {
        float fogEnd;
        std::uint32_t tint;
    } cases[] = {
        {9000.0f, 0x00FFFFFF},  // fade 0: white
        {2100.0f, 0x00788BB2},  // fade 155, towards the fog colour 0x204080
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fogEnd);
        const std::vector<std::uint32_t> pixels = Frame(c.fogEnd);
        // Stops here if the read-back failed, since the loop below indexes the pixels without
        // further checks.
        ASSERT_EQ(pixels.size(), std::size_t(kWidth) * kHeight);
        // Four points just inside the corners and one in the centre: if the box failed to fill the
        // view, a corner would most likely show it.
        for (const auto& [x, y] : {std::pair{5, 5}, {kWidth - 6, 5}, {kWidth / 2, kHeight / 2}, {5, kHeight - 6},
                                  {kWidth - 6, kHeight - 6}}) {
            const std::uint32_t got = pixels[std::size_t(y) * kWidth + x];
            for (int shift = 0; shift <= 16; shift += 8) {
                const int texel = int(kTexel >> shift & 0xFF), tint = int(c.tint >> shift & 0xFF);
                // Texel times tint times twice the grey light, each scaled from 255. Red with a
                // white tint: 128 * 255 * 350 / 65025 = 175; with tint 0x78 it is 128 * 120 * 350
                // / 65025 = 82. The min matches the frame's clamp at 255.
                const int g = int(got >> shift & 0xFF), w = std::min(255, texel * tint * 2 * kGreyLight / (255 * 255));
                // Three steps of slack allow for rounding on the device, far less than the gap
                // between the two cases' colours.
                EXPECT_LE(std::abs(g - w), 3) << std::hex << got << " at " << std::dec << x << "," << y;
            }
        }
    }
}

}  // namespace sky_render_test

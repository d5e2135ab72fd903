// The sample world loaded for drawing through a recording driver: its surfaces and corners
// made, one driver texture per texture, the driver's passes recording their camera
// matrices and the bracket words recording their order.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/bitmap_driver.h"
#include "engine/Bitmap/pixelformat.h"
#include "engine/Driver/driverng.h"
#include "engine/Engine/camera.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/ram.h"
#include "engine/World/kbsp.h"
#include "engine/World/surface.h"
#include "engine/World/texturepool.h"
#include "engine/World/world.h"
#include "tests/support/animfiles.h"
#include "tests/support/buildpaths.h"
#include "tests/support/recordingdriver.h"
#include "tests/support/testengine.h"
#include "tools/mkworld/worldcompiler.h"
#include "tools/mkworld/worldsource.h"

namespace renderworld {

// Stands in for a driver pass: the setters accept their arguments and drop them, beginPass and
// endScene succeed, and just the matrices given to setTransforms are kept, in the order of the
// calls. Width and Height are plain fields, so a test can pretend the target has another size.
class RecordingPass : public Kv::DriverNG::RenderPass {
public:
    std::uint8_t setRenderTarget(std::uint8_t index, Kv::DriverNG::Texture*) override { return index; }
    std::uint8_t setRenderTarget(std::uint8_t index, Kv::DriverNG::BackBuffer*) override { return index; }
    void setDepthBuffer(Kv::DriverNG::DepthBuffer*) override {}
    void setClearColor(bool, Kv::Pixel8) override {}
    void setClearDepth(bool, float) override {}
    void setClearStencil(bool, std::uint32_t) override {}
    void setDepthState(bool, bool, std::uint32_t) override {}
    void setValuesA(bool, std::int32_t, std::int32_t, std::int32_t) override {}
    void setValuesB(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
    void setBlendState(bool, std::uint32_t, std::uint32_t) override {}
    void setConstantColor(Kv::Pixel8) override {}
    void setAlphaTest(bool, std::uint8_t) override {}
    void setValueC(std::uint32_t) override {}
    void setSamplerValues(std::uint8_t, std::uint8_t, std::uint8_t) override {}
    void setPipeline(std::int32_t) override {}
    void setPixelConstant(std::uint16_t, const std::array<float, 4>&) override {}
    void setVertexConstant(std::uint16_t, const std::array<float, 4>&) override {}
    void setTransforms(const Kv::DriverNG::Matrix4& a, const Kv::DriverNG::Matrix4& b,
                       const Kv::DriverNG::Matrix4& c) override {
        Transforms.push_back({a, b, c});
    }
    void setTexture(std::uint8_t, Kv::DriverNG::Texture*) override {}
    void setVertexTexture(std::uint8_t, Kv::DriverNG::Texture*) override {}
    bool beginPass() override { return true; }
    bool endScene() override { return true; }
    std::int32_t getTargetWidth() const override { return Width; }
    std::int32_t getTargetHeight() const override { return Height; }

    std::int32_t Width = 800, Height = 600;
    std::vector<std::array<Kv::DriverNG::Matrix4, 3>> Transforms;
};

// Hands out six recording passes and null for an index outside 0 to 5. Whatever would create a
// driver object gives null, so code run against it must manage without textures, depth buffers or
// queues of its own.
class RecordingSystem : public Kv::DriverNG::System {
public:
    std::int32_t getState() const override { return 2; }
    Kv::DriverNG::RenderPass* getRenderPass(std::int32_t index) override {
        return index >= 0 && index < 6 ? &Passes[index] : nullptr;
    }
    Kv::DriverNG::BackBuffer* getDefaultBackBuffer() override { return nullptr; }
    void flushPolyCache() override {}
    void createRenderPass(Kv::DriverNG::RenderPass** out) override { *out = nullptr; }
    Kv::DriverNG::Texture* createTexture(std::int32_t, std::int32_t, Kv::PixelFormat, bool) override { return nullptr; }
    Kv::DriverNG::DepthBuffer* createDepthBuffer(std::int32_t, std::int32_t) override { return nullptr; }
    Kv::DriverNG::RenderQueue* createRenderQueue() override { return nullptr; }

    RecordingPass Passes[6];
};

// The vertex floats are copied, so they can be read after the caller's buffer has gone; Texture
// and Lightmap are just the pointers that were passed and are not owned. Colours is filled for
// faces from RenderPolyEx and stays empty for those from RenderUserPoly.
struct DrawnFace {
    std::vector<float> Vertices;  // 8 floats per vertex as given (the colour reinterpreted)
    std::vector<std::uint32_t> Colours;
    DRV_THandle* Texture;
    const void* Lightmap;
    std::uint32_t Flags;
    std::size_t Event;  // place in the event list when drawn
};

// The recording driver with the world words: brackets, RenderPolyEx, fog, the pass state
// and the atlas place of lightmaps. One at a time.
class WorldDriver : public testsupport::RecordingDriver {
public:
    // The driver's functions are set to lambdas that capture nothing, so they have no way to reach
    // this object except through the static active pointer. A second WorldDriver alive at the same
    // time would take over the calls of the first.
    WorldDriver() {
        active = this;
        System = &system;
        BeginWorld = [] { return active->Word("BeginWorld"); };
        EndWorld = [] { return active->Word("EndWorld"); };
        BeginModels = [] { return active->Word("BeginModels"); };
        EndModels = [] { return active->Word("EndModels"); };
        BeginActors = [] { return active->Word("BeginActors"); };
        EndActors = [] { return active->Word("EndActors"); };
        FlushBatch = [] { return active->Word("FlushBatch"); };
        SetFog = [](std::int32_t, std::uint32_t, float, float) { return active->Word("SetFog"); };
        SetPassState = [](std::int32_t pass, std::int32_t index, std::int32_t value) {
            return active->Word("SetPassState " + std::to_string(pass) + " " + std::to_string(index) + " " +
                                std::to_string(value));
        };
        RenderPolyEx = [](const void* v, std::int32_t count, DRV_THandle* texture, const void* lightmap,
                          std::uint32_t flags) {
            // The event number is taken before "Face" is pushed, so Events[face.Event] is this
            // very face, and comparing it with the place of a bracket word tells whether the face
            // was drawn inside it.
            DrawnFace face{{}, {}, texture, lightmap, flags, active->Events.size()};
            const float* f = static_cast<const float*>(v);
            for (std::int32_t i = 0; i < count * 8; ++i) face.Vertices.push_back(f[i]);
            for (std::int32_t i = 0; i < count; ++i) {
                std::uint32_t c;
                // The fourth float of a vertex holds the packed colour's bits, not a number: for
                // vertex 1 that is float 11. Copying the bytes keeps them exact, where a cast from
                // float would convert the value.
                std::memcpy(&c, f + i * 8 + 3, 4);
                face.Colours.push_back(c);
            }
            active->Faces.push_back(face);
            active->Events.push_back("Face");
            return 1;
        };
        RenderUserPoly = [](const void* v, std::int32_t count, DRV_THandle* texture, const void* lightmap,
                            std::uint32_t flags) {
            DrawnFace face{{}, {}, texture, lightmap, flags, active->Events.size()};
            const float* f = static_cast<const float*>(v);
            for (std::int32_t i = 0; i < count * 8; ++i) face.Vertices.push_back(f[i]);
            active->UserFaces.push_back(face);
            active->Events.push_back("UserFace");
            return 1;
        };
        // Gives the same rectangle and shift for any handle, so a test can work out the expected
        // lightmap coordinates from Atlas and AtlasShift alone.
        THandle_GetAtlasRect = [](const void*, float* u0, float* v0, float* u1, float* v1, std::int32_t* shift) {
            *u0 = active->Atlas[0];
            *v0 = active->Atlas[1];
            *u1 = active->Atlas[2];
            *v1 = active->Atlas[3];
            *shift = active->AtlasShift;
        };
    }
    ~WorldDriver() override { active = nullptr; }

    // The word is logged before the result is chosen, so one that is made to fail still shows in
    // Events. FailWord is compared with the whole logged text, numbers included, as in
    // "SetPassState 0 1 2".
    std::int32_t Word(const std::string& name) {
        Events.push_back(name);
        return FailWord == name ? 0 : 1;
    }
    // Compares whole entries too, so counting "SetPassState" without its numbers finds nothing.
    int Count(const std::string& name) const {
        int n = 0;
        for (const std::string& e : Events) n += e == name;
        return n;
    }

    static inline WorldDriver* active = nullptr;
    RecordingSystem system;
    std::vector<std::string> Events;
    std::vector<DrawnFace> Faces;
    std::vector<DrawnFace> UserFaces;
    std::string FailWord;
    float Atlas[4] = {0.25f, 0.5f, 0.125f, 0.0625f};
    std::int32_t AtlasShift = 1;
};

inline std::string SampleWorldBytes() {
    return worldcompiler::CompileWorld(
        worldsource::LoadSourceFile(testfiles::SourceDir() + "/data/worlds/test.bsp.txt"));
}

// The world of the bytes with what drawing needs: surfaces, corners and the leaf faces, and
// for each texture a 64 x 64 bitmap on the driver.
inline kvWorld* LoadDrawableWorld(const std::string& bytes, DRV_Driver* driver) {
    // A reader moves on as it is read, so the second pass further down opens a fresh one on the
    // same bytes.
    animfiles::Reader file(bytes);
    kvWorld* world = kvWorld_WorldCreate(file.get(), 0);
    // The callers have to check for null; the steps after this one record a failed expectation but
    // carry on.
    if (!world) return nullptr;
    // The world was made without graphics: its data is read again with the drawing chunks.
    KBSP_Data& data = world->BSP->Data;
    // The first load's arrays are released before the same structure is filled again; any pointer
    // into them is stale from here on and has to be set anew.
    KBSP_Free(&data);
    animfiles::Reader again(bytes);
    EXPECT_EQ(KBSP_LoadKBSPFile(again.get(), &data, 1), 1);
    world->BSPData = &data;
    // The models still point into the arrays just released, so each is aimed at its new record.
    // The world has a fixed number of model places, hence the second bound.
    for (std::int32_t m = 0; m < data.NumGFXModels && m < kvWorld_MaxModels; ++m)
        world->BSP->Models[m].BSPModel = &data.GFXModels[m];
    // Runs after the reload, because surfaces are built from the drawing chunks that the first
    // load left out.
    EXPECT_EQ(Surf_WorldInit(world, 1), 1);
    for (std::int32_t t = 0; t < data.NumGFXMetadata; ++t) {
        kvBitmap* bitmap = kvBitmap_Create(64, 64, 1, kvPixelFormat_XRGB32);
        EXPECT_TRUE(kvBitmap_AttachToDriver(bitmap, driver, 2));
        WBitmapPool::addEntry(world->BitmapPool, data.GFXMetadata[t].Name, bitmap);
        // Gives up the loader's own hold on the bitmap once the pool has its entry under the
        // texture's name.
        kvBitmap_Destroy(&bitmap);
    }
    return world;
}

// A camera at the point looking along the direction, up +y (the world's up) unless given.
inline void Aim(kvCamera* camera, kvVector3 at, kvVector3 forward, kvVector3 up = {0, 1, 0}) {
    kvVector3 left;
    // Up cross forward gives left: with up (0, 1, 0) and forward (0, 0, -1) it is (-1, 0, 0). The
    // two should be unit length and at right angles. If they are parallel the product is zero and
    // there is no left axis, so a camera looking straight up or down must be given another up.
    kvVector3_CrossProduct(&up, &forward, &left);
    kvTransform t;
    kvTransform_SetFromAxes(&t, &left, &up, &forward);
    t.Translation = at;
    kvCamera_SetTransform(camera, &t);
}

// True when every vertex of the face lies in the box (a small tolerance).
inline bool FaceInside(const DrawnFace& face, kvVector3 min, kvVector3 max) {
    // Steps over whole vertices of 8 floats and reads just the first three, the position.
    for (std::size_t i = 0; i + 2 < face.Vertices.size(); i += 8) {
        const float x = face.Vertices[i], y = face.Vertices[i + 1], z = face.Vertices[i + 2];
        if (x < min.X - 0.01f || x > max.X + 0.01f || y < min.Y - 0.01f || y > max.Y + 0.01f || z < min.Z - 0.01f ||
            z > max.Z + 0.01f)
            return false;
    }
    // A face without vertices would pass the loop untested, so it counts as not inside.
    return !face.Vertices.empty();
}

// The sample world through a recording driver and a 800 x 600 camera of 90 degrees.
class SampleWorldFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(engine.ok());
        world = LoadDrawableWorld(SampleWorldBytes(), &driver);
        ASSERT_NE(world, nullptr);
        const kvRect view{0, 799, 0, 599};
        camera = kvCamera_Create(1.5707964f, &view);
        ASSERT_NE(camera, nullptr);
    }
    void TearDown() override {
        // Cleared first so that freeing the world cannot reach a terrain that a test has hung on
        // it.
        if (world) world->Terrain = nullptr;
        kvWorld_Free(world);
        Ram_FreeAndNull(&camera);
        // Comes after the world is freed, and while the driver, a member of the fixture, still
        // exists for the bitmaps attached to it.
        WBitmapPool::emptyCache();
    }
    // Clears the three lists first, so what they hold afterwards belongs to this frame. The
    // matrices recorded by the driver's passes are not cleared and pile up over several calls.
    bool Render(float seconds = 0.0f) {
        driver.Events.clear();
        driver.Faces.clear();
        driver.UserFaces.clear();
        return kvWorld_Render(engine.get(), world, camera, seconds);
    }
    kvWorld_Model& Door() { return world->BSP->Models[1]; }
    void OpenDoor(bool open) { kvWorld_SetModelAreaConnection(world, &Door(), open ? 1 : 0); }
    // Counts the faces drawn through RenderPolyEx; user polygons are kept in UserFaces and are not
    // looked at.
    int FacesInside(kvVector3 min, kvVector3 max) const {
        int n = 0;
        for (const DrawnFace& f : driver.Faces) n += FaceInside(f, min, max);
        return n;
    }

    // Must stay above engine, which is given its address and is destroyed before it.
    WorldDriver driver;
    testsupport::TestEngine engine{&driver};
    kvWorld* world = nullptr;
    kvCamera* camera = nullptr;
};

}  // namespace renderworld

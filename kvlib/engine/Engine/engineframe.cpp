// The engine's frame bracket over the driver's begin and end of scene: every pass of the
// frame draws into one floating-point scene texture, which the post-process draws onto
// the back buffer with the display gamma.
#include <array>
#include <cstring>

#include "engine/Actor/actor.h"
#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/bitmap_driver.h"
#include "engine/Bitmap/bitmap_local.h"
#include "engine/Bitmap/kvdraw.h"
#include "engine/Driver/driverng.h"
#include "engine/Engine/camera.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/kverrorlog.h"
#include "engine/Terrain/terrain.h"
#include "engine/World/light.h"
#include "engine/World/sky.h"
#include "engine/World/userpoly.h"
#include "engine/World/world.h"
#include "host/configmanager.h"
#include "host/logrecord.h"

namespace {

// Severities for LogRecord in this file: beginFrame logs broken preconditions at kAlways and
// failures at kError, while a lost device is only a kWarning.
constexpr std::int32_t kWarning = 1;
constexpr std::int32_t kError = 2;
constexpr std::int32_t kAlways = 3;
// Compared with what System::getState() returns. It is a driver state, not a severity, although it
// shares its number with kAlways.
constexpr std::int32_t kDriverStateLost = 3;

// Passes 0 to 5 change their target as a group. CreateSceneTexture and Engine_ReleasePostProcess
// both loop to this count, so a pass sent to the scene texture is also sent back.
constexpr std::int32_t kRenderPassCount = 6;
constexpr std::int32_t kScreenPass = 3;
constexpr std::int32_t kPostProcessPipeline = 5;
constexpr std::uint16_t kPostProcessRegister = 4;

// Error entries that carry their number.
void EngineError(int number, int line, const char* message) {
    kvErrorLog_Record(number, "engine/Engine/engine", "RELEASE", line, message, nullptr);
}

// The level is registered on the first call and its address kept in the static, so later calls
// only return the pointer.
const std::int32_t* EngineLog() {
    static const std::int32_t* const level = RegisterLogLevel("loglevel.engine.main");
    return level;
}

// The object layer behind word 13 says whether the device is lost.
bool DriverDeviceLost(const kvEngine* engine) {
    // Without a driver or its object layer the device counts as not lost, so the callers report an
    // ordinary failure.
    if (!engine->Driver || !engine->Driver->System) return false;
    return static_cast<Kv::DriverNG::System*>(engine->Driver->System)->getState() == kDriverStateLost;
}

// Null both without a driver and for a driver that has no object layer, so callers test the result
// before they use it.
Kv::DriverNG::System* ObjectLayer(const kvEngine* engine) {
    return engine->Driver ? static_cast<Kv::DriverNG::System*>(engine->Driver->System) : nullptr;
}

// The buffers a lost device took with it; each is made again at its next draw.
void ReleaseLostBuffers(kvEngine* engine) {
    Sky_ReleaseVertexBuffer(engine);
    for (std::int32_t i = 0; i < engine->AttachedWorldCount; ++i) {
        kvWorld* world = engine->AttachedWorlds[static_cast<std::size_t>(i)];
        for (std::int32_t i = 0; i < world->NumActors; ++i) kvActor_ReleaseDriverMeshes(world->Actors[i].Actor);
        if (kvWorld_UsesTerrain(world)) kvTerrain_ReleaseDriverData(kvWorld_GetTerrain(world));
    }
}

// Made once, at the size of pass 0's target; all six passes then draw into it. Made before
// the scene begins, so that the scene's clear already lands in it.
void CreateSceneTexture(kvEngine* engine, Kv::DriverNG::System* system) {
    // An existing texture is kept whatever size pass 0 has by now. Only after
    // Engine_ReleasePostProcess has cleared SceneTexture does the next frame make one at the
    // current size.
    if (engine->SceneTexture || !system) return;
    Kv::DriverNG::RenderPass* world = system->getRenderPass(0);
    // A target without area gives no size to work with. The passes keep the targets they have, and
    // the next beginFrame tries again.
    if (!world || world->getTargetWidth() <= 0 || world->getTargetHeight() <= 0) return;
    // Half-float channels can hold values above 1, which an 8-bit target would cut off before the
    // post-process sees them.
    engine->SceneTexture.reset(system->createTexture(world->getTargetWidth(), world->getTargetHeight(),
                                                     Kv::PixelFormat::RGBA16F, true));
    // The passes have not been redirected yet at this point, so the frame can go on without the
    // texture; kvEngine_EndFrame then skips the post-process.
    if (!engine->SceneTexture) {
        LogRecord(kError, EngineLog()) << "Engine::beginFrame could not create the scene texture";
        return;
    }
    for (std::int32_t i = 0; i < kRenderPassCount; ++i)
        if (Kv::DriverNG::RenderPass* pass = system->getRenderPass(i)) pass->setRenderTarget(0, engine->SceneTexture.get());
}

// Runs at each frame end that has a scene texture, but makes only what is missing: pass and queue
// are tested separately, so one that failed is tried again without remaking the other. The
// settings are looked up together with the pass, and only pointers to their values are kept, which
// PostProcess reads through each frame.
void CreatePostProcess(kvEngine* engine, Kv::DriverNG::System* system) {
    if (!engine->PostProcessPass) {
        Kv::DriverNG::RenderPass* pass = nullptr;
        system->createRenderPass(&pass);
        engine->PostProcessPass.reset(pass);
        if (pass) {
            const Kv::DriverNG::Matrix4 identity = Kv::DriverNG::IdentityMatrix4();
            // The pass writes the back buffer and reads the scene texture. The two must stay
            // different surfaces, since a texture cannot be sampled reliably while it is being
            // drawn into.
            pass->setRenderTarget(0, system->getDefaultBackBuffer());
            pass->setPipeline(kPostProcessPipeline);
            // Identity transforms let PostProcess give its corners directly in clip space, where
            // -1 to 1 spans the whole target.
            pass->setTransforms(identity, identity, identity);
            pass->setTexture(0, engine->SceneTexture.get());
            ConfigManagerImpl* settings = GetConfigManager();
            engine->DisplayGamma = settings->FindOrRegisterString("engine.gamma")->GetValueFloat();
            engine->DisplaySrgb = settings->FindOrRegisterString("engine.srgb")->GetValueBool();
            engine->DisplayHdr = settings->FindOrRegisterString("engine.hdr")->GetValueFloat();
        }
    }
    if (!engine->PostProcessQueue) engine->PostProcessQueue.reset(system->createRenderQueue());
}

// Draws the scene texture over the whole back buffer.
void PostProcess(kvEngine* engine) {
    // Each vertex is x, y, z, u, v, in the order top left, top right, bottom left, bottom right. y
    // runs up while v runs down, so the corner (-1, 1) takes texel corner (0, 0) and the picture
    // stays upright.
    static constexpr Kv::DriverNG::Vertex kQuad[4] = {
        {-1, 1, 0, 0, 0}, {1, 1, 0, 1, 0}, {-1, -1, 0, 0, 1}, {1, -1, 0, 1, 1}};
    // Two triangles that share the edge between vertices 1 and 2. Both wind the same way, so face
    // culling treats them alike.
    static constexpr std::uint16_t kQuadIndices[6] = {0, 1, 2, 2, 1, 3};
    Kv::DriverNG::RenderPass* pass = engine->PostProcessPass.get();
    Kv::DriverNG::RenderQueue* queue = engine->PostProcessQueue.get();
    // The setting pointers are null if the pass could not be made, and they are dereferenced
    // below, so a missing part skips the whole draw.
    if (!pass || !queue || !engine->DisplayGamma || !engine->DisplaySrgb || !engine->DisplayHdr) return;
    // With engine.srgb on and engine.gamma at 1.0 this gives 2.2 and a power of about 0.455; with
    // srgb off it gives 1.0 and a power of 1.
    const float gamma = (*engine->DisplaySrgb ? 2.2f : 1.0f) * *engine->DisplayGamma;
    // A gamma setting that was never registered reads 0: the frame is shown as it is
    // rather than black.
    const float power = gamma > 0.0f ? 1.0f / gamma : 1.0f;
    pass->setPixelConstant(kPostProcessRegister, {power, *engine->DisplayHdr, 0.0f, 0.0f});
    // endScene pairs only with a beginPass that succeeded. A queue that cannot be locked draws
    // nothing, but still has to reach endScene below.
    if (!pass->beginPass()) return;
    if (queue->lock(false)) {
        queue->add(kQuadIndices, 6, kQuad, 4);
        queue->flush();
    }
    pass->endScene();
}

// Text queued after the post-process goes onto the back buffer as it is, on top of the
// processed scene: the screen pass draws there for this one flush.
void FlushScreenOntoBackBuffer(kvEngine* engine, Kv::DriverNG::System* system) {
    if (!system) return;
    // Without a scene texture the screen pass was never redirected, so there is no target to
    // switch and only the flush is left to do.
    Kv::DriverNG::RenderPass* screen = engine->SceneTexture ? system->getRenderPass(kScreenPass) : nullptr;
    if (screen) screen->setRenderTarget(0, system->getDefaultBackBuffer());
    system->flushPolyCache();
    // The target goes back at once; otherwise the screen polygons of the next frame would land on
    // the back buffer and miss the post-process.
    if (screen) screen->setRenderTarget(0, engine->SceneTexture.get());
}

}  // namespace

// Undoes CreateSceneTexture and CreatePostProcess, after which the next frame builds everything
// again. The passes can be pointed back at the back buffer only while the driver's object layer
// still exists, so this belongs before the driver's shutdown.
void Engine_ReleasePostProcess(kvEngine* Engine) {
    if (!Engine) return;
    // The passes must not keep drawing into a texture that is gone.
    Kv::DriverNG::System* system = ObjectLayer(Engine);
    if (Engine->SceneTexture && system) {
        Kv::DriverNG::BackBuffer* back = system->getDefaultBackBuffer();
        for (std::int32_t i = 0; i < kRenderPassCount; ++i)
            if (Kv::DriverNG::RenderPass* pass = system->getRenderPass(i)) pass->setRenderTarget(0, back);
    }
    // Users go before what they use: the pass has the scene texture bound as its input, so the
    // texture is released last.
    Engine->PostProcessQueue.reset();
    Engine->PostProcessPass.reset();
    Engine->SceneTexture.reset();
    // These are cleared along with the pass because CreatePostProcess fills them only when it
    // makes a new one.
    Engine->DisplayGamma = nullptr;
    Engine->DisplaySrgb = nullptr;
    Engine->DisplayHdr = nullptr;
}

namespace Engine {

// Opens a frame. True means that the scene is open and kvEngine_EndFrame has to follow; after
// false this call has opened nothing. world may be null for a frame without a 3D view, and the
// camera is then not used.
bool beginFrame(kvEngine* engine, kvWorld* world, kvCamera* camera, float seconds) {
    if (!engine) {
        LogRecord(kAlways, EngineLog()) << "Engine::beginFrame called without valid engine object";
        return false;
    }
    if (!engine->DriverActive || !engine->Driver) {
        LogRecord(kAlways, EngineLog()) << "Engine::beginFrame called with gpu driver not initialized";
        return false;
    }
    // A second begin inside an open frame is refused before anything is touched, so the frame
    // already running keeps its statistics and its scene.
    if (engine->InFrame) {
        LogRecord(kAlways, EngineLog()) << "Engine::beginFrame called with engine object not idle";
        return false;
    }
    if (world && !camera) {
        LogRecord(kAlways, EngineLog())
            << "Engine::beginFrame called to render a world, but without valid camera object";
        return false;
    }
    if (!kvEngine_Prep(engine)) {
        LogRecord(kError, EngineLog()) << "Engine::beginFrame failed preparing the engine";
        return false;
    }
    // The counters cover one frame. They are cleared before anything draws and read by
    // Engine_QueueStatisticsLines at the frame's end.
    std::memset(engine->Statistics, 0, sizeof(engine->Statistics));
    // An earlier begin or end of scene found the device lost. The buffers go before anything of
    // this frame draws, and if BeginScene still finds the device lost, the flag is set again below
    // and the release repeats next time.
    if (engine->DeviceLost) {
        ReleaseLostBuffers(engine);
        engine->DeviceLost = 0;
    }

    CreateSceneTexture(engine, ObjectLayer(engine));
    if (!engine->Driver->BeginScene || !engine->Driver->BeginScene(0, 0, 0)) {
        if (DriverDeviceLost(engine)) {
            engine->DeviceLost = 1;
            LogRecord(kWarning, EngineLog()) << "Engine::beginFrame cannot start frame, GPU driver lost focus";
        } else {
            LogRecord(kError, EngineLog()) << "Engine::beginFrame cannot start frame, GPU driver failed";
        }
        return false;
    }
    // Set only once BeginScene has succeeded, so a failed begin does not block the next one as
    // "not idle".
    engine->InFrame = 1;
    // A world that fails to render is only logged. The scene is open by now, and returning false
    // would tell the caller that there is no frame to end.
    if (world && !Engine_RenderWorld(engine, world, camera, seconds))
        LogRecord(kWarning, EngineLog()) << "Engine_RenderWorld failed";
    return true;
}

}  // namespace Engine

// Closes the frame in a fixed order: cached scene polygons, post-process, text, end of scene. True
// means that EndScene succeeded; only then are the statistics queued and the pulse table moved on.
bool kvEngine_EndFrame(kvEngine* Engine) {
    if (!Engine) return false;
    // Cleared before any check, so that a failed end still lets the next beginFrame through.
    Engine->InFrame = 0;
    // Checked before the object layer is touched: without a driver there is none.
    if (!Engine->DriverActive || !Engine->Driver) {
        EngineError(5, __LINE__, "kvEngine_EndFrame:  no driver active.");
        return false;
    }
    Kv::DriverNG::System* system = ObjectLayer(Engine);
    // Without a scene texture the passes drew onto the back buffer itself.
    if (system && Engine->SceneTexture) {
        CreatePostProcess(Engine, system);
        // Polygons still in the cache belong to the scene. They have to reach the scene texture
        // before PostProcess reads it, or they would be missing from the processed picture.
        system->flushPolyCache();
        PostProcess(Engine);
    }
    DrawFontBuffer(Engine);
    FlushScreenOntoBackBuffer(Engine, system);
    if (!Engine->Driver->EndScene || !Engine->Driver->EndScene()) {
        // A lost device is remembered rather than logged as an error; the next beginFrame sees the
        // flag and releases the buffers.
        if (DriverDeviceLost(Engine)) {
            Engine->DeviceLost = 1;
            return false;
        }
        EngineError(8, __LINE__, "kvEngine_EndFrame:  EndScene failed.");
        return false;
    }
    // This frame's text is already drawn, so these lines appear at the end of the next frame,
    // showing the numbers of this one. They are formatted now because the next beginFrame clears
    // the counters.
    Engine_QueueStatisticsLines(Engine);
    kvEngine_AdvancePulseTable(Engine);
    return true;
}

void Engine_SetDriverView(DRV_Driver* driver, kvCamera* Camera) {
    float width = 0.0f, height = 0.0f;
    kvCamera_GetSize(Camera, &width, &height);
    // The size stays 0 if the camera does not fill it in; the test also keeps the division by half
    // the width away from 0.
    if (width > 1.0f && driver && driver->SetVector) {
        const float fogEnd = kvEngine_GetCurrentFogEnd();
        // A fog end of 0 or less means no fog here, so the range falls back to 30000 and the
        // driver gets 30000 * 0.65 = 19500.
        const float far = fogEnd > 0.0f ? fogEnd : 30000.0f;
        driver->SetVector(kvCamera_GetProjectionScale(Camera) / (width * 0.5f), far * 0.65f, 1.0f);
    }
    kvCamera_SetZScale(Camera, 1.0f);

    const kvTransform* view = kvCamera_GetTransform(Camera);
    kvVector3 left, up, forward;
    kvTransform_GetLeft(view, &left);
    kvTransform_GetUp(view, &up);
    kvTransform_GetForward(view, &forward);
    const kvVector3& p = view->Translation;
    // Translation sits in the last row, so points multiply from the left as row vectors. left is
    // negated to make x grow to the right. The extra -1 shifts depth: with forward (0, 0, 1) and
    // the camera at z = 10 the last row holds -11, so the camera itself lands at depth -1 and a
    // point one unit ahead at 0.
    const float matrix[16] = {
        -left.X, up.X, forward.X, 0.0f,
        -left.Y, up.Y, forward.Y, 0.0f,
        -left.Z, up.Z, forward.Z, 0.0f,
        kvVector3_DotProduct(&left, &p), -kvVector3_DotProduct(&up, &p), -kvVector3_DotProduct(&forward, &p) - 1.0f, 1.0f,
    };
    if (driver && driver->SetMatrix) driver->SetMatrix(matrix, 2);
}

// Draws the sky first, then the world with any terrain around it, and the sorted user polygons
// last. A false from kvWorld_Render ends the function at once, so the later steps are skipped.
bool Engine_RenderWorld(kvEngine* Engine, kvWorld* World, kvCamera* Camera, float Seconds) {
    if (!Engine || !World || !Camera) {
        EngineError(19, __LINE__, "Engine_RenderWorld:  no world or camera.");
        return false;
    }
    DRV_Driver* driver = Engine->Driver;
    Light_SaveShared(World);

    Engine_SetDriverView(driver, Camera);

    kvTerrain* terrain = kvWorld_GetTerrain(World);
    // A BSP world placed inside a terrain is drawn by the terrain, with the terrain's sky.
    const bool standAlone = kvWorld_UsesTerrain(World) || !terrain;
    // A sky actor wins over the sky box, and it is drawn even for a world inside a terrain, where
    // the sky box is left out.
    if (kvWorld_HasSkyActor(World))
        World_RenderSkyActor(Engine, World, Camera);
    else if (standAlone)
        World_RenderSkyBox(Engine, World, Camera);

    if (kvWorld_UsesTerrain(World) && terrain) {
        // Finds the world placed in the terrain that the camera is standing in, or null when it is
        // in the open.
        kvTerrain_WorldContent* content = kvTerrain_FindWorldContentAt(terrain, kvCamera_GetPosition(Camera));
        // That world is drawn separately below, so the terrain is told to leave it out. The call
        // is made with null too, so that a skip from an earlier frame does not linger.
        kvTerrain_SetSkipWorld(terrain, content);
        if (content) {
            // Copies, not pointers: the camera is about to be moved into the inner world, and
            // these values bring it back afterwards.
            const kvTransform active = *kvCamera_GetActiveTransform(Camera);
            const kvTransform transform = *kvCamera_GetTransform(Camera);
            kvTerrain_SetAttachedWorldCamera(terrain, Camera, content);
            kvWorld* inner = kvTerrain_GetWorld(terrain, content);
            if (!kvWorld_Render(Engine, inner, Camera, Seconds)) return false;
            // The outer camera has to be back before the terrain and the outer world draw, or they
            // would be seen from the inner world's coordinates.
            kvCamera_SetTransform(Camera, &transform);
            kvCamera_SetModelTransform(Camera, &active);
            // The inner world decides whether the terrain shows. If not, ground and vegetation are
            // both left out, but the outer world still draws.
            const bool terrainPass = kvWorld_NeedsTerrain(inner) != 0;
            if (terrainPass) kvTerrain_Render(terrain, Camera, Seconds, 0);
            if (!kvWorld_Render(Engine, World, Camera, Seconds)) return false;
            if (terrainPass) kvTerrain_RenderVegetation(terrain, Camera);
        } else {
            kvTerrain_Render(terrain, Camera, Seconds, 0);
            if (!kvWorld_Render(Engine, World, Camera, Seconds)) return false;
            kvTerrain_RenderVegetation(terrain, Camera);
        }
    } else {
        kvCamera_SetModelTransform(Camera, nullptr);
        if (!kvWorld_Render(Engine, World, Camera, Seconds)) return false;
    }

    // Drawn once, after the inner world, the terrain and the outer world, so that the polygons
    // blend over what is already there. The batch is flushed so that none of them stay behind in
    // the driver.
    if (standAlone) {
        User_RenderSortedPolys(Engine, driver, Camera);
        if (driver && driver->FlushBatch) driver->FlushBatch();
    }
    return true;
}

std::uint32_t kvEngine_DriverPolyFlags(std::uint32_t Flags) { return kvDraw_DriverPolyFlags(Flags); }

// A bitmap selects the textured driver call, null the untextured one. A call that the driver does
// not offer is skipped without a report.
void kvEngine_DrawPoly(kvEngine* Engine, const void* Vertices, const void* Unused, std::int32_t Count,
                       kvBitmap* Bitmap, std::uint32_t Flags) {
    if (!Engine || !Engine->Driver || !Vertices) return;
    DRV_Driver* driver = Engine->Driver;
    const std::uint32_t flags = kvEngine_DriverPolyFlags(Flags);
    if (Bitmap) {
        if (driver->RenderScreenTexturePoly)
            driver->RenderScreenTexturePoly(Vertices, Unused, Count, kvBitmap_GetTHandle(Bitmap), flags);
    } else if (driver->RenderScreenPoly) {
        driver->RenderScreenPoly(Vertices, Unused, Count, flags);
    }
}

std::int32_t kvEngine_SaveScreenshot(kvEngine* Engine, const char* Path) {
    if (!Engine || !Engine->Driver || !Engine->Driver->ScreenShot || !Path) return 0;
    return Engine->Driver->ScreenShot(Path);
}

// Set by a failed begin or end of scene, and stays set until a later beginFrame gets as far as
// releasing the lost buffers.
std::int32_t kvEngine_IsDeviceLost(kvEngine* Engine) { return Engine ? Engine->DeviceLost : 0; }

void kvEngine_EnableStatistics(kvEngine* Engine, std::int32_t On) {
    if (Engine) Engine->StatisticsEnabled = On;
}

// Moves 20 values up and down between 50 and 255 in steps of 14, once for each frame that ends
// successfully.
void kvEngine_AdvancePulseTable(kvEngine* Engine) {
    if (!Engine) return;
    for (int row = 0; row < 2; ++row) {
        for (int i = 0; i < 10; ++i) {
            std::int16_t& v = Engine->Pulse[row][i];
            std::int16_t& d = Engine->PulseDirection[row][i];
            v = static_cast<std::int16_t>(d == 1 ? v + 14 : v - 14);
            // A step past a limit is taken back and the direction turned, so the value rests for
            // one frame: 60 going down gives 46, returns to 60 and next goes to 74. At the top,
            // 250 gives 264 and returns to 250. A value that starts below 50 climbs by 28 until it
            // is in range, since 0 going up gives 14 and then 28.
            if (v < 50) {
                v = static_cast<std::int16_t>(v + 14);
                d = 1;
            }
            if (v > 255) {
                v = static_cast<std::int16_t>(v - 14);
                d = 0;
            }
        }
    }
}

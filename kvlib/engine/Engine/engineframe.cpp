// The engine's frame bracket over the driver's begin and end of scene.
#include <cstring>

#include "engine/Bitmap/bitmap_local.h"
#include "engine/Driver/driverng.h"
#include "engine/Engine/engine.h"
#include "host/logrecord.h"

namespace {

constexpr std::int32_t kWarning = 1;
constexpr std::int32_t kError = 2;
constexpr std::int32_t kAlways = 3;
constexpr std::int32_t kDriverStateLost = 3;

const std::int32_t* EngineLog() {
    static const std::int32_t* const level = RegisterLogLevel("loglevel.engine.main");
    return level;
}

// The object layer behind word 13 says whether the device is lost.
bool DriverDeviceLost(const kvEngine* engine) {
    if (!engine->Driver || !engine->Driver->System) return false;
    return static_cast<Kv::DriverNG::System*>(engine->Driver->System)->getState() == kDriverStateLost;
}

// The screen polygons (2D, text) wait in the driver's screen queue until flushed; ending
// the scene drops whatever is still queued.
void FlushScreenPolygons(const kvEngine* engine) {
    if (engine->Driver->System) static_cast<Kv::DriverNG::System*>(engine->Driver->System)->flushPolyCache();
}

}  // namespace

namespace Engine {

bool beginFrame(kvEngine* engine, kvWorld* world, kvCamera* camera, float seconds) {
    (void)seconds;
    if (!engine) {
        LogRecord(kAlways, EngineLog()) << "Engine::beginFrame called without valid engine object";
        return false;
    }
    if (!engine->DriverActive || !engine->Driver) {
        LogRecord(kAlways, EngineLog()) << "Engine::beginFrame called with gpu driver not initialized";
        return false;
    }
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
    std::memset(engine->Statistics, 0, sizeof(engine->Statistics));
    // The sky, actor and terrain buffers of the attached worlds are released here after a
    // loss once worlds exist; they are made again at their next draw.
    engine->DeviceLost = 0;

    if (!engine->Driver->BeginScene || !engine->Driver->BeginScene(0, 0, 0)) {
        if (DriverDeviceLost(engine)) {
            engine->DeviceLost = 1;
            LogRecord(kWarning, EngineLog()) << "Engine::beginFrame cannot start frame, GPU driver lost focus";
        } else {
            LogRecord(kError, EngineLog()) << "Engine::beginFrame cannot start frame, GPU driver failed";
        }
        return false;
    }
    // The passes draw straight into the back buffer; the floating-point scene texture and
    // its post-processing come with the display settings.
    engine->InFrame = 1;
    // A given world is rendered here through the camera once worlds exist.
    return true;
}

}  // namespace Engine

bool kvEngine_EndFrame(kvEngine* Engine) {
    if (!Engine) return false;
    Engine->InFrame = 0;
    if (!Engine->DriverActive || !Engine->Driver) {
        kvBitmap_LogError("engine/Engine/engine", __LINE__, "kvEngine_EndFrame:  no driver active.");
        return false;
    }
    DrawFontBuffer(Engine);
    FlushScreenPolygons(Engine);
    if (!Engine->Driver->EndScene || !Engine->Driver->EndScene()) {
        if (DriverDeviceLost(Engine)) {
            Engine->DeviceLost = 1;
            return false;
        }
        kvBitmap_LogError("engine/Engine/engine", __LINE__, "kvEngine_EndFrame:  EndScene failed.");
        return false;
    }
    Engine_QueueStatisticsLines(Engine);
    kvEngine_AdvancePulseTable(Engine);
    return true;
}

std::int32_t kvEngine_IsDeviceLost(kvEngine* Engine) { return Engine ? Engine->DeviceLost : 0; }

void kvEngine_EnableStatistics(kvEngine* Engine, std::int32_t On) {
    if (Engine) Engine->StatisticsEnabled = On;
}

void kvEngine_AdvancePulseTable(kvEngine* Engine) {
    if (!Engine) return;
    for (int row = 0; row < 2; ++row) {
        for (int i = 0; i < 10; ++i) {
            std::int16_t& v = Engine->Pulse[row][i];
            std::int16_t& d = Engine->PulseDirection[row][i];
            v = static_cast<std::int16_t>(d == 1 ? v + 14 : v - 14);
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

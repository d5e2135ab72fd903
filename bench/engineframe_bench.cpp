// An empty engine frame on the real device, headless, at 800 x 600, against the driver's
// bare frame (begin and end of scene) in the same run.
//
// Method: each iteration is one whole frame, from its start to the end of a one-pixel
// read-back after the present; the read-back waits for the rasteriser, so the GPU work
// of the frame is paid inside the measurement. The engine frame adds to the bare one its
// preparation, the scene texture every pass draws into and the post-process that draws
// it onto the back buffer. The time per iteration is the time per frame, in ms.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/framecheck.h"
#include "engine/Driver/direct3ddevice.h"
#include "engine/Engine/engine.h"
#include "platform/d3d9/d3d9.h"
#include "tests/support/driverscene.h"
#include "tests/support/headlessengine.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
// The font's W lights about sixty pixels; half of that for each of the 1,600 glyphs must show.
constexpr int kTextShown = 20 * 80 * 30;

// The engine made and brought up on the first adapter; freed with its driver.
class HeadlessEngine {
public:
    HeadlessEngine() {
        engine_ = kvEngine_Create(nullptr, "KELVARA", ".\\", kvEngine_Version);
        if (!engine_) {
            error_ = "kvEngine_Create failed";
            return;
        }
        kvEngine_EnableStatistics(engine_, 0);  // an empty frame queues no lines of its own
        kvEngine_SubDriver* first = kvDriverSystem_GetNextDriver(engine_, nullptr);
        if (!first || !kvEngine_SetDriverAndMode(engine_, first, &mode_, nullptr)) error_ = "the driver did not start";
    }
    ~HeadlessEngine() { kvEngine_Free(engine_); }
    HeadlessEngine(const HeadlessEngine&) = delete;
    HeadlessEngine& operator=(const HeadlessEngine&) = delete;

    kvEngine* get() const { return engine_; }
    const std::string& error() const { return error_; }

private:
    DRV_ModeInfo mode_{kWidth, kHeight, 60, 0, 0, 0};
    kvEngine* engine_ = nullptr;
    std::string error_;
};

void BM_DriverBareFrame(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);  // headless unless the caller chose a driver
    DRV_ModeInfo mode{kWidth, kHeight, 60, 0, 0, 0};
    std::string error;
    DRV_Driver* driver = testsupport::StartRealDriver(&mode, &error);
    if (!driver) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        if (!driver->BeginScene(0, 0, 0) || !driver->EndScene() || !testsupport::ReadOnePixel()) {
            state.SkipWithError("the bare frame failed");
            break;
        }
    }
    driver->Shutdown();
}
BENCHMARK(BM_DriverBareFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EngineEmptyFrame(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    HeadlessEngine engine;
    if (!engine.error().empty()) {
        state.SkipWithError(engine.error().c_str());
        return;
    }
    for (auto _ : state) {
        if (!Engine::beginFrame(engine.get(), nullptr, nullptr, 0.0f) || !kvEngine_EndFrame(engine.get()) ||
            !testsupport::ReadOnePixel()) {
            state.SkipWithError("the engine frame failed");
            break;
        }
    }
}
BENCHMARK(BM_EngineEmptyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The empty engine frame with the text queue full: 20 lines of 80 characters.
void BM_EngineFrame20TextLines(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    HeadlessEngine engine;
    if (!engine.error().empty()) {
        state.SkipWithError(engine.error().c_str());
        return;
    }
    const std::string line(80, 'W');
    const auto frame = [&] {
        bool ok = Engine::beginFrame(engine.get(), nullptr, nullptr, 0.0f);
        for (int i = 0; ok && i < 20; ++i) ok = kvEngine_QueueText(engine.get(), 2, 2 + 15 * i, "%s", line.c_str());
        return ok && kvEngine_EndFrame(engine.get());
    };
    if (!frame()) {
        state.SkipWithError("the engine frame with text failed");
        return;
    }
    if (!benchcheck::FrameShowsDrawing(state, kWidth, kHeight, 0, kTextShown)) return;
    for (auto _ : state) {
        if (!frame() || !testsupport::ReadOnePixel()) {
            state.SkipWithError("the engine frame with text failed");
            break;
        }
    }
}
BENCHMARK(BM_EngineFrame20TextLines)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

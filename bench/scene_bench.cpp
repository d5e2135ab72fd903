// The test scene (lightmapped world polygons, screen polygons, a mesh and water) drawn
// through the render driver's words on the real device, headless, at 800 x 600.
//
// Method: each iteration is one whole frame. Its wall time runs from BeginScene to the
// end of a one-pixel read-back after EndScene's Present; the read-back waits for the
// rasteriser, so the GPU work of the frame is paid inside the measurement (as glFinish
// would). Inside it, "submit" is the wall time of the driver words up to EndScene: the
// driver's own work (queues, state caches, constants) plus the client side of the GL
// calls, which only record commands. "submit_cpu" is the main thread's CPU time over
// the same span, so the GL driver's worker threads are not counted. The shares are of
// the whole frame: what is left after submit is Present, the rasteriser and the wait.
// Before timing, one whole frame is read back: a frame that does not show the scene
// skips the figure.
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "bench/framecheck.h"
#include "engine/Driver/direct3ddevice.h"
#include "platform/d3d9/d3d9.h"
#include "tests/support/driverscene.h"

namespace {

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The world, screen, textured and mesh parts cover 300 x 200 pixels each of a frame
// cleared to black; nine tenths of them must show.
constexpr int kSceneShown = 4 * 300 * 200 * 9 / 10;

double WallSeconds() {
    using Clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

void BM_SceneFrame(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);  // headless unless the caller chose a driver
    testsupport::DriverScene scene;
    if (!scene.start()) {
        state.SkipWithError(scene.error().c_str());
        return;
    }
    if (!scene.drawFrame()) {
        state.SkipWithError(scene.error().c_str());
        return;
    }
    if (!benchcheck::FrameShowsDrawing(state, testsupport::DriverScene::Width, testsupport::DriverScene::Height, 0,
                                       kSceneShown))
        return;
    std::vector<std::uint32_t> pixel;
    double frameWall = 0, submitWall = 0, submitCpu = 0;
    for (auto _ : state) {
        const double wall0 = WallSeconds();
        const double cpu0 = ThreadCpuSeconds();
        if (!scene.submitFrame()) {
            state.SkipWithError(scene.error().c_str());
            break;
        }
        const double cpu1 = ThreadCpuSeconds();
        const double wall1 = WallSeconds();
        if (!scene.endFrame()) {
            state.SkipWithError(scene.error().c_str());
            break;
        }
        Direct3DDevice* device = Direct3DDevice_Current();
        if (device == nullptr || !platform::d3d9::testing::ReadBackBufferPixels(device->device, 0, 0, 1, 1, pixel)) {
            state.SkipWithError("the frame could not be read back");
            break;
        }
        const double wall2 = WallSeconds();
        frameWall += wall2 - wall0;
        submitWall += wall1 - wall0;
        submitCpu += cpu1 - cpu0;
    }
    if (frameWall > 0) {
        state.counters["fps"] = benchmark::Counter(double(state.iterations()) / frameWall);
        state.counters["submit_share"] = benchmark::Counter(submitWall / frameWall);
        state.counters["submit_cpu_share"] = benchmark::Counter(submitCpu / frameWall);
    }
}
BENCHMARK(BM_SceneFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

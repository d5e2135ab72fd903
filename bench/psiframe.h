// The frame both psi benchmarks run: a camera and the engine's polygon queue and sorter
// on a recording driver that draws nothing, one frame's polygons captured as the visuals
// queue them, and the step that either draws the visuals again or hands the captured
// polygons to the queue ready-made (the reference).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <numbers>
#include <vector>

#include "engine/Engine/camera.h"
#include "engine/Engine/ram.h"
#include "engine/World/userpoly.h"
#include "host/hostcontext.h"
#include "platform/crt/crt.h"
#include "tests/support/recordingdriver.h"
#include "tests/support/testengine.h"
#include "worldactor/weapon/psi/psigfxeffect.h"

namespace psibench {

constexpr float kDt = 1.0f / 60.0f;

struct Queued {
    std::vector<kvUserVertex> vertices;
    std::int32_t kind;
    float scale;
};

class PsiFrame {
public:
    HOSTCONTEXT context{};
    kvTransform view{};
    std::vector<Queued> frame;  // one frame's polygons, as the visuals queue them
    std::size_t vertices = 0;

    PsiFrame() {
        context.effectsOn = 1;
        crt::srand(1);
        const kvRect rect{0, 799, 0, 599};
        camera = kvCamera_Create(std::numbers::pi_v<float> / 2, &rect);
        kvTransform_SetIdentity(&view);
        kvCamera_SetTransform(camera, &view);
        driver.RenderUserPoly = DrawNothing;
        User_EngineInit(engine.get());
    }
    ~PsiFrame() {
        User_EngineShutdown(engine.get());
        Ram_FreeAndNull(&camera);
    }
    PsiFrame(const PsiFrame&) = delete;
    PsiFrame& operator=(const PsiFrame&) = delete;

    // Well into the charge, where every spark has shown; then one frame as queued.
    void Capture(const std::function<void()>& draw) {
        for (int i = 0; i < 120; ++i) Step(nullptr, draw);
        PSIGFXEFFECT::SetPolySink(Keep, &frame);
        draw();
        PSIGFXEFFECT::SetPolySink(nullptr, nullptr);
        User_RenderSortedPolys(engine.get(), &driver, camera);
        for (const Queued& q : frame) vertices += q.vertices.size();
    }
    // One frame: the visuals (or the ready-made polygons), then the sorter.
    void Step(const std::vector<Queued>* readyMade, const std::function<void()>& draw) {
        if (readyMade) {
            for (const Queued& q : *readyMade)
                kvWorld_QueueUserPoly(nullptr, q.vertices.data(), static_cast<std::int32_t>(q.vertices.size()), nullptr,
                                      q.kind, PSIGFXEFFECT::PolyFlags, q.scale);
        } else {
            draw();
        }
        User_RenderSortedPolys(engine.get(), &driver, camera);
    }

private:
    static std::int32_t Keep(void* user, const kvUserVertex* v, std::int32_t count, kvBitmap*, std::int32_t kind,
                             std::int32_t, float scale) {
        static_cast<std::vector<Queued>*>(user)->push_back({std::vector<kvUserVertex>(v, v + count), kind, scale});
        return 1;
    }
    static std::int32_t DrawNothing(const void*, std::int32_t, DRV_THandle*, const void*, std::uint32_t) { return 1; }

    testsupport::RecordingDriver driver;
    testsupport::TestEngine engine{&driver};
    kvCamera* camera = nullptr;
};

}  // namespace psibench

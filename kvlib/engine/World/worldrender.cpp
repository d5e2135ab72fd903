// The world render pass: visibility, the front-to-back walk of the BSP tree, the moving
// models, the actors and the leaves' user polygons, with the driver's camera matrices.
#include "engine/World/worldrender.h"

#include <cmath>

#include "engine/Driver/driverng.h"
#include "engine/Driver/drv_driver.h"
#include "engine/Engine/camera.h"
#include "engine/World/kbsp.h"

namespace {
kvRenderView g_renderView{};

// The driver multiplies row vectors from the left: the rotation goes in transposed and the
// translation in the fourth row.
Kv::DriverNG::Matrix4 WorldRenderMatrixOf(const kvTransform& T) {
    return Kv::DriverNG::Matrix4{{{T.AX, T.BX, T.CX, 0.0f},
                                  {T.AY, T.BY, T.CY, 0.0f},
                                  {T.AZ, T.BZ, T.CZ, 0.0f},
                                  {T.Translation.X, T.Translation.Y, T.Translation.Z, 1.0f}}};
}
}  // namespace

kvRenderView* World_GetRenderView() { return &g_renderView; }

float kvBspPlane_PointDistance(const GFX_Plane* Plane, const kvVector3* Point) {
    switch (Plane->Type) {
        case 0: return Point->X - Plane->Dist;
        case 1: return Point->Y - Plane->Dist;
        case 2: return Point->Z - Plane->Dist;
        default:
            return Plane->Normal.X * Point->X + Plane->Normal.Y * Point->Y + Plane->Normal.Z * Point->Z - Plane->Dist;
    }
}

void World_SetDriverCamera(DRV_Driver* Driver, kvCamera* Camera, std::int32_t Flush) {
    if (!Driver || !Camera) return;
    if (Flush && Driver->FlushBatch) Driver->FlushBatch();
    auto* system = static_cast<Kv::DriverNG::System*>(Driver->System);
    if (!system) return;
    Kv::DriverNG::RenderPass* world = system->getRenderPass(0);
    float aspect = 1.0f;
    // A target without height (no device yet) keeps the square aspect rather than dividing by 0.
    if (world && world->getTargetHeight() > 0)
        aspect = static_cast<float>(world->getTargetWidth()) / static_cast<float>(world->getTargetHeight());
    const float f = 1.0f / std::tan(kvCamera_GetMaxFovAngle(Camera) * 0.5f);

    const Kv::DriverNG::Matrix4 view = WorldRenderMatrixOf(*kvCamera_GetViewTransform(Camera));
    const Kv::DriverNG::Matrix4 inverse = WorldRenderMatrixOf(*kvCamera_GetTransform(Camera));
    const Kv::DriverNG::Matrix4 projection{{{f, 0, 0, 0}, {0, f * aspect, 0, 0}, {0, 0, -1, -1}, {0, 0, -2, 0}}};
    const Kv::DriverNG::Matrix4 screen{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 2, 0}, {0, 0, -1, 1}}};
    const Kv::DriverNG::Matrix4 identity = Kv::DriverNG::IdentityMatrix4();

    if (world) world->setTransforms(view, projection, inverse);
    if (Kv::DriverNG::RenderPass* pass = system->getRenderPass(1)) pass->setTransforms(identity, projection, identity);
    if (Kv::DriverNG::RenderPass* pass = system->getRenderPass(2)) pass->setTransforms(view, projection, inverse);
    if (Kv::DriverNG::RenderPass* pass = system->getRenderPass(3)) pass->setTransforms(identity, screen, identity);
}

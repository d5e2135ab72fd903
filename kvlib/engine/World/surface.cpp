#include "engine/World/surface.h"

#include "engine/World/world.h"

namespace {
// What the surface code works on; selected with the light and visibility code.
kvEngine* SurfEngine = nullptr;
WorldBSP* SurfBSP = nullptr;
kvWorld* SurfWorld = nullptr;
}  // namespace

std::int32_t Surf_SetEngine(kvEngine* Engine) {
    SurfEngine = Engine;
    return 1;
}
std::int32_t Surf_SetKBSP(WorldBSP* BSP) {
    SurfBSP = BSP;
    return 1;
}
std::int32_t Surf_SetWorld(kvWorld* World) {
    SurfWorld = World;
    return 1;
}

bool Surf_InLightRange(const WorldSurface* Surface, const kvVector3* Point, float Radius) {
    if (!Surface || !Point) return false;
    return Point->X >= Surface->BoxMin.X - Radius && Point->X <= Surface->BoxMax.X + Radius &&
           Point->Y >= Surface->BoxMin.Y - Radius && Point->Y <= Surface->BoxMax.Y + Radius &&
           Point->Z >= Surface->BoxMin.Z - Radius && Point->Z <= Surface->BoxMax.Z + Radius;
}

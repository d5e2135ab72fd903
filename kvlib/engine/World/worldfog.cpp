// The world's fog on the driver: applied once per frame, pushed far away while the sky is
// drawn so the sky itself is not fogged, and the engine's own fog from float colours.
#include "engine/Driver/drv_driver.h"
#include "engine/Engine/engine.h"
#include "engine/World/world.h"
#include "engine/World/worldrender.h"

namespace {

// Far enough that nothing the sky draws reaches the fog.
constexpr float kWorldFogFar = 10000000.0f;

// A colour channel in 0..255 as a byte; NaN and values beyond the range are held at its ends
// rather than converted out of range.
std::uint32_t WorldFogByte(float value) {
    if (!(value > 0.0f)) return 0;
    if (value >= 255.0f) return 255;
    return static_cast<std::uint32_t>(value);
}

}  // namespace

std::int32_t kvWorld_ApplyFog(kvWorld* World, kvCamera*, DRV_Driver* Driver) {
    if (!World) return 0;
    // The driver fogs by the range alone, whatever the switch says: a world without fog
    // gets a range nothing reaches, or its first metres would take the fog colour.
    if (Driver && Driver->SetFog) {
        if (World->FogEnabled)
            Driver->SetFog(1, World->FogColour, World->FogStart, World->FogEnd);
        else
            Driver->SetFog(0, World->FogColour, kWorldFogFar, kWorldFogFar);
    }
    // The frustum's far plane, the sky's fade and the screen fill read this end.
    kvEngine_SetCurrentFogEnd(World->FogEnabled ? World->FogEnd : -1.0f);
    return 1;
}

void kvWorld_SetSkyFog(kvWorld* World, DRV_Driver* Driver, std::int32_t Far) {
    if (!World || !World->FogEnabled || !Driver || !Driver->SetFog) return;
    if (Far)
        Driver->SetFog(1, World->FogColour, kWorldFogFar, kWorldFogFar);
    else
        Driver->SetFog(1, World->FogColour, World->FogStart, World->FogEnd);
}

void kvEngine_SetFog(kvEngine* Engine, std::int32_t Enabled, const float* Colour, float Start, float End) {
    if (!Engine || !Engine->Driver || !Engine->Driver->SetFog) return;
    std::uint32_t packed = 0;
    if (Colour) packed = WorldFogByte(Colour[0]) << 16 | WorldFogByte(Colour[1]) << 8 | WorldFogByte(Colour[2]);
    Engine->Driver->SetFog(Enabled, packed, Start, End);
}

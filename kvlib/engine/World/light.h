// Dynamic point lights of a world and their contribution to a face's lightmap texels.
#pragma once

#include <cstdint>

#include "engine/Engine/vecmath.h"
#include "engine/World/kbsp.h"

struct kvWorld;
struct kvEngine;

constexpr int kvWorld_MaxDynamicLights = 256;

struct DynamicLight {
    std::int32_t Active;  // non-zero: slot in use
    float Colour[4];      // r, g, b, a as the game set them
    kvVector3 Pos;
    float Radius;
    std::int32_t IntColour[3];  // trunc(component / 195 * 256)
    std::int32_t CastShadow;
};

// Select the BSP data (planes, texture infos) and the world (traced against) the light
// code works on; both return 1. Null clears the selection.
std::int32_t Light_SetKBSP(KBSP_Data* BSPData);
std::int32_t Light_SetWorld(kvWorld* World);

// Colour: four floats r, g, b, a. 1 when stored; 0 for a null light, position or colour.
std::int32_t kvWorld_SetLightAttributes(kvWorld* World, DynamicLight* Light, const kvVector3* Pos,
                                        const float* Colour, float Radius, std::int32_t CastShadow);

// Adds the light to Buffer (Width x Height texels, three int32 r, g, b each, in 1/256
// levels). Non-zero when some texel got light; 0 also for a face whose plane or texture
// info is not in the selected BSP data.
int Light_AddDynamicLight(std::int32_t* Buffer, const DynamicLight* Light, const GFX_Face* Face,
                          const FaceLightInfo* Info);
// The same, but a texel gets light only when the segment from the light to it is not
// blocked in the selected world.
int Light_AddDynamicLightTraced(std::int32_t* Buffer, const DynamicLight* Light, const GFX_Face* Face,
                                const FaceLightInfo* Info);

// Stand-ins (succeed, do nothing) until the light tables and light styles are built:
// the engine's intensity table, its release, the brightness bias from the bitmap gamma,
// the shared store of a main world's lights for terrain content worlds, and the driver's
// lightmap callback (request as the driver passes it; *Changed 1 asks for an upload).
std::int32_t Light_EngineInit(kvEngine* Engine);
void Light_EngineShutdown(kvEngine* Engine);
void Light_SetGamma(kvWorld* World, float Gamma);
void Light_SaveShared(kvWorld* World);
void Light_SetupLightmap(void* Request, std::int32_t* Changed);

// Lighting of a BSP world: the animated light styles, the dynamic point lights game code
// adds, and the lightmap callback the driver calls, which combines both with the file's
// lightmaps.
#pragma once

#include <cstdint>

#include "engine/Engine/vecmath.h"
#include "engine/World/kbsp.h"
#include "engine/World/surface.h"

struct kvWorld;
struct kvEngine;
struct WorldBSP;

constexpr int kvWorld_MaxDynamicLights = 256;
constexpr int Light_NumStyles = 12;
constexpr int Light_PatternSize = 70;  // 69 letters and the terminating zero
constexpr int Light_PulseStyle = 11;

struct DynamicLight {
    std::int32_t Active;  // non-zero: slot in use
    float Colour[4];      // r, g, b, a as the game set them
    kvVector3 Pos;
    float Radius;
    std::int32_t IntColour[3];  // trunc(component / 195 * 256)
    std::int32_t CastShadow;
};

// A world's light record, zeroed at creation.
struct kvWorld_Lights {
    std::int32_t StyleChanged[Light_NumStyles];  // the letter changed in the last step
    std::int32_t StyleIntensity[Light_NumStyles];
    std::uint8_t StyleLetter[Light_NumStyles];  // letter code - 96
    char StylePattern[Light_NumStyles][Light_PatternSize];
    std::int32_t StylePosition[Light_NumStyles];
    DynamicLight Lights[kvWorld_MaxDynamicLights];
    std::int32_t NumActive;
};

// One entry of kvWorld_GatherLights.
struct kvWorld_GatheredLight {
    std::uint8_t Kind;  // 1 point light, 2 directional
    float Position[3];
    float Direction[3];  // directional entries only
    float Colour[3];
    float Zero[4];
    float ZeroCopy[4];
    float Radius;
};
constexpr int kvWorld_MaxGatheredLights = 8;
struct kvWorld_GatheredLights {
    kvWorld_GatheredLight Entries[kvWorld_MaxGatheredLights];
};

// Select the BSP data (planes, texture infos) and the world (traced against) the light
// code works on; both return 1. Null clears the selection.
std::int32_t Light_SetKBSP(KBSP_Data* BSPData);
std::int32_t Light_SetWorld(kvWorld* World);
KBSP_Data* Light_GetKBSP();
kvWorld* Light_GetWorld();
kvEngine* Light_GetEngine();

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

// The intensity table (one for all engines: its entries do not depend on the engine); 1.
// Shutdown forgets the engine, world and BSP selections.
std::int32_t Light_EngineInit(kvEngine* Engine);
void Light_EngineShutdown(kvEngine* Engine);
std::int32_t Light_SetEngine(kvEngine* Engine);

// The world's light record, with one style step; 0 (logged) when it cannot be made.
std::int32_t Light_WorldInit(kvWorld* World);
void Light_WorldShutdown(kvWorld* World);

// The first free of the 256 lights, cleared and active; null (logged) when all are taken.
DynamicLight* kvWorld_AddLight(kvWorld* World);
void kvWorld_RemoveLight(kvWorld* World, DynamicLight* Light);
// Styles 0..11; a pattern of letters a (dark) .. z (bright), cut after 69 letters; an empty
// pattern is dark. 0 (logged) for another style, or without a world, its lights or a pattern.
std::int32_t kvWorld_SetLightStyle(kvWorld* World, std::int32_t Style, const char* Pattern);
// The brightness bias of all worlds from the bitmap gamma.
void Light_SetGamma(kvWorld* World, float Gamma);
void Light_StyleStep(kvWorld* World);
// The render pass's per-frame step: styles advance, dynamic lights mark the surfaces of
// the models seen this frame; 1 (0 for a null world).
std::int32_t Light_SetupFrame(kvWorld* World);
// The driver's lightmap callback (word 39). Request: the face's surface as the driver
// passes it; its Luxels get the face's lightmap, *Changed (when given) 1 asks for an upload.
void Light_SetupLightmap(void* Request, std::int32_t* Changed);

// Copy the world's lights and style state into one program-wide store and back: terrain
// content worlds are lit by their main world's lights. The changed flags are saved but not
// loaded. A world without a light record is ignored.
void Light_SaveShared(kvWorld* World);
void Light_LoadShared(kvWorld* World);

// Lights near a point for objects lit per vertex; Mode bits 0x1, 0x2, 0x4 choose what
// becomes of the directional light. Ambient: three floats, in and out. The entry count, at
// most 8; 0 without a world, point or record.
std::int32_t kvWorld_GatherLights(kvWorld* World, const kvVector3* Point, float ExtraRadius, std::uint32_t Mode,
                                  float* Ambient, kvWorld_GatheredLights* Out);
// The static light at a point of a face (three floats); 0 where the face has none there.
std::int32_t Light_SampleLightmap(const WorldSurface* Surface, const kvVector3* Point, float* Colour);
// The raw texel colours (0..255) of styles 0 and 1 at a point; 0 without a lightmap.
std::int32_t Light_SampleLightmapStyles(const WorldSurface* Surface, const kvVector3* Point, float* Style0,
                                        float* Style1);

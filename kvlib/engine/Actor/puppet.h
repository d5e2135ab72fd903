// Puppets: the render side of one prepared actor. Per-instance materials, alpha, render
// flags, light sample, blob shadow and level-of-detail distances; each frame it picks one or
// two body levels by distance, cross-fades them and draws them through hardware skinning
// (a last quad level as a billboard).
#pragma once

#include <cstdint>

#include "engine/Engine/vecmath.h"

struct DRV_THandle;
struct kvBitmap;
struct kvBody;
struct kvCamera;
struct kvEngine;
struct kvPose;
struct kvPuppetGeometry;
struct kvWorld;
struct RayTest_Query;
struct RayTest_Result;

constexpr int kvPuppet_ErrorCreate = 102;

// The light an actor is drawn with, refreshed as it moves through the world.
struct kvPuppetLightSample {
    std::uint8_t Enabled;
    kvWorld* World;
    kvVector3 Point;  // centre of the actor's reference box
    kvVector3 LastPoint;
    float NextTime;
    float Ambient[4], Sun[4];              // targets, RGBA 0..1
    float SmoothAmbient[4], SmoothSun[4];  // what is drawn
    kvVector3 SunDirection;
    std::int32_t LightingOn;
    std::int32_t LightCount;
};

struct kvPuppetMaterial {
    float Red, Green, Blue;  // 0..255
    std::int32_t HasBitmap;
    kvBitmap* Bitmap;  // one reference held
};

struct kvPuppet {
    kvBody* Body;
    kvWorld* World;
    std::int32_t MaterialCount;
    kvPuppetMaterial* Materials;
    kvPuppetLightSample Light;
    std::int32_t ShadowEnabled;
    float ShadowRadius;
    kvBitmap* ShadowBitmap;  // one reference held
    std::int32_t ShadowBone;  // -1 = the root
    float LodDistances[4];
    float Alpha;  // 0..255
    std::int32_t RenderFlags;  // 0x20 is tested
    kvPuppetGeometry* Geometry;
    // This puppet's bones mapped onto another body's by name; kept per puppet, so other
    // actors of the same body are not re-mapped.
    std::int32_t BoneMapCount;
    std::int32_t* BoneMap;  // null = no mapping
};

struct kvPuppetLod {
    std::int32_t Set;
    std::int32_t Level;
    float Alpha;  // 0..255
};

kvPuppet* kvPuppet_Create(kvBody* Body, kvWorld* World, kvEngine* Engine);  // null: error 102
void kvPuppet_Destroy(kvPuppet** Puppet);
bool kvPuppet_SetMaterial(kvPuppet* Puppet, std::int32_t Index, kvBitmap* Bitmap, float Red, float Green,
                          float Blue, kvEngine* Engine);
void kvPuppet_SetShadow(kvPuppet* Puppet, std::int32_t Enabled, float Radius, kvBitmap* Bitmap, std::int32_t Bone);
void kvPuppet_SetLightingOptions(kvPuppet* Puppet, std::int32_t LightingOn, std::int32_t LightCount);
void kvPuppet_SetLodDistance(kvPuppet* Puppet, std::int32_t Index, float Distance);
// Null clears the mapping.
void kvPuppet_SetBoneMapping(kvPuppet* Puppet, const kvPuppet* Other);
// True when something is drawn; the choices start unset.
bool kvPuppet_SelectLod(const kvPuppet* Puppet, float Distance, kvPuppetLod* Primary, kvPuppetLod* Secondary);
bool kvPuppet_Render(kvPuppet* Puppet, kvPose* Pose, kvEngine* Engine, kvWorld* World, kvCamera* Camera);
void kvPuppet_RenderShadow(kvPuppet* Puppet, kvPose* Pose, kvEngine* Engine, kvWorld* World, kvCamera* Camera);
// The driver's alpha-face callback (its triangle hook): one translucent face of up to four
// hardware vertices during a skinned-mesh render.
void kvPuppet_QueueAlphaFaces(std::int32_t VertexCount, const void* Vertices, DRV_THandle* Texture);
// Refreshes the puppet's light from the world under it: smoothed every call, sampled again
// after 120 time units or a move of one unit, as far as the shared budget of
// engine.lightrays per frame allows.
void kvPuppet_SampleLight(kvPuppet* Puppet);
// The ray test the light samples use; null restores the world's own (RayTest_World).
using PuppetLightRayTest = bool (*)(const RayTest_Query* Query, RayTest_Result* Result);
void kvPuppet_SetLightRayTest(PuppetLightRayTest Test);
// Forgets the shared budget and the frame last seen.
void kvPuppet_ResetLightSampling();
// The engine's level-of-detail scale S of actor drawing, 0.5 to 2 (1 until set).
void kvPuppet_SetDetailScale(float Scale);
float kvPuppet_GetDetailScale();

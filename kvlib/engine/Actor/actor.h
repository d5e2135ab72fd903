// Actor definitions and actors. A definition is what an actor file holds: one body, the
// motions that can drive it and four level-of-detail distances. An actor is one placed
// instance: its own pose and, once prepared for drawing, its own puppet. Failures go to the
// engine error log and are answered with false or null.
#pragma once

#include <cstdint>

#include "engine/Engine/vecmath.h"

struct CellMap_ActorLink;
struct kvBitmap;
struct kvBody;
struct kvCamera;
struct kvEngine;
struct kvMotion;
struct kvPose;
struct kvPuppet;
struct kvVFile;
struct kvWorld;

constexpr int kvActor_ErrorMemory = 110;
constexpr int kvActor_ErrorPuppet = 111;
constexpr int kvActor_ErrorRender = 112;
constexpr int kvActor_ErrorFile = 114;
constexpr float kvActor_DefaultLodDistance = 7500.0f;

struct kvExtBox {
    kvVector3 Mins, Maxs;
};

// Made with new (std::nothrow), its motion array with new[]: kvActor_DefDestroy frees them so.
struct kvActor_Def {
    kvBody* Body;  // owned; null: the definition cannot make actors
    std::int32_t MotionCount;
    kvMotion** Motions;  // owned; entries may be null
    std::int32_t RefCount;  // 0 = one owner; every actor adds one
    float LodDistances[4];
    kvEngine* Engine;  // whose bitmap list holds the body's material bitmaps, or null
};

struct kvActor {
    std::int32_t RefCount;  // 0 = one owner
    kvPuppet* Puppet;       // null until prepared for drawing
    kvPose* Pose;
    std::int32_t BlendingType;  // 1 hermite, 0 linear
    kvActor_Def* Def;           // one reference held
    kvExtBox ExtBox;            // relative to the box bone
    std::int32_t ExtBoxBone;    // -1 = root
    kvExtBox HintBox;
    std::int32_t HintBone;
    std::int32_t HintEnabled;
    std::int32_t Visible;
    std::int32_t RenderPrepared;  // from the body's load-materials flag
    CellMap_ActorLink* CellLink;  // owned by the cell map; null until placed
    std::int32_t WorldIndex;      // its place in the world's actor array, -1 outside one
    std::int32_t HasPoseSource;
    kvActor* PoseSource;
    void* UserData;
};

// Definitions.
kvActor_Def* kvActor_DefCreateFromFile(kvVFile* File, std::int32_t LoadMaterials);
// True when freed (and the pointer cleared); false when only a reference went.
bool kvActor_DefDestroy(kvActor_Def** Def);
void kvActor_DefSetLodDistances(kvActor_Def* Def, std::int32_t Count, const float* Distances);
bool kvActorDef_RenderPrep(kvActor_Def* Def, kvEngine* Engine);
bool kvActorDef_RenderUnPrep(kvActor_Def* Def, kvEngine* Engine);
std::int32_t kvActor_GetMotionCount(const kvActor_Def* Def);
kvMotion* kvActor_GetMotionByIndex(const kvActor_Def* Def, std::int32_t Index);  // no range check
kvMotion* kvActor_GetMotionByName(const kvActor_Def* Def, const char* Name);
const char* kvActor_GetMotionName(const kvActor_Def* Def, std::int32_t Index);

// Actors.
kvActor* kvActor_Create(kvActor_Def* Def);
void kvActor_CreateRef(kvActor* Actor);
// The references left; 0 when the actor was freed (and the pointer cleared).
std::int32_t kvActor_Destroy(kvActor** Actor);
bool kvActor_RenderPrep(kvActor* Actor, kvWorld* World);
bool kvActor_Render(kvActor* Actor, kvEngine* Engine, kvWorld* World, kvCamera* Camera);
bool kvActor_RenderImmediate(kvActor* Actor, kvEngine* Engine, kvWorld* World, kvCamera* Camera);
void kvActor_SetRenderFlags(kvActor* Actor, std::int32_t Flags);
bool kvActor_SetVisible(kvActor* Actor, std::int32_t Visible);
void kvActor_ClearPose(kvActor* Actor, const kvTransform* Root);
void kvActor_SetPose(kvActor* Actor, kvMotion* Motion, float Time, const kvTransform* Root);
void kvActor_BlendPose(kvActor* Actor, kvMotion* Motion, float Time, const kvTransform* Root, float Amount);
void kvActor_SetBlendingType(kvActor* Actor, std::int32_t Type);
bool kvActor_GetBoneAttachment(kvActor* Actor, const char* Bone, kvTransform* Out);
bool kvActor_SetBoneAttachment(kvActor* Actor, const char* Bone, const kvTransform* Transform);
bool kvActor_GetBoneTransform(kvActor* Actor, const char* Bone, kvTransform* Out);
bool kvActor_GetBoneBoxCorners(kvActor* Actor, std::int32_t Bone, kvVector3* Origin, kvVector3* A, kvVector3* B,
                               kvVector3* C);
bool kvActor_GetBoneBoundingBox(kvActor* Actor, std::int32_t Bone, kvExtBox* Out);
bool kvActor_GetDynamicAABoundingBox(kvActor* Actor, kvExtBox* Out);
bool kvActor_GetExtBox(kvActor* Actor, kvExtBox* Out);
bool kvActor_SetExtBox(kvActor* Actor, const kvExtBox* Box, const char* Bone);
bool kvActor_GetRenderHintExtBox(kvActor* Actor, kvExtBox* Out, std::int32_t* Enabled);
bool kvActor_SetRenderHintExtBox(kvActor* Actor, const kvExtBox* Box, const char* Bone);
void kvActor_SetBoxBoneTranslation(kvActor* Actor, const kvVector3* Position);
void kvActor_SetScale(kvActor* Actor, float X, float Y, float Z);
void kvActor_SetAlpha(kvActor* Actor, float Alpha);
bool kvActor_SetLightingOptions(kvActor* Actor, std::int32_t LightingOn, std::int32_t LightCount);
bool kvActor_SetShadow(kvActor* Actor, std::int32_t Enabled, float Radius, kvBitmap* Bitmap, const char* Bone);
std::int32_t kvActor_GetMaterialCount(const kvActor* Actor);
bool kvActor_GetMaterial(const kvActor* Actor, std::int32_t Index, kvBitmap** Bitmap, float* Red, float* Green,
                         float* Blue);
bool kvActor_SetMaterial(kvActor* Actor, std::int32_t Index, kvBitmap* Bitmap, float Red, float Green, float Blue);
void kvActor_SetPoseSource(kvActor* Actor, kvActor* Source);
void* kvActor_GetUserData(const kvActor* Actor);
void kvActor_SetUserData(kvActor* Actor, void* UserData);
void kvActor_SetLodFactor(float Factor);
float kvActor_GetLodFactor();
// The engine's detail slider: the puppets' level-of-detail scale, 0.5 to 2.
void kvActor_SetDetailScale(float Scale);
float kvActor_GetDetailScale();
// The mesh cache and its files, at engine shutdown.
void kvActor_FreeCaches();
// Lets go of the actor's hardware meshes after a lost device; the next draw makes them again.
void kvActor_ReleaseDriverMeshes(kvActor* Actor);

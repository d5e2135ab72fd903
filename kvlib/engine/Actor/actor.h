// Engine actors made from actor definitions. A stand-in: the actor subsystem's own work
// replaces the insides (bodies, poses, the mesh cache); these actors draw nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/Engine/vecmath.h"

struct kvBitmap;
struct kvEngine;
struct kvWorld;
struct kvCamera;

// Stand-in: of a definition's body only its material bitmaps are kept so far.
struct kvActor_Def {
    std::vector<kvBitmap*> Materials;  // not owned
};

struct CellMap_ActorLink;

struct kvActor {
    kvActor_Def* Def;  // not owned
    std::int32_t DriverMeshReleases;  // stand-in: how often its driver meshes were let go
    std::int32_t RefCount;            // 1 at creation
    std::int32_t WorldIndex;          // its place in the world's actor array
    CellMap_ActorLink* CellLink;      // owned; null until placed in a cell map
    kvWorld* RenderWorld;             // stand-in: the world it was last prepared for
    std::uint32_t RenderFlags;        // as the world pass last set them
    std::int32_t RenderCount;         // stand-in: how often the world pass drew it
    // Stand-in: the pose root, scale and lighting options last set.
    kvTransform PoseRoot;
    kvVector3 Scale;
    std::int32_t LightingOn;
    std::int32_t LightCount;
};

// Null for a null definition.
kvActor* kvActor_Create(kvActor_Def* Def);
// False when a part is missing; draws nothing yet.
bool kvActor_RenderImmediate(kvActor* Actor, kvEngine* Engine, kvWorld* World, kvCamera* Camera);
// The world pass's draw of the actor; stand-in: counts the call and draws nothing.
bool kvActor_Render(kvActor* Actor, kvEngine* Engine, kvWorld* World, kvCamera* Camera);
void kvActor_SetRenderFlags(kvActor* Actor, std::uint32_t Flags);
// Adds a reference; false for null.
bool kvActor_CreateRef(kvActor* Actor);
// Drops a reference; the last one releases the actor and its cell-map link. Null is ignored.
void kvActor_Destroy(kvActor* Actor);
// Prepares the actor for drawing in the world; stand-in: records the world.
bool kvActor_RenderPrep(kvActor* Actor, kvWorld* World);

// Puts the definition's material bitmaps on the engine as 3D textures, or takes them off.
bool kvActorDef_RenderPrep(kvActor_Def* Def, kvEngine* Engine);
bool kvActorDef_RenderUnPrep(kvActor_Def* Def, kvEngine* Engine);
// The shared actor render buffers and the mesh cache, at engine shutdown. Stand-in: none exist.
void kvActor_FreeCaches();
// Lets go of the actor's driver meshes after a lost device; the next draw makes them again.
void kvActor_ReleaseDriverMeshes(kvActor* Actor);
// The same for the mesh buffer all actors share.
void kvActor_ReleaseSharedMeshBuffer();
std::int32_t kvActor_SharedMeshReleaseCount();  // stand-in: how often it was let go
// The level-of-detail scale of actor drawing, 0.5 to 2 (1 until set).
void kvActor_SetDetailScale(float Scale);
float kvActor_GetDetailScale();
// How much nearer actors look than at the camera's own field of view (1 until set).
void kvActor_SetLodFactor(float Factor);
float kvActor_GetLodFactor();

// Stand-ins that record what they are given: all joints at rest with the root at Root; the
// pose's scale; the lighting options (false for a null actor).
void kvActor_ClearPose(kvActor* Actor, const kvTransform* Root);
void kvActor_SetScale(kvActor* Actor, float X, float Y, float Z);
bool kvActor_SetLightingOptions(kvActor* Actor, std::int32_t LightingOn, std::int32_t LightCount);

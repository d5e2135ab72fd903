// The steps of the world render pass, for the pass itself and its tests. They work on the
// world kvWorld_Render made current.
#pragma once

#include <cstdint>

struct kvCamera;
struct kvEngine;
struct kvFrustum;
struct kvWorld;

bool World_RenderBSP(kvEngine* Engine, kvWorld* World, kvCamera* Camera, kvFrustum* Frustum);
void World_RenderNode(std::int32_t Node, std::uint32_t ClipMask);
void World_CollectUserPolyLeaves(std::int32_t Node);
void World_RenderFace(std::int32_t Face);
bool World_RenderModels(kvCamera* Camera);
void World_RenderActors(kvCamera* Camera);
// Called while the actor query holds the world lock (tests watch the lock through it).
void World_SetActorQueryHook(void (*Hook)(kvWorld* World));
// Makes the world current for the steps above, with the camera's frustums and position.
void World_BeginRenderContext(kvEngine* Engine, kvWorld* World, kvCamera* Camera);
// The world-space frustum the walk culls with; the leaf list's length.
kvFrustum* World_GetRenderFrustum();
std::int32_t World_GetLeafListCount();

// Stand-in insides: the actor subsystem's own work replaces them.
#include "engine/Actor/actor.h"

#include <new>

#include "engine/Bitmap/bitmap_local.h"
#include "engine/Engine/engine.h"
#include "engine/World/cellmap.h"

namespace {
std::int32_t g_sharedMeshReleases = 0;
float g_detailScale = 1.0f;
float g_lodFactor = 1.0f;  // the camera field of view over the one in use
}  // namespace

kvActor* kvActor_Create(kvActor_Def* Def) {
    if (!Def) return nullptr;
    kvActor* actor = new (std::nothrow) kvActor{};
    if (!actor) return nullptr;
    actor->Def = Def;
    actor->RefCount = 1;
    actor->WorldIndex = -1;
    actor->Scale = {1.0f, 1.0f, 1.0f};
    return actor;
}

bool kvActor_RenderImmediate(kvActor* Actor, kvEngine* Engine, kvWorld* World, kvCamera* Camera) {
    return Actor && Engine && World && Camera;
}

bool kvActor_Render(kvActor* Actor, kvEngine* Engine, kvWorld* World, kvCamera* Camera) {
    if (!Actor || !Engine || !World || !Camera) return false;
    ++Actor->RenderCount;
    return true;
}

void kvActor_SetRenderFlags(kvActor* Actor, std::uint32_t Flags) {
    if (Actor) Actor->RenderFlags = Flags;
}

bool kvActor_CreateRef(kvActor* Actor) {
    if (!Actor) return false;
    ++Actor->RefCount;
    return true;
}

void kvActor_Destroy(kvActor* Actor) {
    if (!Actor) return;
    if (--Actor->RefCount > 0) return;
    // Out of the cell map first, so that no cell keeps a pointer to a freed actor.
    if (Actor->CellLink) CellMap_ReleaseActorLocked(Actor);
    delete Actor;
}

bool kvActor_RenderPrep(kvActor* Actor, kvWorld* World) {
    if (!Actor || !World) return false;
    Actor->RenderWorld = World;
    return true;
}

bool kvActorDef_RenderPrep(kvActor_Def* Def, kvEngine* Engine) {
    if (!Def || !Engine) return false;
    for (kvBitmap* bitmap : Def->Materials) {
        if (bitmap && !kvEngine_AddBitmap(Engine, bitmap, 2)) {
            kvBitmap_LogError("engine/Actor/actor", __LINE__, "kvActorDef_RenderPrep : kvEngine_AddBitmap");
            return false;
        }
    }
    return true;
}

bool kvActorDef_RenderUnPrep(kvActor_Def* Def, kvEngine* Engine) {
    if (!Def || !Engine) return false;
    for (kvBitmap* bitmap : Def->Materials) {
        if (bitmap && !kvEngine_RemoveBitmap(Engine, bitmap)) {
            kvBitmap_LogError("engine/Actor/actor", __LINE__, "kvActorDef_RenderUnPrep : kvEngine_RemoveBitmap");
            return false;
        }
    }
    return true;
}

void kvActor_FreeCaches() {}

void kvActor_ReleaseDriverMeshes(kvActor* Actor) {
    if (Actor) ++Actor->DriverMeshReleases;
}

void kvActor_ReleaseSharedMeshBuffer() { ++g_sharedMeshReleases; }
std::int32_t kvActor_SharedMeshReleaseCount() { return g_sharedMeshReleases; }

void kvActor_SetDetailScale(float Scale) { g_detailScale = Scale; }
float kvActor_GetDetailScale() { return g_detailScale; }

void kvActor_SetLodFactor(float Factor) { g_lodFactor = Factor; }
float kvActor_GetLodFactor() { return g_lodFactor; }

void kvActor_ClearPose(kvActor* Actor, const kvTransform* Root) {
    if (Actor && Root) Actor->PoseRoot = *Root;
}

void kvActor_SetScale(kvActor* Actor, float X, float Y, float Z) {
    if (Actor) Actor->Scale = {X, Y, Z};
}

bool kvActor_SetLightingOptions(kvActor* Actor, std::int32_t LightingOn, std::int32_t LightCount) {
    if (!Actor) return false;
    Actor->LightingOn = LightingOn;
    Actor->LightCount = LightCount;
    return true;
}

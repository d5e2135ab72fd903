// The world record's run-time operations: textures, actors, fog, bitmaps and render state.
#include "engine/World/world.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <new>
#include <span>

#include "base/textcase.h"
#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/bitmap_local.h"
#include "engine/Engine/bitmaplist.h"
#include "engine/Engine/containers.h"
#include "host/vfile.h"

kvBitmap* kvWorld_FindBitmapByName(kvWorld* World, const char* Name) {
    return World ? WBitmapPool::findBitmap(World->BitmapPool, Name) : nullptr;
}

bool kvWorld_BitmapIsVisible(kvWorld* World, const kvBitmap* Bitmap) {
    if (!World) return false;
    const WBitmapPool_Entry* entry = WBitmapPool::findEntryByBitmap(World->BitmapPool, Bitmap);
    return entry && entry->LastDrawnFrame == World->CurrentFrame;
}

void kvWorld_SetTextureAnimation(kvWorld* World, const char* Name, const char* const* FrameNames,
                                 std::int32_t Count) {
    if (World) WBitmapPool::setAnimation(World->BitmapPool, Name, FrameNames, Count);
}

namespace {
std::vector<kvWorld_ActorEntry>::iterator FindActor(kvWorld* world, kvActor* actor) {
    return std::find_if(world->Actors.begin(), world->Actors.end(),
                        [actor](const kvWorld_ActorEntry& entry) { return entry.Actor == actor; });
}
}  // namespace

bool kvWorld_AddActor(kvWorld* World, kvActor* Actor, std::uint32_t Flags, std::uint32_t UserFlags) {
    if (!World || !Actor || FindActor(World, Actor) != World->Actors.end()) return false;
    World->Actors.push_back({Actor, Flags, UserFlags});
    return true;
}

bool kvWorld_RemoveActor(kvWorld* World, kvActor* Actor) {
    if (!World || !Actor) return false;
    auto found = FindActor(World, Actor);
    if (found == World->Actors.end()) return false;
    World->Actors.erase(found);
    return true;
}

bool kvWorld_SetFog(kvWorld* World, bool On, const float* Colour, float Start, float End) {
    if (!World) return false;
    World->FogOn = On ? 1 : 0;
    for (int i = 0; i < 3; ++i) World->FogColour[i] = Colour ? Colour[i] : 0.0f;
    World->FogStart = Start;
    World->FogEnd = End;
    return true;
}

bool kvWorld_CreateRef(kvWorld* World) {
    if (!World) return false;
    ++World->RefCount;
    return true;
}

bool kvWorld_AttachAll(kvWorld* World, DRV_Driver* Driver, float Gamma) {
    if (!World) return false;
    kvBitmap_LogError("engine/World/World", __LINE__, "kvWorld_AttachAll:  BitmapList_AttachAll started.");
    if (!BitmapList_AttachAll(World->Bitmaps, Driver, Gamma)) {
        kvBitmap_LogError("engine/World/World", __LINE__, "kvWorld_AttachAll:  BitmapList_AttachAll failed.");
        return false;
    }
    return true;
}

bool kvWorld_DetachAll(kvWorld* World) {
    if (!World) return false;
    kvBitmap_LogError("engine/World/World", __LINE__, "kvWorld_DetachAll:  BitmapList_DetachAll started.");
    if (!BitmapList_DetachAll(World->Bitmaps)) {
        kvBitmap_LogError("engine/World/World", __LINE__, "kvWorld_DetachAll:  BitmapList_DetachAll failed.");
        return false;
    }
    return true;
}

void kvWorld_SetVertexLighting(kvWorld*, const kvEngine_Detail*) {}

bool kvWorld_Render(kvEngine* Engine, kvWorld* World, kvCamera* Camera, float) {
    return Engine && World && Camera;
}

bool kvWorld_HasSkyActor(const kvWorld* World) { return World && World->SkyActor; }
bool kvWorld_UsesTerrain(const kvWorld* World) { return World && World->UsesTerrain != 0; }
kvTerrain* kvWorld_GetTerrain(const kvWorld* World) { return World ? World->Terrain : nullptr; }
std::int32_t kvWorld_NeedsTerrain(const kvWorld* World) {
    return World && World->Terrain ? World->TerrainNeeded : 0;
}

namespace {
float g_maxFogDistance = 30000.0f;
std::uint8_t g_vertexLighting = 0;
std::uint8_t g_textureScaleShift = 0;
LightmapFaceRecord g_lightmapFaceRecord{};
}  // namespace

void kvWorld_SetMaxFogDistance(float Distance) { g_maxFogDistance = Distance; }
float kvWorld_GetMaxFogDistance() { return g_maxFogDistance; }

std::int32_t World_SetRenderEngine(kvEngine*) { return 1; }
std::int32_t World_SetRenderWorld(kvWorld*) { return 1; }
std::int32_t World_SetRenderBSP(KBSP_Data*) { return 1; }

void World_SetDetail(std::uint8_t VertexLighting, std::uint8_t TextureScaleShift) {
    g_vertexLighting = VertexLighting;
    g_textureScaleShift = TextureScaleShift;
}
std::uint8_t World_GetVertexLighting() { return g_vertexLighting; }
std::uint8_t World_GetTextureScaleShift() { return g_textureScaleShift; }

LightmapFaceRecord* World_GetLightmapFaceRecord() { return &g_lightmapFaceRecord; }

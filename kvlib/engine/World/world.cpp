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
std::int32_t FindActor(const kvWorld* world, const kvActor* actor) {
    for (std::int32_t i = 0; i < world->NumActors; ++i)
        if (world->Actors[i].Actor == actor) return i;
    return -1;
}
}  // namespace

// Interim: the array without the cell map.
std::int32_t kvWorld_AddActor(kvWorld* World, kvActor* Actor, std::uint32_t Flags, std::uint32_t UserFlags) {
    if (!World || !Actor || FindActor(World, Actor) >= 0) return 0;
    if (World->NumActors == World->ActorCapacity) {
        const std::int32_t capacity = 2 * World->ActorCapacity + 1;
        auto* grown = new (std::nothrow) kvWorld_ActorEntry[capacity]{};
        if (!grown) return 0;
        std::copy(World->Actors, World->Actors + World->NumActors, grown);
        delete[] World->Actors;
        World->Actors = grown;
        World->ActorCapacity = capacity;
    }
    World->Actors[World->NumActors++] = {Actor, Flags, UserFlags};
    return 1;
}

std::int32_t kvWorld_RemoveActor(kvWorld* World, kvActor* Actor) {
    if (!World || !Actor) return 0;
    const std::int32_t found = FindActor(World, Actor);
    if (found < 0) return 0;
    World->Actors[found] = World->Actors[--World->NumActors];
    World->Actors[World->NumActors] = {};
    return 1;
}

std::int32_t kvWorld_SetFog(kvWorld* World, std::int32_t Enable, const kvVector3* Colour, float Start, float End) {
    if (!World) return 0;
    World->FogEnabled = Enable ? 1 : 0;
    if (!Enable) return 1;
    const auto channel = [](float v) { return static_cast<std::uint32_t>(static_cast<std::int32_t>(v)) & 0xFF; };
    World->FogColour = Colour ? channel(Colour->X) << 16 | channel(Colour->Y) << 8 | channel(Colour->Z) : 0;
    World->FogStart = Start;
    World->FogEnd = End;
    return 1;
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

// The world record's run-time operations: textures, actors, fog, bitmaps and render state.
#include "engine/World/world.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>
#include <span>

#include "base/textcase.h"
#include "engine/Actor/actor.h"
#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/bitmap_local.h"
#include "engine/Engine/bitmaplist.h"
#include "engine/Engine/containers.h"
#include "engine/Engine/kverrorlog.h"
#include "engine/Engine/vecmath.h"
#include "engine/Terrain/terrain.h"
#include "engine/World/cellmap.h"
#include "host/vfile.h"

kvBitmap* kvWorld_FindBitmapByName(kvWorld* World, const char* Name) {
    return World ? WBitmapPool::findBitmap(World->BitmapPool, Name) : nullptr;
}

bool kvWorld_BitmapIsVisible(kvWorld* World, const kvBitmap* Bitmap) {
    if (!World) return false;
    const WBitmapPool_Entry* entry = WBitmapPool::findEntryByBitmap(World->BitmapPool, Bitmap);
    // A bitmap last drawn in the previous frame counts as not visible until it is drawn again in
    // this one.
    return entry && entry->LastDrawnFrame == World->CurrentFrame;
}

void kvWorld_SetTextureAnimation(kvWorld* World, const char* Name, const char* const* FrameNames,
                                 std::int32_t Count) {
    if (World) WBitmapPool::setAnimation(World->BitmapPool, Name, FrameNames, Count);
}

namespace {

constexpr const char* kActorWorldSource = "engine/World/World";

// Callers pass their own __LINE__, so the entry points at the failing check and not at this
// helper.
void ActorWorldLog(int line, const char* text) {
    kvErrorLog_Record(-1, kActorWorldSource, "RELEASE", line, text, nullptr);
}

// Linear search by pointer. Call it with the world lock held, since kvWorld_AddActor may replace
// the array and kvWorld_RemoveActor reorders it.
std::int32_t ActorWorldFind(const kvWorld* world, const kvActor* actor) {
    for (std::int32_t i = 0; i < world->NumActors; ++i)
        if (world->Actors[i].Actor == actor) return i;
    return -1;
}

// Holds the world lock for a whole actor operation, error paths included.
class ActorWorldLock {
public:
    // A world whose lock was not made is worked on unlocked. Keeping null in that case makes the
    // destructor leave exactly what was entered. The world itself must not be null, so callers
    // test it first.
    explicit ActorWorldLock(kvWorld* world) : world_(world->LockMade ? world : nullptr) {
        if (world_) EnterCriticalSection(&world_->Lock);
    }
    ~ActorWorldLock() {
        if (world_) LeaveCriticalSection(&world_->Lock);
    }
    // A copy would leave the critical section a second time.
    ActorWorldLock(const ActorWorldLock&) = delete;
    ActorWorldLock& operator=(const ActorWorldLock&) = delete;

private:
    kvWorld* world_;
};

constexpr const char* kActorWorldNotFound = "Failed to find actor in actor list";

}  // namespace

// Fills the slot just past the counted entries, prepares the actor, and only then raises the count
// and takes the reference. A failure before that point has no reference to give back.
std::int32_t kvWorld_AddActor(kvWorld* World, kvActor* Actor, std::uint32_t RenderFlags, std::uint32_t UserFlags) {
    if (!World || !Actor) return 0;
    ActorWorldLock lock(World);
    // A second entry would leave the actor's own index naming only one of them.
    if (ActorWorldFind(World, Actor) >= 0) {
        ActorWorldLog(__LINE__, "kvWorld_AddActor:  the actor is already in the actor list.");
        return 0;
    }
    if (World->NumActors >= World->ActorCapacity) {
        // Capacity goes 0, 1, 3, 7 and so on; the extra one lets an empty array grow. The 64-bit
        // sum keeps the doubling from overflowing, and a result too large for the 32-bit capacity
        // is treated like a failed allocation.
        const std::int64_t wanted = 2 * static_cast<std::int64_t>(World->ActorCapacity) + 1;
        kvWorld_ActorEntry* grown = wanted <= std::numeric_limits<std::int32_t>::max()
                                        ? new (std::nothrow) kvWorld_ActorEntry[static_cast<std::size_t>(wanted)]{}
                                        : nullptr;
        if (!grown) {
            ActorWorldLog(__LINE__, "Failed to grow world actor array");
            return 0;
        }
        // The old array is released only after the new one exists and is filled, so a failed
        // growth leaves the world as it was. Pointers into Actors do not survive this step.
        if (World->Actors) std::copy(World->Actors, World->Actors + World->NumActors, grown);
        delete[] World->Actors;
        World->Actors = grown;
        World->ActorCapacity = static_cast<std::int32_t>(wanted);
    }
    const std::int32_t index = World->NumActors;
    World->Actors[index] = {Actor, RenderFlags, UserFlags};
    if (World->ActorCells) CellMap_AttachActor(World->ActorCells, Actor);
    Actor->WorldIndex = index;
    if (!kvActor_RenderPrep(Actor, World)) {
        ActorWorldLog(__LINE__, "Failed to prepare the actor for rendering");
        // Not counted, so the cell map must not name it either.
        if (World->ActorCells) CellMap_ReleaseActor(Actor);
        World->Actors[index] = {};
        return 0;
    }
    // From here on the searches can find the entry.
    ++World->NumActors;
    kvActor_CreateRef(Actor);
    return 1;
}

// Fills the gap with the last entry, so the order of actors is not kept and a loop that removes
// while counting up would miss the moved one. A null actor takes the same logged path as an
// unknown one.
std::int32_t kvWorld_RemoveActor(kvWorld* World, kvActor* Actor) {
    if (!World) return 0;
    ActorWorldLock lock(World);
    const std::int32_t found = Actor ? ActorWorldFind(World, Actor) : -1;
    if (found < 0) {
        ActorWorldLog(__LINE__, kActorWorldNotFound);
        OutputDebugStringA(kActorWorldNotFound);
        OutputDebugStringA("\n");
        return 0;
    }
    // Has to precede the release of the reference, because the actor may no longer exist
    // afterwards.
    if (World->ActorCells) CellMap_ReleaseActor(Actor);
    // The world's reference; the actor may be gone after this.
    kvActor* dropped = Actor;
    kvActor_Destroy(&dropped);
    // With four actors and index 1 removed, last is 3: entry 3 moves to slot 1, slot 3 is cleared,
    // and the moved actor's WorldIndex becomes 1.
    const std::int32_t last = --World->NumActors;
    World->Actors[found] = World->Actors[last];
    World->Actors[last] = {};
    // When the removed actor was the last one, its slot has just been cleared and holds no actor
    // to update.
    if (found != last) World->Actors[found].Actor->WorldIndex = found;
    return 1;
}

std::int32_t kvWorld_SetActorFlags(kvWorld* World, kvActor* Actor, std::uint32_t RenderFlags) {
    if (!World) return 0;
    ActorWorldLock lock(World);
    const std::int32_t found = Actor ? ActorWorldFind(World, Actor) : -1;
    if (found < 0) {
        ActorWorldLog(__LINE__, kActorWorldNotFound);
        return 0;
    }
    // Replaces the render flags as a whole; the UserFlags given to kvWorld_AddActor stay.
    World->Actors[found].Flags = RenderFlags;
    return 1;
}

namespace {
// Truncated to an integer first; values no integer holds give 0 rather than undefined bits.
std::uint32_t FogWorldChannel(float value) {
    // A NaN fails both comparisons and so gives 0 as well.
    if (!(value > -2147483648.0f && value < 2147483648.0f)) return 0;
    // Keeps the low byte and does not saturate: 255.9 gives 255, but 256 gives 0 and 300 gives 44.
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(value)) & 0xFF;
}
}  // namespace

// Switching the fog off needs no colour and returns early, so the stored colour and distances
// remain.
std::int32_t kvWorld_SetFog(kvWorld* World, std::int32_t Enable, const kvVector3* Colour, float Start, float End) {
    if (!World || (Enable && !Colour)) return 0;
    World->FogEnabled = Enable ? 1 : 0;
    if (!Enable) return 1;
    // X, Y and Z become red, green and blue: (255, 128, 0) is stored as 0xFF8000.
    World->FogColour = FogWorldChannel(Colour->X) << 16 | FogWorldChannel(Colour->Y) << 8 | FogWorldChannel(Colour->Z);
    // Written so that a NaN takes the lower limit.
    if (!(Start >= 100.0f)) Start = 100.0f;
    if (Start > 1600.0f) Start = 1600.0f;
    // Start ends up in 100 to 1600 and End in 1600 to 35000, so at this stage End is never below
    // Start. A request of 50 and 900 becomes 100 and 1600.
    if (!(End >= 1600.0f)) End = 1600.0f;
    if (End > 35000.0f) End = 35000.0f;
    // Applied last, so the renderer's limit overrides the bounds above: with the initial 30000, an
    // End of 40000 is first cut to 35000 and then to 30000.
    const float limit = kvWorld_GetMaxFogDistance();
    if (End > limit) End = limit;
    World->FogStart = Start;
    World->FogEnd = End;
    // The worlds set into a terrain take the terrain world's fog.
    if (World->UsesTerrain && World->Terrain)
        kvTerrain_SetFog(World->Terrain, World->FogEnabled, World->FogColour, World->FogStart, World->FogEnd);
    return 1;
}

void kvWorld_SetDirectionalLight(kvWorld* World, const kvVector3* Direction, const float* Colour) {
    if (!World) return;
    const float length = Direction ? kvVector3_Length(Direction) : 0.0f;
    // The threshold keeps the division below away from zero. A direction of (0, 3, 4) has length 5
    // and is stored as (0, 0.6, 0.8).
    if (length > 0.01f) {
        World->LightEnabled = 1;
        kvVector3_Scale(Direction, 1.0f / length, &World->LightDirection);
    } else {
        World->LightEnabled = 0;
        // LightDirection stays a unit vector even while the light is off.
        World->LightDirection = {0.0f, 1.0f, 0.0f};
    }
    // Reads four floats and applies whether the light is on or off; null keeps the previous
    // colour.
    if (Colour) std::copy(Colour, Colour + 4, World->LightColour);
}

std::int32_t kvWorld_SetEnvironmentMapMode(kvWorld* World, std::int32_t Value, std::int32_t Mode) {
    if (!World) return 0;
    World->EnvMapValue = Value;
    World->EnvMapMode = Mode;
    return 1;
}

bool kvWorld_CreateRef(kvWorld* World) {
    if (!World) return false;
    ++World->RefCount;
    return true;
}

bool kvWorld_AttachAll(kvWorld* World, DRV_Driver* Driver, float Gamma) {
    if (!World) return false;
    // The error log doubles as a trace here: the "started" entry is written on success too, and
    // only the "failed" entry reports an error.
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

bool kvWorld_UsesTerrain(const kvWorld* World) { return World && World->UsesTerrain != 0; }
kvTerrain* kvWorld_GetTerrain(const kvWorld* World) { return World ? World->Terrain : nullptr; }
std::int32_t kvWorld_AddVegetation(kvWorld* World, const kvVector3* Position, float Size, float Height, float Density,
                                   kvBitmap* Bitmap, kvActor* Actor, const float* Colour) {
    // The flag, the terrain object and its quad tree must all be present. Bitmap, Actor and Colour
    // are passed on unchecked.
    if (!World || !World->UsesTerrain || !World->Terrain || !World->Terrain->QuadTree || !Position) return -1;
    return kvTerrain_AddVegetation(World->Terrain, Position, Size, Height, Density, Bitmap, Actor, Colour);
}

std::int32_t kvWorld_NeedsTerrain(const kvWorld* World) {
    return World && World->Terrain ? World->TerrainNeeded : 0;
}

namespace {
// These settings belong to the process, not to a world, so a change reaches every world that reads
// them later.
float g_maxFogDistance = 30000.0f;
std::uint8_t g_vertexLighting = 0;
std::uint8_t g_textureScaleShift = 0;
LightmapFaceRecord g_lightmapFaceRecord{};
}  // namespace

// Worlds whose fog is already set keep their stored end distance; the new limit takes effect at
// the next kvWorld_SetFog.
void kvWorld_SetMaxFogDistance(float Distance) { g_maxFogDistance = Distance; }
float kvWorld_GetMaxFogDistance() { return g_maxFogDistance; }

// The single & is deliberate in effect: both setters run even when one returns 0, which && would
// not ensure. It also relies on success being reported as 1, since 2 & 1 would give 0.
std::int32_t World_SetRenderEngine(kvEngine* Engine) { return Light_SetEngine(Engine) & Surf_SetEngine(Engine); }
std::int32_t World_SetRenderWorld(kvWorld* World) {
    // A null world is passed on to all three setters, with a null BSP for the last.
    return Light_SetWorld(World) & Surf_SetWorld(World) & Surf_SetKBSP(World ? World->BSP : nullptr);
}
std::int32_t World_SetRenderBSP(KBSP_Data* BSPData) { return Light_SetKBSP(BSPData); }

void World_SetDetail(std::uint8_t VertexLighting, std::uint8_t TextureScaleShift) {
    g_vertexLighting = VertexLighting;
    g_textureScaleShift = TextureScaleShift;
}
std::uint8_t World_GetVertexLighting() { return g_vertexLighting; }
std::uint8_t World_GetTextureScaleShift() { return g_textureScaleShift; }

// Each call returns the same record, so its contents are those of the last face written to it.
LightmapFaceRecord* World_GetLightmapFaceRecord() { return &g_lightmapFaceRecord; }

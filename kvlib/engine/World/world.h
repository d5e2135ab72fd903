// The engine world record. A stand-in: the world subsystem's own work replaces the
// insides (BSP data, bitmaps, lights); this keeps an empty box, its actors and its fog.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/World/light.h"

struct kvActor;
struct kvBitmap;

// The world's textures: one entry per texture name, each holding one bitmap reference and
// the render frame in which it was last drawn.
struct WBitmapPool_Entry {
    std::string Name;
    kvBitmap* Bitmap;
    std::int32_t LastDrawnFrame;  // 0 until drawn
};

struct WBitmapPool {
    std::vector<WBitmapPool_Entry> Entries;

    static WBitmapPool* createEmpty();  // null when out of memory
    static void destroy(WBitmapPool* Pool);  // drops every bitmap reference; null is ignored
    // Appends an entry and takes one reference of the bitmap; false for a null pool or bitmap.
    static bool addEntry(WBitmapPool* Pool, const char* Name, kvBitmap* Bitmap);
    // First entry whose name has the same length and matches ignoring case, or null.
    static kvBitmap* findBitmap(WBitmapPool* Pool, const char* Name);
    static WBitmapPool_Entry* findEntryByBitmap(WBitmapPool* Pool, const kvBitmap* Bitmap);
};

struct kvWorld_ActorEntry {
    kvActor* Actor;
    std::uint32_t Flags;
    std::uint32_t UserFlags;
};

struct kvWorld {
    float BoxSize;  // an empty world is a box of this many units
    std::int32_t CreateFlags;
    std::int32_t BitmapsChanged;  // set when the engine takes the world
    std::vector<kvWorld_ActorEntry> Actors;
    std::int32_t FogOn;
    float FogColour[3];  // r, g, b in 0..255
    float FogStart;
    float FogEnd;
    WBitmapPool* BitmapPool;    // owned; null for a world without textures
    std::int32_t CurrentFrame;  // render frame number, 1 at creation
    KBSP_Data* BSPData;         // not owned: the stand-in loads no file, whoever installs it frees it
    DynamicLight DynamicLights[kvWorld_MaxDynamicLights];
};

// Without a file: an empty world. Null for a file, which nothing here can load yet.
kvWorld* kvWorld_WorldCreate(const char* File, std::int32_t Flags);
void kvWorld_Free(kvWorld* World);  // null is ignored; the actors stay their owners'

// False for a null world or actor, or an actor already in the world.
bool kvWorld_AddActor(kvWorld* World, kvActor* Actor, std::uint32_t Flags, std::uint32_t UserFlags);
// False when the actor is not in the world.
bool kvWorld_RemoveActor(kvWorld* World, kvActor* Actor);

// The world's texture of that name, or null (a world without textures has none).
kvBitmap* kvWorld_FindBitmapByName(kvWorld* World, const char* Name);
// True when the pool entry holding the bitmap was drawn in the world's current frame.
bool kvWorld_BitmapIsVisible(kvWorld* World, const kvBitmap* Bitmap);

// Colour: three floats r, g, b; null is black.
bool kvWorld_SetFog(kvWorld* World, bool On, const float* Colour, float Start, float End);

// The six render statistics of the world's last pass, in the order the engine's statistics
// line shows them (nodes, leaves and user polygons, each of the render walk and of the
// user-polygon walk), and the ray, box and contents queries counted by the collision
// queries. Stand-ins until the render pass and the queries count: all read 0.
void kvWorld_GetRenderStatistics(const kvWorld* World, std::int32_t Counters[6]);
void kvWorld_ResetRenderStatistics(kvWorld* World);
void kvWorld_GetQueryCounters(std::int32_t Counters[3]);
void kvWorld_ResetQueryCounters();

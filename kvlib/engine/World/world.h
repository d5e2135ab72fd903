// The engine world record. A stand-in: the world subsystem's own work replaces the
// insides (BSP data, bitmaps, lights); this keeps an empty box, its actors and its fog.
#pragma once

#include <cstdint>
#include <vector>

struct kvActor;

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
};

// Without a file: an empty world. Null for a file, which nothing here can load yet.
kvWorld* kvWorld_WorldCreate(const char* File, std::int32_t Flags);
void kvWorld_Free(kvWorld* World);  // null is ignored; the actors stay their owners'

// False for a null world or actor, or an actor already in the world.
bool kvWorld_AddActor(kvWorld* World, kvActor* Actor, std::uint32_t Flags, std::uint32_t UserFlags);
// False when the actor is not in the world.
bool kvWorld_RemoveActor(kvWorld* World, kvActor* Actor);

// Colour: three floats r, g, b; null is black.
bool kvWorld_SetFog(kvWorld* World, bool On, const float* Colour, float Start, float End);

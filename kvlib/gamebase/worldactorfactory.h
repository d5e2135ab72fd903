// The world-actor factory: world actors (category 3), the four actor-side world effects
// (category 7: glider and ambient-character systems, spectator cameras, decoration-actor
// spawners) and missions (category 14). The type id picks the class, the record size
// its constructor; a few records are converted first and a few kinds change the world
// instead of making an object. Every creation of categories 3 and 7 is announced, null
// included; missions are announced for type 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "gamebase/componentfactory.h"

// Null for other categories, for kinds and sizes no row lists, and for the world
// actions: terrain (3, 65565) and vehicle spawn records. An EXCEPTION from a constructor
// or from the terrain set-up passes to the caller.
COMPONENT* CreateWorldActor(HOSTCONTEXT* context, std::uint32_t category, std::uint32_t typeId,
                            std::uint32_t objectId, std::int32_t size, const std::byte* record, float creationTime);
// The 96 type ids the creator is registered under (1 twice).
bool ListWorldActorTypeIds(std::int32_t& count, std::unique_ptr<std::int32_t[]>& ids);

// True when the factory makes a world actor (category 3) of the type from a record of
// the size, in some role; the type id list names a few types nothing makes.
bool MakesWorldActor(std::uint32_t typeId, std::int32_t size);

// True for creation records that hold addresses in this machine's memory (the item
// handed to a server world item, the scripted actors' names and model, a spawn wave's
// name, a text decal, a drone's controller): only the world's own content makes them,
// and a peer's bytes in their place would be taken as addresses.
bool HoldsLocalPointers(std::uint32_t typeId, std::int32_t size);


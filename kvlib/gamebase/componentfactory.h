// The process-wide registry of object creators, keyed by type id. The object
// factories hand in their creators once at host start; every object made by
// (category, type id) is asked for here.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "base/hashlist.h"
#include "gamebase/component.h"

struct HOSTCONTEXT;

// Makes the object for (category, type id) from a creation record of size bytes (data
// may be null when the kind takes none), or null for a pair the creator does not make.
using CREATEFUNCTION = COMPONENT* (*)(HOSTCONTEXT* context, std::uint32_t category, std::uint32_t typeId,
                                      std::uint32_t id, std::int32_t size, const std::byte* data, float creationTime);
// Hands out a new array of the type ids the create operation serves and its length;
// false when there is no valid list.
using LISTFUNCTION = bool (*)(std::int32_t& count, std::unique_ptr<std::int32_t[]>& ids);

// What one object factory hands over at registration; freed right after.
struct CREATORRECORD {
    CREATEFUNCTION create = nullptr;
    LISTFUNCTION listTypeIds = nullptr;
};

// An object factory's maker: a new record, or null when it has none.
using CREATORMAKER = CREATORRECORD* (*)();

// One chain entry: the creator registered under the node's key.
class CREATORNODE : public HASHNODE {
public:
    CREATORNODE(std::int32_t typeId, CREATEFUNCTION create);
    CREATEFUNCTION create;
};

class COMPONENTFACTORY : public HASHLIST {
public:
    static constexpr int Buckets = 1024;

    COMPONENTFACTORY();

    // Registers the creators of the five object factories, in their fixed order.
    void RegisterAll();
    // The same over the given makers, in their order.
    void RegisterAll(std::span<const CREATORMAKER> makers);
    // Frees the registry with every entry and leaves the pointer null; a null pointer
    // is left alone.
    static void Destroy(COMPONENTFACTORY*& registry);
};

// The process's registry pointer: created on the first call (once, whichever thread
// gets there first) and released at process exit; null after COMPONENTFACTORY::Destroy.
COMPONENTFACTORY*& GetComponentFactory();

// The first object a creator makes for (category, type id), asked in chain order from
// the first entry of that type id on; null when the registry is null or none makes it.
COMPONENT* CreateComponent(COMPONENTFACTORY* registry, HOSTCONTEXT* context, std::uint32_t category,
                           std::uint32_t typeId, std::uint32_t id, std::int32_t size, const std::byte* data,
                           float creationTime);

void DestroyCreatorRecord(CREATORRECORD* record);
// Walk callback: stores pointer at the cursor (a void*** in disguise), moves the cursor
// on by one pointer and answers true.
bool AppendPointer(void* cursor, void* pointer);
// A log function that writes nothing.
void NullLog(const char* format, void* data);

// Told of objects made by the weapon, world-actor and interface factories: Notify(3, 16,
// {u32 category, u32 type id, object or null}). The client adds no listener.
MUTEXLIST& ComponentCreatedListeners();
struct COMPONENTANNOUNCEMENT {
    std::uint32_t category;
    std::uint32_t typeId;
    void* object;
};
void AnnounceComponent(std::uint32_t category, std::uint32_t typeId, void* object);

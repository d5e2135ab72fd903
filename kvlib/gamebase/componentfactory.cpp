#include "gamebase/componentfactory.h"

#include <cstdlib>
#include <mutex>
#include <new>

#include "gamebase/objectfactories.h"
#include "host/errorlog.h"

namespace {

// The host's order: content records, world actors, weapons, interface, effects.
constexpr CREATORMAKER componentfactory_Makers[] = {
    MakeContentCreator, MakeWorldActorCreator, MakeWeaponCreator, MakeInterfaceCreator, MakeWorldGfxCreator,
};

// A plain global, so that the reference handed out stays valid to the very end of the
// process, after the release at exit too.
COMPONENTFACTORY* componentfactory_Registry = nullptr;
std::once_flag componentfactory_Once;

void componentfactory_ReleaseAtExit() { COMPONENTFACTORY::Destroy(componentfactory_Registry); }

// The table's bucket of a key, as the table computes it (magnitude, so the most
// negative key has one too).
int componentfactory_BucketOf(std::int32_t key, int bucketCount) {
    const auto raw = static_cast<std::uint32_t>(key);
    const std::uint32_t magnitude = key < 0 ? 0u - raw : raw;
    return static_cast<int>(magnitude % static_cast<std::uint32_t>(bucketCount));
}

struct componentfactory_RecordDeleter {
    void operator()(CREATORRECORD* record) const { DestroyCreatorRecord(record); }
};

}  // namespace

CREATORNODE::CREATORNODE(std::int32_t typeId, CREATEFUNCTION create) : create(create) { key = typeId; }

COMPONENTFACTORY::COMPONENTFACTORY() : HASHLIST(Buckets) {}

void COMPONENTFACTORY::RegisterAll() { RegisterAll(componentfactory_Makers); }

void COMPONENTFACTORY::RegisterAll(std::span<const CREATORMAKER> makers) {
    for (std::size_t index = 0; index < makers.size(); ++index) {
        if (!makers[index]) continue;
        const std::unique_ptr<CREATORRECORD, componentfactory_RecordDeleter> record(makers[index]());
        if (!record) continue;  // a factory without creators yet
        if (!record->create || !record->listTypeIds) {
            LogMessage("@WCOMPONENTFACTORY : Factory %zu hands in an incomplete creator record", index + 1);
            continue;
        }
        std::int32_t count = 0;
        std::unique_ptr<std::int32_t[]> ids;
        bool listed = false;
        try {
            listed = record->listTypeIds(count, ids);
        } catch (const std::bad_alloc&) {
            listed = false;
        }
        if (!listed || count < 0 || (count > 0 && !ids)) {
            LogMessage("@WCOMPONENTFACTORY : Type id list of factory %zu failed, none of its objects can be made",
                       index + 1);
            continue;
        }
        for (std::int32_t i = 0; i < count; ++i) InsertNode(new CREATORNODE(ids[i], record->create));
    }
}

void COMPONENTFACTORY::Destroy(COMPONENTFACTORY*& registry) {
    COMPONENTFACTORY* doomed = registry;
    registry = nullptr;
    delete doomed;  // the table's destructor takes the locks and deletes every entry
}

COMPONENTFACTORY*& GetComponentFactory() {
    std::call_once(componentfactory_Once, [] {
        componentfactory_Registry = new COMPONENTFACTORY();
        std::atexit(componentfactory_ReleaseAtExit);
    });
    return componentfactory_Registry;
}

COMPONENT* CreateComponent(COMPONENTFACTORY* registry, HOSTCONTEXT* context, std::uint32_t category,
                           std::uint32_t typeId, std::uint32_t id, std::int32_t size, const std::byte* data,
                           float creationTime) {
    if (!registry) return nullptr;
    const auto key = static_cast<std::int32_t>(typeId);
    HASHNODE* node = registry->Find(key, nullptr, nullptr);
    if (!node) return nullptr;
    const int bucket = componentfactory_BucketOf(key, registry->BucketCount());
    // Entries behind the first one of the key may serve other ids of the bucket; their
    // creators answer null for pairs they do not make.
    while (node) {
        if (auto* entry = dynamic_cast<CREATORNODE*>(node); entry && entry->create) {
            if (COMPONENT* made = entry->create(context, category, typeId, id, size, data, creationTime)) return made;
        }
        HASHNODE* successor = registry->Next(node);
        if (successor && componentfactory_BucketOf(successor->key, registry->BucketCount()) != bucket) break;
        node = successor;
    }
    return nullptr;
}

void DestroyCreatorRecord(CREATORRECORD* record) { delete record; }

bool AppendPointer(void* cursor, void* pointer) {
    void**& at = *static_cast<void***>(cursor);
    *at = pointer;
    ++at;
    return true;
}

void NullLog(const char*, void*) {}

MUTEXLIST& ComponentCreatedListeners() {
    static MUTEXLIST listeners;
    return listeners;
}

void AnnounceComponent(std::uint32_t category, std::uint32_t typeId, void* object) {
    COMPONENTANNOUNCEMENT announcement{category, typeId, object};
    ComponentCreatedListeners().Notify(3, 16, &announcement);
}

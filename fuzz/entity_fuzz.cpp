// A world file's entity block: when it builds, every set is walked and every field of every
// typed entity is read where its type puts it; each reference must land on something the
// world owns.
#include <cstring>
#include <set>

#include "base/textcase.h"
#include "engine/World/entity.h"
#include "engine/World/world.h"
#include "fuzz/fuzzsupport.h"

namespace entity_fuzz {

// The contents are never looked at; only the addresses of the four elements matter, 32 bytes
// apart.
struct Record {
    std::int64_t words[4];
};
Record records[4];

// Copies the bytes out instead of casting the pointer, so neither alignment nor aliasing matters.
// The caller must have checked that the field lies inside Data.
template <typename T>
T At(const kvEntity& entity, const kvEntity_Field& field) {
    T value;
    std::memcpy(&value, entity.Data.get() + field.Offset, sizeof value);
    return value;
}

// An entity without a type must have no data either. The blocks are the data addresses of all the
// world's entities, the targets a class field may have.
void CheckEntity(const kvEntity& entity, const std::set<const void*>& blocks) {
    if (!entity.Type) {
        FUZZ_CHECK(entity.Data == nullptr);
        return;
    }
    FUZZ_CHECK(entity.Data != nullptr);
    for (const kvEntity_Field& field : entity.Type->Fields) {
        FUZZ_CHECK(field.Offset >= 0 && field.Type != nullptr);
        // Has to precede the reads below: with a DataLength of 12, a field of size 8 fits at
        // offset 4 but not at 8.
        FUZZ_CHECK(field.Offset + field.Type->Size <= entity.Type->DataLength);
        FUZZ_CHECK(field.Offset % field.Type->Alignment == 0);
        FUZZ_CHECK(kvEntityType_FindField(entity.Type, field.Name.c_str()) != nullptr);
        switch (field.Type->Kind) {
        case kvEntity_KindString: {
            const char* text = At<const char*>(entity, field);
            // Finding the length walks to the terminator, so a string that lacks one shows up as a
            // read beyond its memory.
            if (text) FUZZ_CHECK(std::strlen(text) < (std::size_t{1} << 31));
            break;
        }
        case kvEntity_KindModel: {
            const void* record = At<const void*>(entity, field);
            bool known = record == nullptr;
            // Only the start of a record counts; an address 8 bytes into one is refused.
            for (const Record& r : records) known = known || record == &r;
            FUZZ_CHECK(known);
            break;
        }
        case kvEntity_KindClass: {
            const void* block = At<const void*>(entity, field);
            FUZZ_CHECK(block == nullptr || blocks.count(block) == 1);
            break;
        }
        // A plain pointer has nothing in the world to refer to, so it must be null.
        case kvEntity_KindPtr: FUZZ_CHECK(At<const void*>(entity, field) == nullptr); break;
        default: {
            float first = At<float>(entity, field);
            (void)first;
        }
        }
    }
}

}  // namespace entity_fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace entity_fuzz;
    kvWorld* world = kvWorld_WorldCreate(nullptr, 0);
    FUZZ_CHECK(world != nullptr);
    const kvEntity_ModelTable table{records, sizeof(Record), 4};
    // A refused block must leave no partial state behind: no entities and no set to look up.
    if (!kvWorld_EntityInit(world, data, size, &table)) {
        FUZZ_CHECK(world->Entities == nullptr);
        FUZZ_CHECK(kvWorld_GetEntitySet(world, nullptr) == nullptr);
        kvWorld_Free(world);
        return 0;
    }
    // The build can succeed and still leave no entities, in which case only the freeing remains.
    if (world->Entities) {
        const kvWorld_Entities& all = *world->Entities;
        FUZZ_CHECK(all.NumSets >= 1 && all.NumSets <= kvWorld_MaxEntitySets);
        // Collected in full before the first check, because a class field may refer to an entity
        // that the walk reaches later.
        std::set<const void*> blocks;
        for (const auto& entity : all.All)
            if (entity->Data) blocks.insert(entity->Data.get());
        kvEntitySet* everything = kvWorld_GetEntitySet(world, nullptr);
        FUZZ_CHECK(everything == all.Sets[0].Set);
        std::size_t inClasses = 0;
        for (std::int32_t i = 0; i < all.NumSets; ++i) {
            kvEntitySet* set = all.Sets[i].Set;
            // Set 0 holds everything and is fetched with a null name, so only the sets after it
            // are looked up by name.
            if (i > 0) FUZZ_CHECK(kvWorld_GetEntitySet(world, all.Sets[i].Name) == set);
            std::size_t walked = 0;
            for (kvEntity* e = kvEntitySet_GetNextEntity(set, nullptr); e; e = kvEntitySet_GetNextEntity(set, e)) {
                // Bounds the walk if the chain loops: with three entities, a fourth step fails
                // instead of running forever.
                FUZZ_CHECK(++walked <= all.All.size());
                if (i > 0) FUZZ_CHECK(e->Type && EqualsIgnoreCase(e->Type->Name.c_str(), all.Sets[i].Name));
                CheckEntity(*e, blocks);
            }
            FUZZ_CHECK(walked == set->Entities.size());
            if (i > 0) inClasses += walked;
        }
        FUZZ_CHECK(kvEntitySet_GetCount(everything) == static_cast<std::int32_t>(all.All.size()));
        // Untyped entities are in no class set, so the sum may fall short: five entities with two
        // untyped give at most three.
        FUZZ_CHECK(inClasses <= all.All.size());
    }
    kvWorld_Free(world);
    return 0;
}

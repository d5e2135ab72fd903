// The level's entities: the key/value pairs of a world file's entity block, the small type
// system the level declares for them, each entity's typed data block, and the sets of
// entities by class that game code walks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct kvWorld;

// Type kinds; a class type is one the level declares.
constexpr std::int32_t kvEntity_KindInt = 0;
constexpr std::int32_t kvEntity_KindFloat = 1;
constexpr std::int32_t kvEntity_KindColor = 2;
constexpr std::int32_t kvEntity_KindPoint = 3;
constexpr std::int32_t kvEntity_KindString = 4;
constexpr std::int32_t kvEntity_KindModel = 5;
constexpr std::int32_t kvEntity_KindClass = 6;
constexpr std::int32_t kvEntity_KindPtr = 7;
constexpr std::int32_t kvEntity_KindQuaternion = 8;

constexpr std::int32_t kvWorld_MaxEntitySets = 256;

struct kvEntity_Type;

struct kvEntity_Field {
    std::string Name;
    kvEntity_Type* Type;
    std::int32_t Offset;  // into the data block
};

struct kvEntity_Type {
    std::string Name;
    std::int32_t Kind;
    std::int32_t Size;       // what a field of this type takes inside another type
    std::int32_t Alignment;
    std::int32_t DataLength;  // of one entity's data block (class types; 0 for the others)
    std::vector<kvEntity_Field> Fields;  // declaration order; a later field of a name hides an earlier
    std::unordered_map<std::string, std::size_t> FieldIndex;  // lower-case name -> newest field
};

// Key and value as the file gives them, without the terminating zero.
struct kvEntity_Pair {
    std::string Key;
    std::string Value;
};

struct kvEntity {
    std::vector<kvEntity_Pair> Pairs;  // file order
    kvEntity_Type* Type;               // null: the entity's class names no type
    std::unique_ptr<std::byte[]> Data;  // Type->DataLength bytes (at least one); null without a type
};

// The entities of one class (or all of them) in file order, with the walk's cursor.
struct kvEntitySet {
    std::vector<kvEntity*> Entities;
    std::ptrdiff_t Cursor = -1;  // index of the entity last returned, -1 for none
};

struct kvWorld_EntitySetEntry {
    const char* Name;  // the class type's name; null for entry 0, the set of all entities
    kvEntitySet* Set;
};

// Where model fields point: Count records (at most 256) of Stride bytes from Records.
struct kvEntity_ModelTable {
    void* Records;
    std::size_t Stride;
    std::int32_t Count;
};

// What a world keeps of its entity block; made by kvWorld_EntityInit, freed by kvWorld_EntityFree.
struct kvWorld_Entities {
    std::vector<std::unique_ptr<kvEntity>> All;
    std::vector<std::unique_ptr<kvEntity_Type>> Types;  // oldest first; names resolve to the newest
    std::unordered_map<std::string, kvEntity_Type*> TypeIndex;  // lower-case name -> newest type
    std::vector<std::unique_ptr<kvEntitySet>> OwnedSets;
    kvWorld_EntitySetEntry Sets[kvWorld_MaxEntitySets];
    std::int32_t NumSets;
};

// Null gives the first entity. After the entity the cursor is on, the next one; after any
// other entity of the set, the one after it. Null after the last and for a stranger.
kvEntity* kvEntitySet_GetNextEntity(kvEntitySet* Set, kvEntity* Entity);
std::int32_t kvEntitySet_GetCount(const kvEntitySet* Set);

void* kvEntity_GetUserData(kvEntity* Entity);  // null for an entity without a type
kvEntity_Type* kvEntity_GetType(kvEntity* Entity);
// The value of the entity's first pair with that key (ignoring case), or null.
const char* kvEntity_GetValue(const kvEntity* Entity, const char* Key);
// The type's field of that name (ignoring case; the last declared of a name), or null.
const kvEntity_Field* kvEntityType_FindField(const kvEntity_Type* Type, const char* Name);

/*
 * Turns a level's entity block into entities with typed data blocks, and answers lookups on them
 * afterwards. kvWorld_EntityInit drives the load in a fixed order: read the key/value pairs,
 * declare the built-in and level types, fill the data blocks, then group the entities into sets.
 * Each stage works on one kvWorld_Entities and relies on what the stages before it left there. The
 * world receives that object only after the last stage, so a failed load leaves the world without
 * entities. Data blocks and sets hold plain pointers into the same object, which stay good until
 * kvWorld_EntityFree.
 */
#include "engine/World/entity.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cstring>
#include <limits>
#include <new>
#include <span>
#include <string_view>

#include "base/textcase.h"
#include "engine/Engine/kverrorlog.h"
#include "engine/World/world.h"

namespace kventity_build {

// Failures go to the engine error ring without a message, as every engine stage does.
void Fail(int line) { kvErrorLog_Record(-1, "kvlib/engine/World/entity", "RELEASE", line, "", nullptr); }
// The comma expression records the failure and yields false, so a caller can return it directly.
// It has to be a macro for __LINE__ to be the line of the failing check.
#define KVENTITY_FAIL() (::kventity_build::Fail(__LINE__), false)

// A level's data blocks together may take this much; more is a broken or hostile file.
constexpr std::size_t kMaxDataBytes = std::size_t{256} << 20;

// Every read past the end fails and keeps the reader failed.
class Reader {
public:
    explicit Reader(std::span<const std::byte> data) : data_(data) {}
    bool I32(std::int32_t* out) {
        *out = 0;
        // pos_ never passes the end, so the subtraction cannot wrap; comparing pos_ + 4 with the
        // size would lose that guarantee.
        if (data_.size() - pos_ < 4) return false;
        std::uint32_t value = 0;
        // Assembled low byte first whatever the machine's byte order: 2C 01 00 00 gives 300.
        for (std::size_t i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(data_[pos_ + i]) << (8 * i);
        pos_ += 4;
        *out = static_cast<std::int32_t>(value);
        return true;
    }
    // A length-prefixed text: the length counts a terminating zero, which must be there.
    bool Text(std::string* out) {
        std::int32_t length = 0;
        // The test for length < 1 must come before the cast, which would turn a negative length
        // into a huge unsigned one.
        if (!I32(&length) || length < 1 || static_cast<std::size_t>(length) > Left()) return false;
        const std::byte* bytes = data_.data() + pos_;
        if (bytes[length - 1] != std::byte{0}) return false;
        out->assign(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length - 1));
        pos_ += static_cast<std::size_t>(length);
        return true;
    }
    std::size_t Left() const { return data_.size() - pos_; }

private:
    std::span<const std::byte> data_;
    std::size_t pos_ = 0;
};

// What the rest of the engine compares: the text up to its first zero byte.
std::string_view CText(const std::string& s) { return std::string_view(s.c_str()); }

// TypeIndex, FieldIndex and byName all hold keys in this form, so storing and finding must both go
// through it or names that differ in case stop matching.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = AsciiLower(c);
    return out;
}

const kvEntity_Pair* FirstPair(const kvEntity& entity, std::string_view key) {
    for (const kvEntity_Pair& pair : entity.Pairs)
        if (EqualsIgnoreCase(CText(pair.Key), key)) return &pair;
    return nullptr;
}

bool ReadEntities(std::span<const std::byte> block, kvWorld_Entities& out) {
    Reader reader(block);
    std::int32_t count = 0;
    // Each entity takes at least its pair count, so the block bounds what is reserved.
    if (!reader.I32(&count) || count < 0 || static_cast<std::size_t>(count) > reader.Left() / 4)
        return KVENTITY_FAIL();
    out.All.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        auto entity = std::make_unique<kvEntity>();
        entity->Type = nullptr;
        std::int32_t pairs = 0;
        // A pair takes two lengths and two zero bytes at the least.
        if (!reader.I32(&pairs) || pairs < 0 || static_cast<std::size_t>(pairs) > reader.Left() / 10)
            return KVENTITY_FAIL();
        entity->Pairs.resize(static_cast<std::size_t>(pairs));
        for (kvEntity_Pair& pair : entity->Pairs) {
            if (!reader.Text(&pair.Key) || !reader.Text(&pair.Value)) return KVENTITY_FAIL();
        }
        out.All.push_back(std::move(entity));
    }
    return true;
}

kvEntity_Type* FindType(kvWorld_Entities& all, std::string_view name) {
    auto found = all.TypeIndex.find(Lower(name));
    return found == all.TypeIndex.end() ? nullptr : found->second;
}

// Types are held through unique_ptr, so the returned pointer survives growth of the vector. An
// older type of the same name stays owned in Types, and pointers to it stay valid, though FindType
// no longer returns it.
kvEntity_Type* MakeType(kvWorld_Entities& all, std::string_view name, std::int32_t kind, std::int32_t size,
                        std::int32_t alignment) {
    auto type = std::make_unique<kvEntity_Type>();
    type->Name = std::string(name);
    type->Kind = kind;
    type->Size = size;
    type->Alignment = alignment;
    type->DataLength = 0;
    kvEntity_Type* made = type.get();
    all.Types.push_back(std::move(type));
    all.TypeIndex[Lower(name)] = made;  // the newest of a name is the one found
    return made;
}

bool IsTypedef(const kvEntity& entity) {
    const kvEntity_Pair* classname = FirstPair(entity, "classname");
    return classname && EqualsIgnoreCase(CText(classname->Value), "%typedef%");
}

// Works in two passes so that a field may name a class declared further on, or its own class. This
// is possible because a class field is a pointer of 8 bytes, whose size is known before the class
// itself is laid out.
bool DeclareTypes(kvWorld_Entities& all) {
    MakeType(all, "int", kvEntity_KindInt, 4, 4);
    MakeType(all, "float", kvEntity_KindFloat, 4, 4);
    MakeType(all, "color", kvEntity_KindColor, 16, 4);
    MakeType(all, "point", kvEntity_KindPoint, 12, 4);
    MakeType(all, "string", kvEntity_KindString, 8, 8);
    MakeType(all, "ptr", kvEntity_KindPtr, 8, 8);
    MakeType(all, "model", kvEntity_KindModel, 8, 8);
    MakeType(all, "quaternion", kvEntity_KindQuaternion, 16, 4);

    for (const auto& entity : all.All) {
        if (!IsTypedef(*entity)) continue;
        const kvEntity_Pair* name = FirstPair(*entity, "%typename%");
        if (!name || CText(name->Value).empty()) return KVENTITY_FAIL();
        MakeType(all, CText(name->Value), kvEntity_KindClass, 8, 8);
    }
    for (const auto& entity : all.All) {
        if (!IsTypedef(*entity)) continue;
        // The first pass refused typedefs without a type name and registered the others, so
        // neither lookup can come back null here.
        kvEntity_Type* type = FindType(all, CText(FirstPair(*entity, "%typename%")->Value));
        // Starts from the length reached so far: typedefs that share a name all resolve to the
        // newest type, and their fields are laid out one after another in it.
        std::int64_t length = type->DataLength;
        for (const kvEntity_Pair& pair : entity->Pairs) {
            const std::string_view key = CText(pair.Key);
            if (EqualsIgnoreCase(key, "classname") || EqualsIgnoreCase(key, "%typename%")) continue;
            kvEntity_Type* fieldType = FindType(all, CText(pair.Value));
            if (!fieldType) return KVENTITY_FAIL();
            const std::int64_t align = fieldType->Alignment;
            // Rounds length up to the next multiple of align. A point followed by a string: the
            // point takes 0 to 12, then (12 + 7) / 8 * 8 puts the string at 16 and length becomes
            // 24.
            const std::int64_t offset = (length + align - 1) / align * align;
            length = offset + fieldType->Size;
            // The sums are done in 64 bits so that this test sees the true length before it is
            // narrowed to the int32 fields.
            if (length > std::numeric_limits<std::int32_t>::max()) return KVENTITY_FAIL();
            type->Fields.push_back({std::string(key), fieldType, static_cast<std::int32_t>(offset)});
            // An index is kept instead of a pointer because Fields may move its elements as it
            // grows.
            type->FieldIndex[Lower(key)] = type->Fields.size() - 1;
        }
        type->DataLength = static_cast<std::int32_t>(length);
    }
    return true;
}

void PutFloat(std::byte* at, float value) { std::memcpy(at, &value, 4); }
void PutPointer(std::byte* at, const void* value) { std::memcpy(at, &value, sizeof value); }

std::string_view SkipSpace(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    return text.substr(i);
}

// Reads one decimal number as the C library's scanning does (leading blanks, a sign),
// independent of the locale; the rest of the text is left in text.
template <typename Number>
bool ScanNumber(std::string_view& text, Number* out) {
    text = SkipSpace(text);
    std::string_view digits = text;
    bool minus = false;
    // std::from_chars takes no plus sign, so the sign is handled by hand. That makes the second
    // sign test below necessary: without it "--5" would be read as 5 with a minus and negated
    // twice.
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
        minus = digits[0] == '-';
        digits.remove_prefix(1);
    }
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) return false;  // one sign at most
    Number value{};
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc{}) return false;
    if (minus) value = -value;
    *out = value;
    // end lies in the same characters text views, so the distance from text.data() covers the sign
    // as well: "-12 7" leaves " 7".
    text = text.substr(static_cast<std::size_t>(end - text.data()));
    return true;
}

// Scans in 64 bits so that 3000000000 is refused instead of wrapping. Text after the number is no
// error ("12abc" gives 12), and on failure the caller's text stays untouched because the scan runs
// on a copy.
bool ScanInt(std::string_view& text, std::int32_t* out) {
    std::int64_t wide = 0;
    std::string_view rest = text;
    if (!ScanNumber(rest, &wide)) return false;
    if (wide < std::numeric_limits<std::int32_t>::min() || wide > std::numeric_limits<std::int32_t>::max()) return false;
    *out = static_cast<std::int32_t>(wide);
    text = rest;
    return true;
}

// Converting a double outside float's range is undefined in C++, so such values become infinities
// first.
float ToFloat(double value) {
    if (value > FLT_MAX) return std::numeric_limits<float>::infinity();
    if (value < -FLT_MAX) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

// Up to count floats separated by blanks; those read are stored, the rest stay zero.
void PutFloats(std::byte* at, std::string_view text, int count) {
    // Each scan moves text past the number it read. For a point, "1 2" stores 1 and 2 and leaves
    // the third float at the zero the block was created with.
    for (int i = 0; i < count; ++i) {
        double value = 0;
        if (!ScanNumber(text, &value)) return;
        PutFloat(at + 4 * i, ToFloat(value));
    }
}

// Writes entity data in the order Run sets: every block is allocated and every name indexed before
// the first field is filled, so a field may refer to an entity that comes later in the file.
struct Filler {
    kvWorld_Entities& all;
    const kvEntity_ModelTable* models;
    std::unordered_map<std::string, kvEntity*> byName;  // lower-case "%Name%" -> first entity

    kvEntity* Named(std::string_view name) {
        auto found = byName.find(Lower(name));
        return found == byName.end() ? nullptr : found->second;
    }

    // The value names another entity, and that entity's "Model" pair holds the number, with or
    // without a leading star. "*3" gives the address Records + 3 * Stride.
    bool Model(std::byte* at, std::string_view value) {
        kvEntity* target = Named(value);
        if (!target) return KVENTITY_FAIL();
        const kvEntity_Pair* model = FirstPair(*target, "Model");
        if (!model) return KVENTITY_FAIL();
        std::string_view text = CText(model->Value);
        if (!text.empty() && text[0] == '*') text.remove_prefix(1);
        std::int32_t number = 0;
        if (!ScanInt(text, &number)) return KVENTITY_FAIL();
        // Without a table the count is 0, so the range test below refuses every number and models
        // is not dereferenced.
        const std::int32_t count = models ? std::min<std::int32_t>(models->Count, 256) : 0;
        if (number < 0 || number >= count) return KVENTITY_FAIL();
        void* record = models->Records
                           ? static_cast<std::byte*>(models->Records) + static_cast<std::size_t>(number) * models->Stride
                           : nullptr;
        PutPointer(at, record);
        return true;
    }

    // Numbers that cannot be read leave zeros and still succeed; a model or class reference that
    // cannot be resolved fails the load.
    bool Field(kvEntity& entity, const kvEntity_Field& field, const std::string& valueBytes) {
        std::byte* at = entity.Data.get() + field.Offset;
        std::string_view value = CText(valueBytes);
        switch (field.Type->Kind) {
        case kvEntity_KindInt: {
            std::int32_t number = 0;
            if (ScanInt(value, &number)) std::memcpy(at, &number, 4);
            return true;
        }
        case kvEntity_KindFloat: PutFloats(at, value, 1); return true;
        case kvEntity_KindColor: PutFloats(at, value, 3); return true;  // the fourth stays 0
        case kvEntity_KindPoint: PutFloats(at, value, 3); return true;
        case kvEntity_KindQuaternion: PutFloats(at, value, 4); return true;
        // Stores the address of the pair's own text, not a copy, so the entity's Pairs must not be
        // altered once the fields are filled.
        case kvEntity_KindString: PutPointer(at, valueBytes.c_str()); return true;
        case kvEntity_KindPtr: PutPointer(at, nullptr); return true;
        case kvEntity_KindModel: return Model(at, value);
        default: {
            // A kind outside the built-in ones is a class: the value is an entity's name and the
            // field receives that entity's data block, or null if that entity has no type.
            kvEntity* target = Named(value);
            if (!target) return KVENTITY_FAIL();
            PutPointer(at, target->Data.get());
            return true;
        }
        }
    }

    bool Run() {
        std::size_t total = 0;
        for (const auto& entity : all.All) {
            const kvEntity_Pair* classname = FirstPair(*entity, "classname");
            kvEntity_Type* type = classname ? FindType(all, CText(classname->Value)) : nullptr;
            if (!type) continue;
            // A type without fields still gets one byte, so a typed entity has a non-null block.
            const std::size_t length = std::max<std::size_t>(static_cast<std::size_t>(type->DataLength), 1);
            total += length;
            if (total > kMaxDataBytes) return KVENTITY_FAIL();
            // The trailing parentheses zero the block, which the fillers count on for missing or
            // unreadable values.
            entity->Data.reset(new (std::nothrow) std::byte[length]());
            if (!entity->Data) return KVENTITY_FAIL();
            entity->Type = type;
        }
        for (const auto& entity : all.All) {
            const kvEntity_Pair* name = FirstPair(*entity, "%Name%");
            // emplace does not overwrite, so the first entity of a repeated name is the one found.
            // Entities without a type are entered too, since a model field may refer to one.
            if (name) byName.emplace(Lower(CText(name->Value)), entity.get());
        }
        for (const auto& entity : all.All) {
            if (!entity->Type) continue;
            for (const kvEntity_Pair& pair : entity->Pairs) {
                const std::string_view key = CText(pair.Key);
                // Keys that begin with a percent sign, such as "%Name%", are not fields and must
                // be passed over before the lookup, where an unknown key fails the whole load.
                if (EqualsIgnoreCase(key, "classname") || (!key.empty() && key[0] == '%')) continue;
                const kvEntity_Field* field = kvEntityType_FindField(entity->Type, pair.Key.c_str());
                if (!field) return KVENTITY_FAIL();
                // Field has already recorded its failure, so a plain false avoids a second entry.
                if (!Field(*entity, *field, pair.Value)) return false;
            }
        }
        return true;
    }
};

// Entry 0 holds all entities, typedefs and untyped ones included. Class sets follow in the order
// their first entity appears, up to 255 of them beside entry 0.
void MakeSets(kvWorld_Entities& all) {
    auto everything = std::make_unique<kvEntitySet>();
    for (const auto& entity : all.All) everything->Entities.push_back(entity.get());
    all.Sets[0] = {nullptr, everything.get()};
    all.OwnedSets.push_back(std::move(everything));
    all.NumSets = 1;
    for (const auto& entity : all.All) {
        if (!entity->Type) continue;
        // Borrowed from the type, which the same kvWorld_Entities owns, so the name lives as long
        // as the table entry.
        const char* name = entity->Type->Name.c_str();
        kvEntitySet* set = nullptr;
        for (std::int32_t i = 1; i < all.NumSets && !set; ++i)
            if (EqualsIgnoreCase(all.Sets[i].Name, name)) set = all.Sets[i].Set;
        // A full table skips this entity and goes on, because later entities may still belong to a
        // set that exists.
        if (!set) {
            // A full table leaves the later classes in the set of all entities only.
            if (all.NumSets >= kvWorld_MaxEntitySets) continue;
            auto made = std::make_unique<kvEntitySet>();
            set = made.get();
            all.Sets[all.NumSets++] = {name, set};
            all.OwnedSets.push_back(std::move(made));
        }
        set->Entities.push_back(entity.get());
    }
}

}  // namespace kventity_build

// The old entities are freed before anything is read, so pointers into them are dead even if the
// new load fails. An absent or empty block counts as success and leaves Entities null.
bool kvWorld_EntityInit(kvWorld* World, const void* Block, std::size_t Size, const kvEntity_ModelTable* Models) {
    using namespace kventity_build;
    if (!World) return false;
    kvWorld_EntityFree(World);
    if (!Block || Size == 0) return true;
    try {
        auto all = std::make_unique<kvWorld_Entities>();
        all->NumSets = 0;
        const std::span<const std::byte> block(static_cast<const std::byte*>(Block), Size);
        if (!ReadEntities(block, *all) || !DeclareTypes(*all)) return false;
        Filler filler{*all, Models, {}};
        if (!filler.Run()) return false;
        MakeSets(*all);
        // Ownership passes to the world only here; on an earlier return or exception the
        // unique_ptr frees the partial result.
        World->Entities = all.release();
        return true;
    } catch (const std::bad_alloc&) {
        return KVENTITY_FAIL();
    }
}

// Ends the life of every entity, set, type and data block handed out for this world. Clearing the
// pointer lets a repeated call, or the one at the start of kvWorld_EntityInit, do nothing.
void kvWorld_EntityFree(kvWorld* World) {
    if (!World) return;
    delete World->Entities;
    World->Entities = nullptr;
}

// A null class name asks for the set of all entities. A class with no entities, or one that found
// the table full, gives null.
kvEntitySet* kvWorld_GetEntitySet(kvWorld* World, const char* ClassName) {
    if (!World || !World->Entities) return nullptr;
    const kvWorld_Entities& all = *World->Entities;
    if (!ClassName) return all.NumSets > 0 ? all.Sets[0].Set : nullptr;
    for (std::int32_t i = 1; i < all.NumSets; ++i)
        if (EqualsIgnoreCase(all.Sets[i].Name, ClassName)) return all.Sets[i].Set;
    return nullptr;
}

kvEntity* kvEntitySet_GetNextEntity(kvEntitySet* Set, kvEntity* Entity) {
    if (!Set) return nullptr;
    std::ptrdiff_t next = 0;
    if (Entity) {
        const auto size = static_cast<std::ptrdiff_t>(Set->Entities.size());
        // In a plain walk the cursor already sits on Entity, so each step takes constant time.
        // Nested walks over one set move the shared cursor and fall back to the search, which is
        // slower but gives the same result.
        if (Set->Cursor >= 0 && Set->Cursor < size && Set->Entities[Set->Cursor] == Entity) {
            next = Set->Cursor + 1;
        } else {
            const auto found = std::find(Set->Entities.begin(), Set->Entities.end(), Entity);
            // An entity that is not in the set yields size, which the end test below turns into
            // null.
            next = found == Set->Entities.end() ? size : (found - Set->Entities.begin()) + 1;
        }
    }
    if (next >= static_cast<std::ptrdiff_t>(Set->Entities.size())) {
        Set->Cursor = -1;
        return nullptr;
    }
    Set->Cursor = next;
    return Set->Entities[next];
}

std::int32_t kvEntitySet_GetCount(const kvEntitySet* Set) {
    return Set ? static_cast<std::int32_t>(Set->Entities.size()) : 0;
}

void* kvEntity_GetUserData(kvEntity* Entity) { return Entity ? Entity->Data.get() : nullptr; }

kvEntity_Type* kvEntity_GetType(kvEntity* Entity) { return Entity ? Entity->Type : nullptr; }

// The text belongs to the entity's pair. It also works for entities without a type, whose pairs
// are kept.
const char* kvEntity_GetValue(const kvEntity* Entity, const char* Key) {
    if (!Entity || !Key) return nullptr;
    const kvEntity_Pair* pair = kventity_build::FirstPair(*Entity, Key);
    return pair ? pair->Value.c_str() : nullptr;
}

// Used by Run during loading and open to callers later; the result points into Type->Fields, so
// that vector must not grow while it is held.
const kvEntity_Field* kvEntityType_FindField(const kvEntity_Type* Type, const char* Name) {
    if (!Type || !Name) return nullptr;
    auto found = Type->FieldIndex.find(kventity_build::Lower(Name));
    return found == Type->FieldIndex.end() ? nullptr : &Type->Fields[found->second];
}

#undef KVENTITY_FAIL

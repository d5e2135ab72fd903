// The weapon factory, category 6: the fixed weapon, item, tool and psi-power classes by
// type id, the indirection that lets a weapon definition reuse another weapon's class,
// and the custom weapons by kind. Every creation in the category is announced, null
// included, as {6, class type id, the object's component part or null}. Beside it, how a
// weapon definition row asks the registry for its weapon.
#pragma once

#include <cstdint>
#include <memory>

#include "gamebase/componentfactory.h"
#include "gamebase/creationrecord.h"

struct HOSTCONTEXT;
class COMPONENT;
class WEAPON;
namespace Def {
struct Weapon;
}

constexpr std::uint32_t WEAPONFACTORY_CATEGORY = 6;
constexpr std::uint32_t WEAPONFACTORY_INDIRECTION = 32999;
constexpr std::uint32_t WEAPONFACTORY_CUSTOM = 33000;
// A weapon definition's type id is its id plus this.
constexpr std::int32_t WEAPONFACTORY_IDBASE = 32000;

// Type 32999's record: the class of the class type id, made with this weapon id.
struct WeaponIndirectionRecord {
    static constexpr std::int32_t Size = 16;
    void* owner = nullptr;  // 8-byte slot
    std::int32_t weaponId = 0;
    std::int32_t classTypeId = 0;

    CREATIONRECORDWRITER<Size> Bytes() const;
    // False when the record is shorter than Size.
    static bool Read(const CREATIONRECORD& record, WeaponIndirectionRecord* out);
};

// Type 33000's record; the custom kind picks the class.
struct CustomWeaponRecord {
    static constexpr std::int32_t Size = 16;
    void* owner = nullptr;  // 8-byte slot
    std::int32_t weaponId = 0;
    std::int32_t customKind = 0;

    CREATIONRECORDWRITER<Size> Bytes() const;
    // False unless the record is exactly Size bytes.
    static bool Read(const CREATIONRECORD& record, CustomWeaponRecord* out);
};

// For any type but 32999 and 33000 the record pointer is the owner itself and the
// type id the weapon id; a fixed class needs an owner. Null for another category, an
// id or kind without a class, or a record the type does not accept.
COMPONENT* CreateWeapon(HOSTCONTEXT* context, std::uint32_t category, std::uint32_t typeId, std::uint32_t id,
                        std::int32_t size, const std::byte* data, float creationTime);
bool ListWeaponTypeIds(std::int32_t& count, std::unique_ptr<std::int32_t[]>& ids);

// The weapon of definition row w for the owner, made through the process's registry: a
// custom component k gives type 33000 {owner, w + 32000, k}; a base component equal to w
// the type w + 32000 with the owner as record; any other base component c type 32999
// {owner, w + 32000, c + 32000}. Null when nothing makes it; the caller owns the weapon.
WEAPON* RequestWeapon(HOSTCONTEXT* context, void* owner, const Def::Weapon& row, float creationTime);

/*
 * Turns weapon type ids and creation records into new weapon components, and turns a weapon
 * definition row into such a request. RequestWeapon picks one of three request forms from the row
 * and sends it to the component registry. CreateWeapon, which MakeWeaponCreator places in a
 * creator record, decodes the form and looks the class up in the table of fixed classes or in that
 * of custom kinds. Two 16-byte record types carry the owner, the weapon id and a class selector
 * between the two ends. A refused request ends as a null pointer.
 */
#include "gamebase/weaponfactory.h"

#include <iterator>
#include <new>

#include "definitions/weapondefs.h"
#include "gamebase/objectfactories.h"
#include "gamebase/typeidlist.h"
#include "worldactor/weapon/actorplacement.h"
#include "worldactor/weapon/beamweapons.h"
#include "worldactor/weapon/bulletfirearms.h"
#include "worldactor/weapon/droneitems.h"
#include "worldactor/weapon/hacktools.h"
#include "worldactor/weapon/meleeweapons.h"
#include "worldactor/weapon/miningtools.h"
#include "worldactor/weapon/mineitems.h"
#include "worldactor/weapon/pointweapon.h"
#include "worldactor/weapon/psi/psipowers.h"
#include "worldactor/weapon/sniperweapons.h"
#include "worldactor/weapon/rangeweapons.h"
#include "worldactor/weapon/useitems.h"

namespace {

// The 102 ids are the 98 of the fixed table plus four without a row there: 32999 and 33000, which
// CreateWeapon handles before any lookup, and 32000 and 32040, for which a creation gives null. A
// new fixed class needs its id here as well as a row below.
constexpr std::int32_t weaponfactory_TypeIds[] = {
    32000, 32001, 32002, 32003, 32004, 32005, 32006, 32007, 32008, 32009, 32010, 32011, 32012, 32013, 32014,
    32015, 32016, 32017, 32018, 32019, 32020, 32021, 32022, 32023, 32024, 32025, 32026, 32027, 32028, 32029,
    32030, 32031, 32032, 32033, 32034, 32035, 32036, 32037, 32038, 32040, 32041, 32049, 32050, 32051, 32052,
    32053, 32054, 32055, 32056, 32057, 32058, 32059, 32060, 32061, 32062, 32063, 32100, 32101, 32102, 32103,
    32104, 32105, 32106, 32107, 32108, 32109, 32110, 32111, 32112, 32113, 32114, 32115, 32116, 32117, 32118,
    32119, 32120, 32121, 32126, 32127, 32128, 32129, 32135, 32136, 32137, 32138, 32139, 32140, 32148, 32149,
    32150, 32151, 32152, 32153, 32156, 32158, 32159, 32200, 32201, 32202, 33000, 32999, TYPEIDLIST_END,
};

using weaponfactory_FixedMaker = COMPONENT* (*)(HOSTCONTEXT*, void* owner, float time, std::int32_t weaponId);

// For constructors that take the weapon id as 16 bits. The cast keeps the low half: 32001 passes
// unchanged, while 65537 would arrive as 1.
template <class T>
COMPONENT* weaponfactory_Item(HOSTCONTEXT* context, void* owner, float time, std::int32_t weaponId) {
    return new T(context, owner, time, static_cast<std::uint16_t>(weaponId));
}
// For constructors that take the full 32-bit weapon id, so nothing is cut off here.
template <class T>
COMPONENT* weaponfactory_Psi(HOSTCONTEXT* context, void* owner, float time, std::int32_t weaponId) {
    return new T(context, owner, time, weaponId);
}
// For constructors without a weapon id. When such a class is reached through an indirection, the
// id of the requesting definition is dropped here.
template <class T>
COMPONENT* weaponfactory_Tool(HOSTCONTEXT* context, void* owner, float time, std::int32_t) {
    return new T(context, owner, time);
}

// The makers share one signature, which lets classes with three different constructor shapes sit
// in one table.
struct weaponfactory_Fixed {
    std::int32_t classTypeId;
    weaponfactory_FixedMaker make;
};

// Searched from the top with the first match taken, so a second row with the same id would never
// be reached.
constexpr weaponfactory_Fixed weaponfactory_FixedClasses[] = {
    {32001, weaponfactory_Item<PISTOL>},
    {32002, weaponfactory_Item<RIFLE>},
    {32003, weaponfactory_Item<ASSRIFLE>},
    {32004, weaponfactory_Item<LAUNCHER>},
    {32005, weaponfactory_Item<FIST>},
    {32006, weaponfactory_Item<CROSSBOW>},
    {32007, weaponfactory_Item<FUSION>},
    {32008, weaponfactory_Item<BASEBALLBAT>},
    {32009, weaponfactory_Item<KNIFE>},
    {32010, weaponfactory_Item<PLASMA>},
    {32011, weaponfactory_Item<GRENADETHROWER>},
    {32012, weaponfactory_Item<LASERPISTOL>},
    {32013, weaponfactory_Item<LASERRIFLE>},
    {32014, weaponfactory_Item<FLAMETHROWER>},
    {32015, weaponfactory_Item<FREEZER>},
    {32016, weaponfactory_Item<RAYGUN>},
    {32017, weaponfactory_Item<FREEZERPISTOL>},
    {32018, weaponfactory_Item<COMBATKNIFE>},
    {32019, weaponfactory_Item<STILETTO>},
    {32020, weaponfactory_Item<DOUBLESWORD>},
    {32021, weaponfactory_Item<CLAW>},
    {32022, weaponfactory_Item<HANDGRENADES>},
    {32023, weaponfactory_Item<TRASHHANDGRENADES>},
    {32024, weaponfactory_Item<ANCIENTRIFLE>},
    {32025, weaponfactory_Item<GATLINPISTOL>},
    {32026, weaponfactory_Item<NAILGUN>},
    {32027, weaponfactory_Item<UZI>},
    {32028, weaponfactory_Item<KNUCKLES>},
    {32029, weaponfactory_Item<BRASSKNUCKLES>},
    {32030, weaponfactory_Item<JUNKKNIFE>},
    {32031, weaponfactory_Item<ELECTROSHOCKER>},
    {32032, weaponfactory_Item<FUSIONRIFLE>},
    {32033, weaponfactory_Item<FUSIONPISTOL>},
    {32034, weaponfactory_Item<RAYGUNPISTOL>},
    {32035, weaponfactory_Item<RAYGUNCANNON>},
    {32036, weaponfactory_Item<LASERSWORD>},
    {32037, weaponfactory_Item<BIGLASERSWORD>},
    {32038, weaponfactory_Item<PLASMAPISTOL>},
    {32041, weaponfactory_Item<FREEZERCANNON>},
    {32049, weaponfactory_Tool<SCANNERTOOL>},
    {32050, weaponfactory_Item<LASERMINES>},
    {32051, weaponfactory_Item<SPYDRONE>},
    {32052, weaponfactory_Item<LASERDRONEITEM>},
    {32053, weaponfactory_Item<KAMIKAZEDRONE>},
    {32054, weaponfactory_Item<MOVEMENTMINES>},
    {32055, weaponfactory_Item<TIMEMINES>},
    {32056, weaponfactory_Item<GATLINGDRONE>},
    {32057, weaponfactory_Item<DOUBLELASERDRONE>},
    {32058, weaponfactory_Item<MINIROCKETDRONE>},
    {32059, weaponfactory_Tool<REPAIRTOOL>},
    {32060, weaponfactory_Tool<FLASHLIGHT>},
    {32061, weaponfactory_Tool<MININGTOOL>},
    {32062, weaponfactory_Tool<HACKTOOL>},
    {32063, weaponfactory_Tool<IMPLANTTOOL>},
    {32100, weaponfactory_Psi<PSIENERGYBOLT>},
    {32101, weaponfactory_Psi<PSIHEAL>},
    {32102, weaponfactory_Psi<PSILIGHTNINGBOLT>},
    {32103, weaponfactory_Psi<PSISTUNBOLT>},
    {32104, weaponfactory_Psi<PSIFIRELANCE>},
    {32105, weaponfactory_Psi<PSIDEFLECTOR>},
    {32106, weaponfactory_Psi<PSIRESURRECTION>},
    {32107, weaponfactory_Psi<PSICHARSCAN>},
    {32108, weaponfactory_Psi<PSILIGHT>},
    {32109, weaponfactory_Psi<PSICLOAK>},
    {32110, weaponfactory_Psi<PSIFLOAT>},
    {32111, weaponfactory_Psi<PSIHEALGROUP>},
    {32112, weaponfactory_Psi<PSIDEFLECTORGROUP>},
    {32113, weaponfactory_Psi<PSIENERGYBOLTGROUP>},
    {32114, weaponfactory_Psi<PSILIGHTNINGBOLTGROUP>},
    {32115, weaponfactory_Psi<PSISHOCKWAVE>},
    {32116, weaponfactory_Psi<PSIPSIATTACK>},
    {32117, weaponfactory_Psi<PSIPOISONFIELD>},
    {32118, weaponfactory_Psi<PSISTUNFIELD>},
    {32119, weaponfactory_Psi<PSIEARTHQUAKE>},
    {32120, weaponfactory_Psi<PSIMETEORSTORM>},
    {32121, weaponfactory_Psi<PSIFIREFIELD>},
    {32126, weaponfactory_Psi<PSIHEALSPHERE>},
    {32127, weaponfactory_Psi<PSIDEFLECTORAURA>},
    {32128, weaponfactory_Psi<PSIDAMAGEAMPLIFY>},
    {32129, weaponfactory_Psi<PSIDAMAGEAMPLIFYAURA>},
    {32135, weaponfactory_Psi<PSIENERGYBOLT2>},
    {32136, weaponfactory_Psi<PSIHEAL2>},
    {32137, weaponfactory_Psi<PSILIGHTNINGBOLT2>},
    {32138, weaponfactory_Psi<PSISTUNBOLT2>},
    {32139, weaponfactory_Psi<PSIFIRELANCE2>},
    {32140, weaponfactory_Psi<PSIHEALGROUP2>},
    {32148, weaponfactory_Psi<PSIENERGYBOLTGROUP2>},
    {32149, weaponfactory_Psi<PSILIGHTNINGBOLTGROUP2>},
    {32150, weaponfactory_Psi<PSISHOCKWAVE2>},
    {32151, weaponfactory_Psi<PSIPSIATTACK2>},
    {32152, weaponfactory_Psi<PSIPOISONFIELD2>},
    {32153, weaponfactory_Psi<PSISTUNFIELD2>},
    {32156, weaponfactory_Psi<PSIFIREFIELD2>},
    {32158, weaponfactory_Tool<ACTORREMOVEALWEAPON>},
    {32159, weaponfactory_Tool<ACTORPLACEMENTWEAPON>},
    {32200, weaponfactory_Item<PROTECTIONINJECTOR>},
    {32201, weaponfactory_Item<PURGATIONINJECTOR>},
    {32202, weaponfactory_Item<ENERGYINJECTOR>},
};
// Stops the build when a row is added or removed without touching this count, a cue to bring the
// id list above into step.
static_assert(std::size(weaponfactory_FixedClasses) == 98);

using weaponfactory_CustomMaker = COMPONENT* (*)(HOSTCONTEXT*, std::span<const std::byte> record, float time);

// A custom class gets the raw record instead of a separate owner and weapon id, and takes both
// from the bytes itself.
template <class T>
COMPONENT* weaponfactory_Custom(HOSTCONTEXT* context, std::span<const std::byte> record, float time) {
    return new T(context, record, time);
}

struct weaponfactory_CustomKind {
    std::int32_t kind;
    weaponfactory_CustomMaker make;
};

// Kinds 6, 7 and 9 have no class.
constexpr weaponfactory_CustomKind weaponfactory_CustomKinds[] = {
    {1, weaponfactory_Custom<CUSTOMMELEEWEAPON>},
    {2, weaponfactory_Custom<CUSTOMSINGLEPOINTWEAPON>},
    {3, weaponfactory_Custom<CUSTOMBURSTPOINTWEAPON>},
    {4, weaponfactory_Custom<CUSTOMSTREAMPOINTWEAPON>},
    {5, weaponfactory_Custom<CUSTOMONESHOTRANGEWEAPON>},
    {8, weaponfactory_Custom<CUSTOMSELFPSIWEAPON>},
    {10, weaponfactory_Custom<CUSTOMTARGETPSIWEAPON>},
    {11, weaponfactory_Custom<CUSTOMSELFTARGETPSIWEAPON>},
    {12, weaponfactory_Custom<CUSTOMMTSELFPSIWEAPON>},
    {13, weaponfactory_Custom<CUSTOMRANGEPSIWEAPON>},
    {14, weaponfactory_Custom<CUSTOMDRONEWEAPON>},
    {15, weaponfactory_Custom<CUSTOMMTRANGEPSIWEAPON>},
    {16, weaponfactory_Custom<CUSTOMUSEITEMWEAPON>},
    {17, weaponfactory_Custom<CUSTOMSNIPERPOINTWEAPON>},
};

// Makes a fixed class by linear search. The class type id selects the row and the weapon id only
// travels on to the constructor, so the two may differ: 32003 with weapon id 33500 makes an
// ASSRIFLE that is told 33500.
COMPONENT* weaponfactory_MakeFixed(HOSTCONTEXT* context, std::int32_t classTypeId, void* owner, float time,
                                   std::int32_t weaponId) {
    if (!owner) return nullptr;
    for (const weaponfactory_Fixed& row : weaponfactory_FixedClasses)
        if (row.classTypeId == classTypeId) return row.make(context, owner, time, weaponId);
    return nullptr;
}

// The record is decoded here only to check its size and to learn the kind; the class is then
// handed the undecoded bytes. A kind without a row, such as 6, gives null.
COMPONENT* weaponfactory_MakeCustom(HOSTCONTEXT* context, const CREATIONRECORD& record, float time) {
    CustomWeaponRecord custom;
    if (!CustomWeaponRecord::Read(record, &custom)) return nullptr;
    for (const weaponfactory_CustomKind& row : weaponfactory_CustomKinds)
        if (row.kind == custom.customKind) return row.make(context, record.Bytes(), time);
    return nullptr;
}

// Both records: the owner in an 8-byte slot, then two i32.
template <class Record>
void weaponfactory_Write(CREATIONRECORDWRITER<16>& out, const Record& record, std::int32_t second) {
    // These offsets must match those in both Read methods: 8 bytes of pointer, then 4 and 4, which
    // fills the 16 bytes exactly.
    out.Pointer(0, record.owner);
    out.I32(8, record.weaponId);
    out.I32(12, second);
}

// A definition's number as a type id; the table's values are not trusted to stay small.
std::int32_t weaponfactory_TypeOf(std::int32_t number) {
    // The sum is done unsigned because signed overflow is undefined, while this wraps: 5 gives
    // 32005, and 2147483647 gives -2147451649, which no table row has.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(number) +
                                     static_cast<std::uint32_t>(WEAPONFACTORY_IDBASE));
}

void* weaponfactory_Owner(const CREATIONRECORD& record) { return const_cast<void*>(record.Pointer(0)); }

}  // namespace

CREATIONRECORDWRITER<16> WeaponIndirectionRecord::Bytes() const {
    CREATIONRECORDWRITER<16> out;
    weaponfactory_Write(out, *this, classTypeId);
    return out;
}

bool WeaponIndirectionRecord::Read(const CREATIONRECORD& record, WeaponIndirectionRecord* out) {
    // A longer record passes and its extra bytes are ignored. On failure out keeps its former
    // values, so callers must test the result first.
    if (!record.Has(0, Size)) return false;
    out->owner = weaponfactory_Owner(record);
    out->weaponId = record.I32(8);
    out->classTypeId = record.I32(12);
    return true;
}

CREATIONRECORDWRITER<16> CustomWeaponRecord::Bytes() const {
    CREATIONRECORDWRITER<16> out;
    weaponfactory_Write(out, *this, customKind);
    return out;
}

bool CustomWeaponRecord::Read(const CREATIONRECORD& record, CustomWeaponRecord* out) {
    // Here a longer record fails too, unlike the indirection's test.
    if (record.Size() != static_cast<std::size_t>(Size)) return false;
    out->owner = weaponfactory_Owner(record);
    out->weaponId = record.I32(8);
    out->customKind = record.I32(12);
    return true;
}

// A request in another category leaves before the announcement; one in this category is announced
// whether or not an object came of it.
COMPONENT* CreateWeapon(HOSTCONTEXT* context, std::uint32_t category, std::uint32_t typeId, std::uint32_t,
                        std::int32_t size, const std::byte* data, float creationTime) {
    if (category != WEAPONFACTORY_CATEGORY) return nullptr;
    const CREATIONRECORD record(data, size);
    // Starts as the requested type and is replaced once an indirection has been read, so the
    // announcement names the class looked up: a request for 32999 that points at 32003 is
    // announced as 32003. If the record is too short, 32999 itself is announced.
    std::uint32_t classTypeId = typeId;
    COMPONENT* made = nullptr;
    try {
        if (typeId == WEAPONFACTORY_CUSTOM) {
            made = weaponfactory_MakeCustom(context, record, creationTime);
        } else if (typeId == WEAPONFACTORY_INDIRECTION) {
            // The record's size is not given by its callers; it must still hold the record.
            WeaponIndirectionRecord indirection;
            if (WeaponIndirectionRecord::Read(record, &indirection)) {
                classTypeId = static_cast<std::uint32_t>(indirection.classTypeId);
                made = weaponfactory_MakeFixed(context, indirection.classTypeId, indirection.owner, creationTime,
                                               indirection.weaponId);
            }
        } else {
            // The record pointer is the owner; nothing is read through it.
            made = weaponfactory_MakeFixed(context, static_cast<std::int32_t>(typeId),
                                           const_cast<std::byte*>(data), creationTime,
                                           static_cast<std::int32_t>(typeId));
        }
    } catch (const std::bad_alloc&) {
        // Running out of memory becomes an ordinary null that is still announced. Other exceptions
        // pass through, and then nothing is announced.
        made = nullptr;
    }
    AnnounceComponent(WEAPONFACTORY_CATEGORY, classTypeId, made);
    return made;
}

bool ListWeaponTypeIds(std::int32_t& count, std::unique_ptr<std::int32_t[]>& ids) {
    return CopyTypeIdList(weaponfactory_TypeIds, count, ids);
}

// Gives null instead of throwing when there is no memory for the record.
CREATORRECORD* MakeWeaponCreator() { return new (std::nothrow) CREATORRECORD{CreateWeapon, ListWeaponTypeIds}; }

WEAPON* RequestWeapon(HOSTCONTEXT* context, void* owner, const Def::Weapon& row, float creationTime) {
    // The id is cut to 16 bits first, so the sum below is at most 65535 + 32000 = 97535 and cannot
    // overflow. The base component is kept at full width and therefore goes through
    // weaponfactory_TypeOf.
    const auto w = static_cast<std::uint16_t>(row.EntryId);
    const std::int32_t typeOfW = WEAPONFACTORY_IDBASE + w;
    const auto custom = static_cast<std::int32_t>(row.CustomComponent);
    const auto base = static_cast<std::int32_t>(row.BaseComponent);
    COMPONENT* made = nullptr;
    // A custom component takes precedence; the base component is then not looked at.
    if (custom != 0) {
        // The buffer lives only in this block, so its bytes are valid for the length of the call
        // and no longer.
        const CREATIONRECORDWRITER<16> bytes = CustomWeaponRecord{owner, typeOfW, custom}.Bytes();
        made = CreateComponent(GetComponentFactory(), context, WEAPONFACTORY_CATEGORY, WEAPONFACTORY_CUSTOM, 0,
                               bytes.size(), bytes.data(), creationTime);
    } else if (base == w) {
        // The owner's address travels in the data argument with size 0, as CreateWeapon expects
        // for plain types. A row with id 7 and base 7 asks for type 32007.
        made = CreateComponent(GetComponentFactory(), context, WEAPONFACTORY_CATEGORY,
                               static_cast<std::uint32_t>(typeOfW), 0, 0, static_cast<const std::byte*>(owner),
                               creationTime);
    } else {
        // A row with id 1500 and base 3 sends {owner, 33500, 32003}: the class of weapon 3,
        // carrying the id of weapon 1500.
        const CREATIONRECORDWRITER<16> bytes =
            WeaponIndirectionRecord{owner, typeOfW, weaponfactory_TypeOf(base)}.Bytes();
        made = CreateComponent(GetComponentFactory(), context, WEAPONFACTORY_CATEGORY, WEAPONFACTORY_INDIRECTION, 0,
                               bytes.size(), bytes.data(), creationTime);
    }
    if (!made) return nullptr;
    // The WEAPON pointer must come from the object itself, since it need not equal the COMPONENT
    // pointer. An object without that interface is deleted here, because the caller gets only null
    // and could not free it.
    auto* weapon = static_cast<WEAPON*>(made->QueryInterface(WEAPONINTERFACE_WEAPON));
    if (!weapon) delete made;
    return weapon;
}

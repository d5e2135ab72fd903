// The weapon messages the owner and the network hand a weapon (its HandleMessage), on
// the weapon base with an owner that grants everything: input records of [kind][size]
// [bytes], the kind picking a message id, the bytes the message's block, a frame of
// the weapon after each. No message reads or writes past the size it was given. Two
// further kinds pull the trigger with a mirrored shot's fields (time, mode, seed) and
// roll a hit chance and load an ammunition slot from the bytes; no time given makes the
// trigger's clock stop being a number. The first byte also picks the weapon: the
// base, or one of the four point-weapon families with their own action-mod handling.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>

#include "host/hostcontext.h"
#include "tests/support/weaponowner.h"
#include "worldactor/weapon/pointweapon.h"
#include "worldactor/weapon/weapon.h"

namespace {

constexpr std::uint32_t weaponmessage_Shoot = 0xFFFF0001;
constexpr std::uint32_t weaponmessage_Roll = 0xFFFF0002;
constexpr std::uint32_t weaponmessage_Ids[] = {288,   289,  290,   291, 292, 293, 1005, 1007, 1008, 1009, 8001, 10011, 0, 65535,
                                               weaponmessage_Shoot, weaponmessage_Roll};

template <class T>
T weaponmessage_Get(const std::uint8_t* block, std::size_t length, std::size_t at) {
    T value{};
    if (at + sizeof value <= length) std::memcpy(&value, block + at, sizeof value);
    return value;
}

template <class FAMILY>
class weaponmessage_Weapon : public FAMILY {
public:
    weaponmessage_Weapon(HOSTCONTEXT* context, PLAYER* owner) : FAMILY(32001, context, owner) { this->SetView(true); }
};

std::unique_ptr<SINGLEOBJECTWEAPON> weaponmessage_Make(std::uint8_t pick, HOSTCONTEXT* context, PLAYER* owner) {
    switch (pick % 5) {
    case 1: return std::make_unique<weaponmessage_Weapon<ONESHOTPOINTWEAPON>>(context, owner);
    case 2: return std::make_unique<weaponmessage_Weapon<MULTIPLESHOTPOINTWEAPON>>(context, owner);
    case 3: return std::make_unique<weaponmessage_Weapon<BURSTPOINTWEAPON>>(context, owner);
    case 4: return std::make_unique<weaponmessage_Weapon<STREAMPOINTWEAPON>>(context, owner);
    default: return std::make_unique<weaponmessage_Weapon<SINGLEOBJECTWEAPON>>(context, owner);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    HOSTCONTEXT context{};
    context.isClient = size > 0 && (data[0] & 1);
    testsupport::WeaponOwner owner(&context);
    const auto made = weaponmessage_Make(size > 0 ? static_cast<std::uint8_t>(data[0] >> 1) : 0, &context, &owner);
    SINGLEOBJECTWEAPON& weapon = *made;
    weapon.Activate(0.0f);
    float now = 0.0f;
    for (std::size_t at = 0; at + 1 < size;) {
        const std::uint32_t id = weaponmessage_Ids[data[at] % std::size(weaponmessage_Ids)];
        const std::size_t length = std::min<std::size_t>(data[at + 1] % 17, size - at - 2);
        // The block as delivered, with a guard after it that nothing may touch.
        std::uint8_t block[32];
        std::memset(block, 0xA5, sizeof block);
        std::memcpy(block, data + at + 2, length);
        if (id == weaponmessage_Shoot) {
            // {f32 time, u8 mode, u32 seed}, as a mirrored control message carries them.
            const kvVector3 origin{0, 0, 0}, ahead{0, 0, -1};
            weapon.Shoot(weaponmessage_Get<float>(block, length, 0), origin, ahead, 1022, 0, 1.0f, 0.0f,
                         weaponmessage_Get<std::uint8_t>(block, length, 4), weaponmessage_Get<std::uint32_t>(block, length, 5));
        } else if (id == weaponmessage_Roll) {
            weapon.RollHitChance(weaponmessage_Get<std::int32_t>(block, length, 0));
            weapon.ProcessAmmoType(weaponmessage_Get<std::uint8_t>(block, length, 4));
        } else {
            weapon.HandleMessage(id, static_cast<std::int32_t>(length), length ? block : nullptr);
        }
        for (std::size_t i = length; i < sizeof block; ++i)
            if (block[i] != 0xA5) std::abort();
        now += 0.25f;
        const kvVector3 zero{0, 0, 0};
        weapon.Update(now, 0.25f, zero, zero);
        at += 2 + length;
        if (!std::isfinite(weapon.GetLastTriggerTime())) std::abort();
    }
    return 0;
}

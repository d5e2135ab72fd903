// The messages and trigger pulls a melee weapon is handed, on each melee class the factory
// makes (the first byte picks it) with an owner that grants everything: input records of
// [kind][size][bytes], the kind picking a message id or a trigger pull, the bytes the
// message's block or the pull's {f32 time, u32 target, u8 height, u8 quality in 255ths}; a frame of
// the weapon after each. No message reads or writes past the size it was given, and the
// strike interval and the reach stay numbers whatever the modifiers were.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>

#include "gamebase/weaponfactory.h"
#include "host/hostcontext.h"
#include "tests/support/weaponowner.h"
#include "worldactor/weapon/meleeweapons.h"

namespace {

constexpr std::uint32_t meleemessage_Shoot = 0xFFFF0001;
constexpr std::uint32_t meleemessage_Ids[] = {1005, 1005, 1007, 288, 289, 290, 291, 292, 293, 1008, 1009, 10011,
                                              meleemessage_Shoot, meleemessage_Shoot};
constexpr std::uint32_t meleemessage_Classes[] = {32005, 32008, 32009, 32018, 32019, 32020, 32021,
                                                  32028, 32029, 32030, 32031, 32036, 32037};

template <class T>
T meleemessage_Get(const std::uint8_t* block, std::size_t length, std::size_t at) {
    T value{};
    if (at + sizeof value <= length) std::memcpy(&value, block + at, sizeof value);
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    HOSTCONTEXT context{};
    context.isClient = data[0] & 0x80 ? 1 : 0;
    testsupport::WeaponOwner owner(&context);
    const std::uint32_t typeId = meleemessage_Classes[data[0] % std::size(meleemessage_Classes)];
    std::unique_ptr<COMPONENT> made(
        CreateWeapon(&context, 6, typeId, 0, 0, reinterpret_cast<const std::byte*>(&owner), 0.0f));
    auto* weapon = dynamic_cast<MELEEWEAPON*>(made.get());
    if (!weapon) std::abort();
    weapon->Activate(0.0f);
    float now = 0.0f;
    const kvVector3 zero{0, 0, 0};
    for (std::size_t at = 1; at + 1 < size;) {
        const std::uint32_t id = meleemessage_Ids[data[at] % std::size(meleemessage_Ids)];
        const std::size_t length = std::min<std::size_t>(data[at + 1] % 33, size - at - 2);
        // The block as delivered, with a guard after it that nothing may touch.
        std::uint8_t block[48];
        std::memset(block, 0xA5, sizeof block);
        std::memcpy(block, data + at + 2, length);
        if (id == meleemessage_Shoot) {
            weapon->Shoot(meleemessage_Get<float>(block, length, 0), zero, {0, 0, -1},
                          meleemessage_Get<std::uint32_t>(block, length, 4), meleemessage_Get<std::uint8_t>(block, length, 8),
                          static_cast<float>(meleemessage_Get<std::uint8_t>(block, length, 9)) / 255.0f, 0.0f, 1, 7);
        } else {
            weapon->HandleMessage(id, static_cast<std::int32_t>(length), length ? block : nullptr);
        }
        for (std::size_t i = length; i < sizeof block; ++i)
            if (block[i] != 0xA5) std::abort();
        now += 0.25f;
        weapon->Update(now, 0.25f, zero, zero);
        weapon->UpdateGfx(now, 0.25f, zero, zero);
        if (!std::isfinite(weapon->GetShotInterval()) || !std::isfinite(weapon->GetReach())) std::abort();
        at += 2 + length;
    }
    return 0;
}

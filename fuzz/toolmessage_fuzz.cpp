// The tool message as another machine's control message brings it (the kind byte, then
// the payload) and the action modifiers block the use items read: the body becomes the
// 16-byte block and back unchanged, the block read as a weapon gets it names exactly the
// payload; the first byte also picks a use item whose SetActionMods is handed the rest
// at whatever size it came, with a guard after it that nothing may touch, and whose
// timing and range stay numbers.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>

#include "host/hostcontext.h"
#include "tests/support/weaponowner.h"
#include "worldactor/weapon/droneitems.h"
#include "worldactor/weapon/mineitems.h"
#include "worldactor/weapon/toolmessage.h"
#include "worldactor/weapon/useitems.h"

namespace {

std::unique_ptr<USEITEM> toolmessage_fuzz_Item(std::uint8_t pick, HOSTCONTEXT* context, PLAYER* owner) {
    switch (pick % 5) {
    case 0:
        return std::make_unique<HANDGRENADES>(context, owner, 0.0f, 32022);
    case 1:
        return std::make_unique<SPYDRONE>(context, owner, 0.0f, 32051);
    case 2:
        return std::make_unique<LASERMINES>(context, owner, 0.0f, 32050);
    case 3:
        return std::make_unique<PURGATIONINJECTOR>(context, owner, 0.0f, 32201);
    default:
        return std::make_unique<ENERGYINJECTOR>(context, owner, 0.0f, 32202);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::byte> body(reinterpret_cast<const std::byte*>(data), size);
    TOOLMESSAGE message;
    if (ReadToolMessageWire(body, &message)) {
        if (size > TOOLMESSAGE::MaxPayload + 1) std::abort();
        TOOLMESSAGE block;
        if (!ReadToolMessage(&message, TOOLMESSAGE::Size, &block)) std::abort();
        const std::span<const std::byte> payload = ToolMessagePayload(block);
        if (payload.size() != size - 1 || (payload.size() && payload.data() != body.data() + 1)) std::abort();
        const std::vector<std::byte> again = WriteToolMessageWire(block);
        if (again.size() != size || !std::equal(again.begin(), again.end(), body.begin())) std::abort();
    } else if (size != 0 && size <= TOOLMESSAGE::MaxPayload + 1) {
        std::abort();
    }
    if (size == 0) return 0;

    HOSTCONTEXT context{};
    context.isClient = data[0] & 0x80 ? 1 : 0;
    testsupport::WeaponOwner owner(&context);
    const std::unique_ptr<USEITEM> item = toolmessage_fuzz_Item(data[0], &context, &owner);
    std::uint8_t block[40];
    std::memset(block, 0xA5, sizeof block);
    const std::size_t length = std::min<std::size_t>(size - 1, 32);
    std::memcpy(block, data + 1, length);
    item->HandleMessage(1005, static_cast<std::int32_t>(length), length ? block : nullptr);
    for (std::size_t i = length; i < sizeof block; ++i)
        if (block[i] != 0xA5) std::abort();
    if (!std::isfinite(item->GetShotInterval()) || !std::isfinite(item->GetDamageFactor())) std::abort();
    item->Activate(0.0f);
    item->Update(1.0f, 1.0f, {0, 0, 0}, {0, 0, 0});
    item->Shoot(4.0f, {0, 0, 0}, {0, 0, 0}, 1022, 0, 1.0f, 0.0f, 1, 1);
    item->Update(4.1f, 0.1f, {0, 0, 0}, {0, 0, 0});
    item->Update(4.5f, 0.4f, {0, 0, 0}, {0, 0, 0});
    return 0;
}

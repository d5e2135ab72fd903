// The furnishing tools' records as another machine sends them: the placement request
// (9 bytes), the removal request (4 bytes) and the placed actor's 68-byte record. A
// request read back writes the same bytes; a placed record read holds numbers only and
// reads the same once written again. The bytes after the first also reach both tools on
// an authority as their tool message and their action modifiers.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "host/hostcontext.h"
#include "tests/support/weaponowner.h"
#include "worldactor/weapon/actorplacement.h"
#include "worldactor/weapon/pointweapon.h"
#include "worldactor/weapon/toolmessage.h"

namespace {

bool placement_fuzz_Finite(const kvVector3& v) { return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z); }

void placement_fuzz_Records(std::span<const std::byte> bytes) {
    PLACEMENTREQUEST request;
    if (ReadPlacementRequest(bytes, &request)) {
        const auto again = WritePlacementRequest(request);
        if (bytes.size() != again.size() || std::memcmp(again.data(), bytes.data(), again.size()) != 0) std::abort();
    } else if (bytes.size() == PLACEMENTREQUEST::Size) {
        std::abort();
    }
    std::int32_t id = 0;
    if (ReadRemovalRequest(bytes, &id)) {
        const auto again = WriteRemovalRequest(id);
        if (bytes.size() != again.size() || std::memcmp(again.data(), bytes.data(), again.size()) != 0) std::abort();
    }
    PLACEDACTORRECORD record;
    if (ReadPlacedActorRecord(bytes, &record)) {
        if (!placement_fuzz_Finite(record.position) || !placement_fuzz_Finite(record.angles) ||
            !std::isfinite(record.scale))
            std::abort();
        const auto again = WritePlacedActorRecord(record);
        PLACEDACTORRECORD back;
        if (!ReadPlacedActorRecord(again, &back) || back.modelId != record.modelId ||
            back.worldModelId != record.worldModelId)
            std::abort();
    }
}

void placement_fuzz_Tool(WEAPON& tool, std::span<const std::byte> payload) {
    float mods[6] = {};
    const std::size_t length = std::min(payload.size(), sizeof mods);
    std::memcpy(mods, payload.data(), length);
    tool.HandleMessage(WeaponMessage::SetActionMods, static_cast<std::int32_t>(length), length ? mods : nullptr);
    TOOLMESSAGE message;
    if (!MakeToolMessage(PlacementMessage::ToolKind, payload, &message)) return;
    tool.HandleMessage(TOOLMESSAGE::Code, TOOLMESSAGE::Size, &message);
    tool.Activate(0.0f);
    tool.Update(2.0f, 2.0f, {0, 0, 0}, {0, 0, 0});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
    placement_fuzz_Records(bytes);
    if (size == 0) return 0;
    placement_fuzz_Records(bytes.subspan(1));

    HOSTCONTEXT context{};
    context.isServer = data[0] & 1;
    context.isClient = data[0] & 2 ? 1 : 0;
    testsupport::WeaponOwner owner(&context);
    ACTORPLACEMENTWEAPON placement(&context, &owner, 0.0f);
    placement_fuzz_Tool(placement, bytes.subspan(1));
    ACTORREMOVEALWEAPON removal(&context, &owner, 0.0f);
    placement_fuzz_Tool(removal, bytes.subspan(1));
    return 0;
}

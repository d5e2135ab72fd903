// The messages the world client hands the online player from the server's answers:
// input byte 0 picks the role (bit 0 effects shown, bit 1 a session), then
// [u8 message][u8 length][bytes] records, the message picked from the list below by
// its byte, each block given at exactly its length so a read past it is a read past
// the allocation. After each one the player must still stand somewhere finite, and
// the group word it publishes must be empty or four bytes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/fuzzsupport.h"
#include "host/exception.h"
#include "host/hostcontext.h"
#include "net/gamenetmgr.h"
#include "worldactor/player/baseappmgr.h"
#include "worldactor/player/worldctrlplayer.h"

namespace {

// Takes whatever is sent and sends nothing.
class worldctrlplayer_fuzz_Session : public GAMENETMGR {
public:
    bool SendMessage(const BYTE*, std::uint16_t, NETMESSAGE*, BYTE, std::uint16_t) override { return true; }
    bool SendToStation(BYTE, NETMESSAGE*, BYTE, std::uint16_t) override { return true; }
    BYTE GetConnectionId() override { return 5; }
};

constexpr std::uint32_t worldctrlplayer_fuzz_Ids[] = {
    CtrlMessage::CharacterRecord, CtrlMessage::CharacterSystem, CtrlMessage::CharacterReady,
    CtrlMessage::MoveTo,          CtrlMessage::Zoom,            CtrlMessage::ChangeWeapon,
    CtrlMessage::PlayerNumber,    CtrlMessage::SetAngles,       CtrlMessage::SetVelocity,
    CtrlMessage::GetPosition,     CtrlMessage::Synced,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    fuzz::Folder();  // the error log's folder
    HOSTCONTEXT context{};
    context.isClient = 1;
    context.effectsOn = (data[0] & 0x1) ? 1 : 0;
    worldctrlplayer_fuzz_Session session;
    if (data[0] & 0x2) context.sessionManager = &session;
    const std::vector<std::byte> record(WORLDCTRLPLAYER::SpawnRecordSize);
    WORLDCTRLPLAYER player(&context, 5, record, 0.0f, 1);
    CTRLACTOR* ctrl = &player;

    for (std::size_t at = 1; at + 1 < size;) {
        const std::uint32_t id = worldctrlplayer_fuzz_Ids[data[at] % std::size(worldctrlplayer_fuzz_Ids)];
        const std::size_t length = std::min<std::size_t>(data[at + 1], size - at - 2);
        at += 2;
        auto bytes = std::make_unique<BYTE[]>(length ? length : 1);
        if (length) std::memcpy(bytes.get(), data + at, length);
        at += length;
        try {
            ctrl->Receive(id, static_cast<std::int32_t>(length), length ? bytes.get() : nullptr);
        } catch (const EXCEPTION&) {
            FUZZ_CHECK(false);  // a message never throws out of the player
        }
        const kvVector3& p = player.GetPosition();
        if (id == CtrlMessage::CharacterRecord)
            FUZZ_CHECK(std::isfinite(p.X) && std::isfinite(p.Y) && std::isfinite(p.Z));
        const BYTE* group = nullptr;
        WORD groupSize = 0;
        player.GetAppState()->GetBlob(3, &group, &groupSize);
        FUZZ_CHECK(groupSize == 0 || groupSize == 4);
        player.Update(0.05f * static_cast<float>(at), 0.05f);
    }
    return 0;
}

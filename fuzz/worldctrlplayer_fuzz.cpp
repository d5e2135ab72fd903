// The messages the world client hands the online player from the server's answers:
// input byte 0 picks the role (bit 0 effects shown, bit 1 a session), then
// [u8 message][u8 length][bytes] records, the message picked from the list below by
// its byte, each block given at exactly its length so a read past it is a read past
// the allocation. After each one the player must still stand somewhere finite, and
// the group word it publishes must be empty or four bytes. With bit 2 of byte 0 the
// character system answers the rank questions with bytes of the input (faction rows
// 1 to 3 and their texts stand), and what the player then sends must be well formed.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "definitions/definitions.h"
#include "definitions/masterlist.h"
#include "definitions/textrscmgr.h"
#include "fuzz/fuzzsupport.h"
#include "host/exception.h"
#include "host/hostcontext.h"
#include "net/gamenetmgr.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "tests/support/testcharsystem.h"
#include "worldactor/player/baseappmgr.h"
#include "worldactor/player/worldctrlplayer.h"

namespace {

// Takes whatever is sent and sends nothing; an announcement or a first-show notice must
// be whole.
class worldctrlplayer_fuzz_Session : public GAMENETMGR {
public:
    bool SendMessage(const BYTE*, std::uint16_t, NETMESSAGE*, BYTE, std::uint16_t) override { return true; }
    bool SendToStation(BYTE, NETMESSAGE* message, BYTE sendByte, std::uint16_t) override {
        FUZZ_CHECK(message && message->data && message->length > 0);
        const BYTE* bytes = message->data;
        const auto length = static_cast<std::size_t>(message->length);
        if (bytes[0] == 33) {
            FUZZ_CHECK(sendByte == 15 && length >= 12 && length <= 2048 && bytes[1] == 30 && bytes[2] == 70);
            FUZZ_CHECK(bytes[length - 1] == 0 && std::count(bytes + 10, bytes + length, BYTE{0}) == 2);
        }
        if (bytes[0] == 21 && length >= 4 && bytes[3] == 37) FUZZ_CHECK(length == 10 && sendByte == 80);
        return true;
    }
    BYTE GetConnectionId() override { return 5; }
};

// The character system's answers: the input's bytes from its end backwards, over and over.
struct worldctrlplayer_fuzz_Answers {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    BYTE Next() { return data[size - 1 - at++ % size]; }
    void Fill(void* out, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) static_cast<BYTE*>(out)[i] = Next();
    }
    void Install(TESTCHARSYSTEM& system) {
        system.SetAnswer(183, [this](std::int32_t size, void* out) {
            if (size != 16 || !out) return false;  // another sender's 183
            if (Next() & 1) return false;
            // Half the time the value keeps only its low byte, so small factions come up.
            BYTE* bytes = static_cast<BYTE*>(out);
            Fill(bytes + 8, 8);
            if (Next() & 1) std::memset(bytes + 9, 0, 3);
            return true;
        });
        system.SetAnswer(6, [this](std::int32_t size, void* out) {
            if (size != 4 || !out) return false;
            if (Next() & 1) return false;
            Fill(out, 4);
            return true;
        });
        system.SetAnswer(5, [this](std::int32_t size, void* out) {
            if (size != 8 || !out) return false;
            if (Next() & 1) return false;
            Fill(static_cast<BYTE*>(out) + 4, 4);
            return true;
        });
    }
};

// Factions 1 to 3 with a row each, once per process.
void worldctrlplayer_fuzz_Definitions() {
    static const bool installed = [] {
        fuzz::Folder();
        fuzz::WriteEmptyDefinitionTables();
        fuzz::WriteFile("definitions/Factions.csv",
                        "EntryId,Enabled,Name,StartValue,Affected\n1,1,\"A\",0,1\n2,1,\"B\",0,1\n3,1,\"C\",0,1\n");
        Def::CreateDatabase();
        return true;
    }();
    (void)installed;
}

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
    TEXTRSCMGR texts(&context);
    worldctrlplayer_fuzz_Answers answers{data, size};
    if (data[0] & 0x4) {
        worldctrlplayer_fuzz_Definitions();
        texts.SetLastInChain();
        const char* title[] = {"Title"};
        const char* line[] = {"A line of the announcement."};
        // Faction 3 lacks its second text.
        for (WORD f = 1; f <= 3; ++f) {
            texts.AddText(1, title, static_cast<WORD>(3000 + 2 * f), 8);
            if (f != 3) texts.AddText(1, line, static_cast<WORD>(3001 + 2 * f), 8);
        }
        context.texts = &texts;
    }
    WORLDCTRLPLAYER player(&context, 5, record, 0.0f, 1);
    CTRLACTOR* ctrl = &player;
    if ((data[0] & 0x4) && TestCharSystem(player.GetCharSystem())) answers.Install(*TestCharSystem(player.GetCharSystem()));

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

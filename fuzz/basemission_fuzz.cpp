// Mission records from the server or the record file, then hostile events, world
// replies and mission texts. Byte 0 picks the role (bit 0 server, bit 1 client) and
// whether the mission is made fresh from a mission record (bit 2); byte 1 is the length
// of the network record that follows. Then steps {u8 op, u8 length, bytes}: op % 3 is
// an event (type op / 3 % 16), a world reply (the same) or a text to expand into a room
// of length + 1. Every step's block is an exact heap copy, so a read or write past it
// is caught. Whatever the mission became writes a record that reads back into a fresh
// mission and writes again to the same bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "definitions/definitions.h"
#include "fuzz/fuzzsupport.h"
#include "gamebase/gamecalendar.h"
#include "host/hostcontext.h"
#include "worldactor/charsys/basemission.h"

namespace {

void basemission_fuzz_Install() {
    static const bool installed = [] {
        fuzz::Folder();
        fuzz::WriteEmptyDefinitionTables();
        fuzz::WriteFile("definitions/MissionBases.csv",
                        "EntryId,Enabled,SourceValue,StartScript,MissionDescriptionId,MoneyReward,SkillExpReward,"
                        "ExpReward,HoursToComplete,Difficulty,RequiredSympathy,SympathyReward,SourceType,Flags\n"
                        "1,1,0,,500,10,10,10,30,0,0,0,1,2\n");
        fuzz::WriteFile("definitions/MissionNpcs.csv",
                        "EntryId,Enabled,NpcId,DialogScript,DialogStartState\n"
                        "1,1,5,talk,1\n1,1,6,talk,0\n1,1,0,none,0\n1,1,5,again,2\n1,1,7,fifth,0\n");
        fuzz::WriteFile("definitions/MissionTargets.csv",
                        "EntryId,Enabled,TargetValue1,TargetValue2,TargetValue3,MissionTargetType\n"
                        "1,1,0,0,0,1\n1,1,9,3,0,2\n1,1,7,100,0,3\n1,1,1,4,0,4\n1,1,2,5,0,5\n1,1,3,2,1,9\n"
                        "1,1,200,0,0,10\n1,1,-1,2,0,11\n1,1,0,0,0,1\n");
        fuzz::WriteFile("definitions/Npcs.csv",
                        "EntryId,Enabled,FactionId,Skill,Health,Weight,WeaponId,DamageModifier,DamageFrequency,"
                        "ArmorId,ItemContainerId,StandardParameters,ModelTargetValue,Scaling,StartHour,EndHour,"
                        "DialogScript,AIScript,TempScript,FamilyId,Gender,NameGenerationFlags,NpcFunctionType,"
                        "ModelTargetType,MovementType,Flags\n"
                        "5,1,1,0,0,0,0,0,0,0,0,,1,1,0,0,,,,1,0,3,0,1,0,0\n");
        fuzz::WriteFile("definitions/NpcFamilies.csv", "EntryId,Enabled,Name,NpcIds\n1,1,Family,\"{5, 6}\"\n");
        Def::CreateDatabase();
        return true;
    }();
    (void)installed;
}

std::vector<std::uint8_t> basemission_fuzz_Write(CS_BASEMISSION& mission, std::int32_t room) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(room) + 1, 0xA5);
    const std::int32_t length = mission.WriteUpdate(out.data(), room);
    FUZZ_CHECK(length >= 0 && length <= room);
    FUZZ_CHECK(out[static_cast<std::size_t>(room)] == 0xA5);
    out.resize(static_cast<std::size_t>(length));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    basemission_fuzz_Install();
    if (size < 2) return 0;
    size = std::min<std::size_t>(size, 4096);
    GAMECALENDAR calendar;
    calendar.SetDate(static_cast<std::uint16_t>(2750 + data[0] / 8), static_cast<std::uint16_t>(1 + data[1]));
    HOSTCONTEXT context{};
    context.isServer = (data[0] & 1) ? 1 : 0;
    context.isClient = (data[0] & 2) ? 1 : 0;
    context.calendar = &calendar;
    std::size_t at = 2;
    const std::size_t recordLength = std::min<std::size_t>(data[1], size - at);
    const std::vector<std::uint8_t> record(data + at, data + at + recordLength);
    at += recordLength;

    CS_BASEMISSION* mission = nullptr;
    if (data[0] & 4) {
        CS_MISSIONRECORD fresh;
        fresh.missionId = 9;
        fresh.definitionId = 1;
        fresh.sourceKind = 1;
        fresh.sourceNpcWorldId = 40;
        fresh.sourceWorldId = 3;
        fresh.sourceNpcId = 5;
        mission = new CS_BASEMISSION(&context, fresh);
    } else {
        CS_MISSIONUPDATE update{record.empty() ? nullptr : record.data(), static_cast<std::int32_t>(record.size()), -1};
        mission = new CS_BASEMISSION(&context, update);
        FUZZ_CHECK(update.read >= 0 && update.read <= static_cast<std::int32_t>(record.size()));
    }

    int steps = 0;
    while (at + 2 <= size && steps++ < 256) {
        const std::uint8_t op = data[at];
        const std::size_t length = std::min<std::size_t>(data[at + 1], size - at - 2);
        at += 2;
        std::vector<std::uint8_t> block(data + at, data + at + length);
        at += length;
        void* bytes = block.empty() ? nullptr : block.data();
        const auto blockSize = static_cast<std::int32_t>(block.size());
        const std::int32_t type = op / 3 % 16;
        switch (op % 3) {
        case 0:
            if (type != 4) mission->OnEvent(type, blockSize, bytes);  // 4 carries a player pointer
            break;
        case 1: mission->OnWorldReply(type, blockSize, bytes); break;
        default: {
            const std::string text(block.begin(), block.end());
            std::vector<char> room(length + 2, 'z');
            const std::int32_t written = mission->ExpandText(text.c_str(), room.data(), static_cast<std::int32_t>(length + 1));
            FUZZ_CHECK(written >= 0 && written <= static_cast<std::int32_t>(length));
            FUZZ_CHECK(room[static_cast<std::size_t>(written)] == 0);
            FUZZ_CHECK(room[length + 1] == 'z');
            char buffer[64];
            mission->GetText(2, buffer, sizeof buffer);
            break;
        }
        }
        mission->Update();
        std::uint8_t slot[20] = {static_cast<std::uint8_t>(op % 6)};
        mission->OnEvent(11, sizeof slot, slot);
    }

    // Any room, and what it wrote reads back whole and writes again the same.
    for (std::int32_t room : {0, 1, 7, 13, 40}) basemission_fuzz_Write(*mission, room);
    const std::vector<std::uint8_t> first = basemission_fuzz_Write(*mission, 512);
    CS_MISSIONUPDATE again{first.data(), static_cast<std::int32_t>(first.size()), -1};
    auto* copy = new CS_BASEMISSION(&context, again);
    FUZZ_CHECK(again.read == static_cast<std::int32_t>(first.size()));
    FUZZ_CHECK(basemission_fuzz_Write(*copy, 512) == first);
    copy->Release();
    mission->Release();
    return 0;
}

// Character-system messages from the peer, as the record's net entry takes them: the
// first byte picks the role (server, client, offline), then a run of messages, each
// {u8 type}{u16 body length}{body}. After each one the record's values stay finite and
// in range (percentage 0-100, experience at most 1,999,999,999, the flag table and the
// lists in their bounds), every item is in one place, and whatever the record sent its
// peer carries the character-system framing (or is a welcome mail).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "definitions/database.h"
#include "definitions/definitions.h"
#include "fuzz/fuzzsupport.h"
#include "host/hostcontext.h"
#include "tests/support/recordingsender.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/charnet.h"
#include "worldactor/charsys/charupkeep.h"
#include "worldactor/charsys/cs_tempeffect.h"
#include "worldactor/charsys/fullcharsystem.h"

namespace {

void charnetmsg_fuzz_Install() {
    static const bool installed = [] {
        fuzz::Folder();
        fuzz::WriteEmptyDefinitionTables();
        fuzz::WriteFile("definitions/Items.csv",
                        "EntryId,Enabled,Name,TechLevel,Value1,Value2,Value3,Stackable,Tracked,Weight,BasePrice,DescriptionId,TraderGroupId,LootGroupId,SpecialItemPartId,ItemQualifier,DropModelId,BitmapId,BitmapSubId,BitmapSizeX,BitmapSizeY,ShortName,Grade,IsPublic,Type,GfxMods,Flags\n"
                        "101,1,Pistol,0,1,0,0,0,0,1,0,0,0,0,0,0,0,0,0,0,0,,0,0,1,0,0\n"
                        "103,1,Clip,0,0,0,0,1,0,0,0,0,0,0,0,0,0,0,0,0,0,,0,0,2,0,0\n");
        Def::CreateDatabase();
        InitSkillTables(nullptr);
        return true;
    }();
    (void)installed;
}

void charnetmsg_fuzz_Check(const FULLCHARSYSTEM& r, const testsupport::RecordingSender& sender) {
    FUZZ_CHECK(std::isfinite(r.psi) && std::isfinite(r.stamina) && std::isfinite(r.healAccumulator));
    FUZZ_CHECK(r.skillScalePercent >= 0.0f && r.skillScalePercent <= 100.0f);
    FUZZ_CHECK(std::isfinite(r.skillFactorScale) && std::isfinite(r.drugEnergy));
    for (float v : r.spareFactors) FUZZ_CHECK(std::isfinite(v));
    for (const CS_SKILL& s : r.skills) FUZZ_CHECK(s.xp <= 1999999999u);
    FUZZ_CHECK(r.skills.size() == static_cast<std::size_t>(r.skillCount));
    FUZZ_CHECK(r.subSkills.size() == static_cast<std::size_t>(r.subSkillCount));
    for (const CS_TEMPEFFECT* effect : r.tempEffects) FUZZ_CHECK(effect && std::isfinite(effect->GetLength()));
    std::set<const CS_BASEITEMDATA*> seen;
    const auto once = [&seen](const CS_BASEITEMDATA* item) {
        if (item) FUZZ_CHECK(seen.insert(item).second);
    };
    for (const CS_INVENTRY& e : r.inventory) once(e.item);
    for (const CS_INVENTRY& e : r.trade) once(e.item);
    for (const CS_INVENTRY& e : r.tradePartner) once(e.item);
    for (const CS_BASEITEMDATA* item : r.gear) once(item);
    FUZZ_CHECK(r.inventory.size() <= static_cast<std::size_t>(charsys::MaxInventoryEntries));
    for (const testsupport::SentMessage& sent : sender.sent) {
        FUZZ_CHECK(sent.bytes.size() >= static_cast<std::size_t>(charnet::HeaderSize));
        // The welcome mails (type 30 on a client) are mail messages to the server.
        if (sent.bytes[0] == charupkeep::MailMessage) {
            FUZZ_CHECK(sent.bytes[1] == charupkeep::MailWelcome && sent.byte == charupkeep::MailChannel);
            FUZZ_CHECK(sent.stations == std::vector<BYTE>{charupkeep::MailStation} && sent.bytes.back() == 0);
            continue;
        }
        FUZZ_CHECK(sent.bytes[0] == charnet::ControlMessage && sent.bytes[3] == charnet::CharMessage);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    charnetmsg_fuzz_Install();
    if (size < 1) return 0;
    size = std::min<std::size_t>(size, 16 * 1024);
    testsupport::RecordingSender sender;
    HOSTCONTEXT context{};
    const std::uint8_t role = data[0] % 3;
    context.isServer = role == 0 ? 1 : 0;
    context.isClient = role == 1 ? 1 : 0;
    context.sessionManager = &sender;
    // Offline the record would read and write the dump: this input starts from none.
    fuzz::RemoveFile(charsys::DumpFileName);
    auto record = std::make_unique<FULLCHARSYSTEM>(&context, nullptr);
    // Something for the rows that act on items and effects.
    record->PutInventoryItem(0, 1, 1, CS_BASEITEMDATA::CreateNewItem(&context, 101, 0.0f, 0.0f, 0), true);
    record->PutInventoryItem(1, 2, 1, CS_BASEITEMDATA::CreateNewItem(&context, 103, 10.0f, 0.0f, 0), true);
    auto* effect = new CS_TEMPEFFECT(tempeffect::KindTemporary, 1, 10.0f, 3, 0);
    effect->SetEffectId(4010);
    record->InsertTempEffect(effect);
    std::size_t at = 1;
    while (at + 3 <= size) {
        const std::uint8_t type = data[at];
        const std::size_t length = std::min<std::size_t>(data[at + 1] | (data[at + 2] << 8), size - at - 3);
        std::vector<std::uint8_t> message{type};
        message.insert(message.end(), data + at + 3, data + at + 3 + length);
        at += 3 + length;
        record->ReceiveNetData(message.data(), static_cast<std::int32_t>(message.size()));
        charnetmsg_fuzz_Check(*record, sender);
    }
    record.reset();
    fuzz::RemoveFile(charsys::DumpFileName);
    return 0;
}

// Damage, experience, sub-skill, money, trade-state and death-drop inputs as they arrive
// from outside: local message 147 with any floats and kind bytes, experience for any
// skill and amount, sub-skill indices from the interface and LC_MODIFYSUBSKILL and
// item-quality commands from a server, trade states and money changes, drops into a
// container (146) and the loss of worn pieces (191). Byte 0 picks the role (bit 0
// server, bit 1 offline, else a client); then steps of 16 bytes, s[0] % 12 the kind.
// Every step leaves the pools numbers in their ranges, the stored experience below its
// cap, the money not negative, the sub-skills where they were and every item in one place.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "definitions/database.h"
#include "definitions/definitions.h"
#include "fuzz/fuzzsupport.h"
#include "tests/support/charcommands.h"
#include "host/hostcontext.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/charcontainers.h"
#include "worldactor/charsys/csrandom.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "worldactor/charsys/xpforlevel.h"

namespace {

void charrules_fuzz_Install() {
    static const bool installed = [] {
        fuzz::Folder();
        fuzz::WriteEmptyDefinitionTables();
        fuzz::WriteFile("definitions/Items.csv",
                        "EntryId,Enabled,Name,TechLevel,Value1,Value2,Value3,Stackable,Tracked,Weight,BasePrice,DescriptionId,TraderGroupId,LootGroupId,SpecialItemPartId,ItemQualifier,DropModelId,BitmapId,BitmapSubId,BitmapSizeX,BitmapSizeY,ShortName,Grade,IsPublic,Type,GfxMods,Flags\n"
                        "101,1,Pistol,0,1,0,0,0,0,1,500,0,0,0,0,0,0,0,0,0,0,,0,0,1,0,0\n"
                        "103,1,Clip,0,0,0,0,1,0,0.5,20,0,0,0,0,0,0,0,0,0,0,,0,0,2,0,0\n"
                        "130,1,Vest,0,1,0,0,0,0,3,300,0,0,0,0,0,0,0,0,0,0,,0,0,9,0,0\n"
                        "140,1,Chip,0,1,0,0,0,0,0.1,200,0,0,0,0,0,0,0,0,0,0,,0,0,4,0,0\n"
                        "150,1,Pill,0,12,0,0,1,0,0.1,80,0,0,0,0,0,0,0,0,0,0,,0,0,5,0,2\n"
                        "2300,1,Implant,0,1,0,0,0,0,0.1,50,0,0,0,0,0,0,0,0,0,0,,0,0,4,0,0\n");
        fuzz::WriteFile("definitions/Skills.csv",
                        "EntryId,Enabled,Name,ShortName,SubSkillIds\n1,1,Strength,STR,\"{1, 2}\"\n2,1,Dexterity,DEX,\"{3, 4}\"\n");
        fuzz::WriteFile("definitions/SubSkills.csv",
                        "EntryId,Enabled,Name,ShortName\n1,1,a,a\n2,1,b,b\n3,1,c,c\n4,1,d,d\n");
        fuzz::WriteFile("definitions/CharActions.csv",
                        "EntryId,Enabled,Target,Scale\n31,1,1,1\n32,1,2,0.5\n33,1,9,1\n34,1,-1,1e38\n");
        fuzz::WriteFile("definitions/GameplaySettings.csv",
                        "EntryId,Enabled,Name,Value\n2,1,Rate,1\n3,1,Cap,2\n34,1,First,1\n272,1,F,0.5\n");
        Def::CreateDatabase();
        InitSkillTables(nullptr);
        return true;
    }();
    (void)installed;
}

constexpr std::uint16_t charrules_fuzz_Types[] = {101, 103, 130, 140, 150, 2300};

CS_BASEITEMDATA* charrules_fuzz_Item(HOSTCONTEXT* context, std::uint8_t pick, std::uint8_t condition) {
    CS_BASEITEMDATA* item =
        CS_BASEITEMDATA::CreateNewItem(context, charrules_fuzz_Types[pick % std::size(charrules_fuzz_Types)], 0.0f,
                                       static_cast<float>(condition % 101), 0);
    if (item && item->GetConditionCount() > 0) item->SetCondition(0, condition);
    return item;
}

void charrules_fuzz_Check(const FULLCHARSYSTEM& r, std::size_t subSkills) {
    for (float value : {r.healthHead, r.healthTorso, r.healthLegs, r.health, r.psi, r.stamina, r.load})
        FUZZ_CHECK(std::isfinite(value));
    FUZZ_CHECK(r.psi >= 0.0f);
    FUZZ_CHECK(r.stamina >= 0.0f);
    FUZZ_CHECK(r.money >= 0);
    FUZZ_CHECK(r.subSkills.size() == subSkills);
    for (const CS_SKILL& skill : r.skills) FUZZ_CHECK(skill.xp <= MaxStoredXp);
    FUZZ_CHECK(r.inventoryCount == static_cast<std::int32_t>(r.inventory.size()));
    FUZZ_CHECK(r.inventoryCount < charsys::MaxInventoryEntries);
    FUZZ_CHECK(r.tradeBusy == 0);
    std::set<const CS_BASEITEMDATA*> seen;
    const auto once = [&seen](const CS_BASEITEMDATA* item) {
        if (item) FUZZ_CHECK(seen.insert(item).second);
    };
    for (const CS_INVENTRY& e : r.inventory) once(e.item);
    for (const CS_INVENTRY& e : r.trade) once(e.item);
    for (const CS_INVENTRY& e : r.tradePartner) once(e.item);
    for (const CS_BASEITEMDATA* item : r.gear) once(item);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    charrules_fuzz_Install();
    if (size < 1) return 0;
    size = std::min<std::size_t>(size, 16 * 300 + 1);
    HOSTCONTEXT context{};
    context.isServer = (data[0] & 1) ? 1 : 0;
    context.isClient = (data[0] & 3) == 0 ? 1 : 0;
    if (data[0] & 2) context.isServer = context.isClient = 0;
    // The rolls follow the input.
    std::vector<std::int32_t> rolls(data, data + std::min<std::size_t>(size, 64));
    CS_SEQUENCERANDOM random(rolls);
    CS_RANDOMSCOPE scope(random);
    auto record = std::make_unique<FULLCHARSYSTEM>(&context, nullptr);
    record->ClearGearAndInventory();
    record->money = (data[0] >> 2) * 1000;
    const std::size_t subSkills = record->subSkills.size();
    std::unique_ptr<CS_BASEITEMDATA> corpse;
    for (std::size_t at = 1; at + 16 <= size; at += 16) {
        const std::uint8_t* s = data + at;
        FULLCHARSYSTEM& r = *record;
        float f[3];
        std::memcpy(f, s + 1, sizeof f);
        std::int32_t i32 = 0;
        std::memcpy(&i32, s + 2, 4);
        std::int16_t i16 = 0;
        std::memcpy(&i16, s + 1, 2);
        switch (s[0] % 12) {
        case 0: {  // damage as the share sends it
            std::uint8_t block[20] = {};
            std::memcpy(block + 4, s + 1, 12);
            std::memcpy(block + 16, s + 13, 3);
            block[19] = s[0] >> 7;
            r.ReceiveLocalMessage(147, (s[15] & 1) ? 20 : s[15] % 20, block);
            break;
        }
        case 1: r.IncAction(static_cast<std::int8_t>(s[1]), f[1]); break;
        case 2: r.IncActionDirect(static_cast<std::int8_t>(s[1]), f[1]); break;
        case 3:
            if (static_cast<std::size_t>(s[3] % 5) < r.skills.size()) r.skills[s[3] % 5].points = s[4];
            r.RaiseSubSkill(i16);
            break;
        case 4: charcmdtest::ApplyFields(r, listcommands::ModifySubSkill, s + 1, s[15] % 9); break;
        case 5: charcmdtest::ApplyFields(r, listcommands::SetItemQuality, s + 1, s[15] % 9); break;
        case 6: {  // trade state
            std::uint8_t block[8] = {157, 0, s[1], 0};
            std::memcpy(block + 4, s + 2, 4);
            r.ReceiveLocalMessage(157, (s[15] & 1) ? 8 : s[15] % 8, block);
            r.tradePartnerId = s[6];
            break;
        }
        case 7: {  // money change
            std::uint8_t block[40] = {126};
            std::memcpy(block + 4, s + 2, 4);
            r.ReceiveLocalMessage(126, (s[15] & 1) ? 40 : s[15] % 9, block);
            break;
        }
        case 8: {  // a death drop into a container, or none
            if (!corpse) {
                const std::uint8_t bytes[] = {0x64, 0, 0x08, 0, 0};
                corpse.reset(CS_BASEITEMDATA::CreateFromRecord(&context, bytes, sizeof bytes));
            }
            std::uint8_t block[24] = {146};
            CS_BASEITEMDATA* target = (s[1] & 1) ? corpse.get() : nullptr;
            std::memcpy(block + 8, &target, sizeof target);
            std::memcpy(block + 16, s + 2, 4);
            std::memcpy(block + 20, s + 6, 2);
            r.ReceiveLocalMessage(146, (s[15] & 1) ? 24 : s[15] % 24, block);
            if (s[8] & 1) r.ReceiveLocalMessage(191, 0, nullptr);
            break;
        }
        case 9: {  // pools: the game's own amounts, of any sign and size it makes
            float g[3];
            for (int i = 0; i < 3; ++i) g[i] = std::isfinite(f[i]) ? std::clamp(f[i], -1e4f, 1e4f) : f[i];
            r.ChangePsi(g[0]);
            r.DrainStamina(g[1]);
            r.GainStamina(g[2]);
            r.HealZones(g[(s[0] >> 4) % 3]);
            r.RecoverSkillScale(g[0]);
            break;
        }
        case 10: {  // worn pieces, quick slots and inventory to lose
            const std::int32_t slot = s[1] % charsys::GearSlotCount;
            if (!r.gear[slot] && (s[2] & 1))
                r.gear[slot] = charrules_fuzz_Item(&context, s[3], s[4]);
            else if (!(s[2] & 1))
                r.PutInventoryItem(r.inventoryCount, 255, 255, charrules_fuzz_Item(&context, s[3], s[4]), true);
            break;
        }
        default:
            r.wearDamage = s[7] * 2.0f;
            r.psiShield = s[5];
            r.WearArmour();
            r.WearImplants();
            r.GetProfessionFactor(i32);
            r.WocXpThreshold(static_cast<std::int8_t>(s[6]));
            break;
        }
        // A step may leave a number it was handed; the rules must keep the pools numbers.
        charrules_fuzz_Check(r, subSkills);
    }
    return 0;
}

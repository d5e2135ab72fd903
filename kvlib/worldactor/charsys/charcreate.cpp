// A character filled from its profession's rows: starting skill levels with their caps
// and growth, starting sub-skills, start items and start money.
#include "worldactor/charsys/charcreate.h"

#include <algorithm>
#include <cstring>

#include "definitions/characterdefs.h"
#include "definitions/definitions.h"
#include "host/console.h"
#include "host/hostcontext.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "worldactor/charsys/itemproperty.h"
#include "worldactor/charsys/xpforlevel.h"

std::int32_t ClampDefinitionByte(std::int32_t value) { return std::clamp(value, 0, 255); }

// Growth 1 gives 8 and growth 4 gives 2. The branch for values below 1 also keeps a zero out of
// the division.
float GainFactorForGrowth(std::int32_t growth) {
    return growth < 1 ? 16.0f : 8.0f / static_cast<float>(growth);
}

// An unknown profession leaves the record as it was and returns the present money. Otherwise the
// rows are laid over the record without clearing it first, so a skill that has no row keeps its
// former values.
std::int32_t FULLCHARSYSTEM::CreateCharFromTable(std::int32_t professionId, std::int32_t secondId) {
    CONSOLE* console = context ? context->console : nullptr;
    if (logLevel > 2 && console) console->Printf("Create char from table %i, %i", professionId, secondId);
    const Def::Profession* profession = FindProfessionDef(professionId);
    if (!profession) {
        if (logLevel != 0 && console) console->Printf("Character Type not found %i", professionId);
        return money;
    }

    const float rate = GetCharSetting(2, 1.0f);
    for (const Def::Detail::ProfessionMainSkillStatsRow* row : profession->MainSkillStats) {
        // The id is used directly as an index into skills, so it must stay below skillCount; id 0
        // is passed over.
        if (!row || row->Id <= 0 || row->Id >= skillCount) continue;
        // Rows may hold anything; every value is a byte here.
        const std::int32_t growth = ClampDefinitionByte(row->Grow);
        const std::int32_t cap = ClampDefinitionByte(row->Max);
        const std::int32_t level = ClampDefinitionByte(row->DefaultValue);
        CS_SKILL& skill = skills[static_cast<std::size_t>(row->Id)];
        skill.growth = static_cast<std::uint8_t>(growth);
        skill.gainFactor = GainFactorForGrowth(growth);
        skill.levelCap = static_cast<std::uint8_t>(cap);
        skill.level = static_cast<std::uint8_t>(level);
        skill.xp = std::min(XpForLevel(level), MaxStoredXp);
        // Called last, when growth, gain factor, cap, level and experience of the skill are all in
        // place.
        SetSkillThresholds(skill, rate);
    }

    for (const Def::Detail::ProfessionSubSkillStatsRow* row : profession->SubSkillStats) {
        if (!row || row->Id <= 0) continue;
        // Id 1003 means skill 3. The upper limit skillCount + 999 maps to the last skill, so the
        // index stays in range. These rows run after the main skill rows and override the level
        // set there.
        if (row->Id >= 1000 && row->Id <= skillCount + 999) {
            // A skill's starting level written among the sub-skills.
            CS_SKILL& skill = skills[static_cast<std::size_t>(row->Id - 1000)];
            skill.level = static_cast<std::uint8_t>(row->DefaultValue & 0xFF);
        } else if (row->Id < subSkillCount) {
            SetSubSkill(row->Id, static_cast<std::uint32_t>(ClampDefinitionByte(row->DefaultValue)));
        }
    }

    for (const Def::Detail::ProfessionStartItemRow* row : profession->StartItems) {
        // Item ids are cast to 16 bits below; a larger one would turn into another item, so the
        // row is skipped.
        if (!row || row->ItemId <= 0 || row->ItemId > 0xFFFF) continue;
        ITEMQUERY_MAXLOAD query{row->ItemId, 0};
        // The lookup supplies the load value the new item is created with; when it fails the row
        // gives no item.
        if (!GetItemProperty(context, ITEMPROPERTY_MAXLOAD, sizeof query, &query)) continue;
        CS_BASEITEMDATA* item = CS_BASEITEMDATA::CreateNewItem(
            context, static_cast<std::uint16_t>(row->ItemId), static_cast<float>(query.result), row->ItemQuality,
            ClampDefinitionByte(row->SlotCount));
        if (!item) continue;
        // A single item of a kind that does not stack keeps no stack count.
        const std::int32_t count = std::max(row->ItemCount, 1);
        // A missing or negative count becomes 1. A count above 1 is set in any case, a count of 1
        // only on an item that already carries one.
        if (count != 1 || item->HasStackCount()) item->SetStackCount(count);
        // Through the record's own message, as any new inventory item comes.
        std::uint8_t message[24] = {};
        std::memset(message + 8, 0xFF, 2);  // not placed
        std::memcpy(message + 16, &item, sizeof item);
        // The message carries the pointer at offset 16. Ownership passes only when the message is
        // accepted; a refused item is still ours and is deleted.
        if (!ReceiveLocalMessage(52, sizeof message, message)) delete item;
    }

    money = profession->StartMoney;
    return money;
}

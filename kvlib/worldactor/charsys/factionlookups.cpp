/*
 * Answers faction queries from the definition tables and the host's texts, holding no state of its
 * own. Missing data gives null, 0 or a neutral class instead of an error, so callers need to check
 * names for null.
 */
#include "worldactor/charsys/factionlookups.h"

#include <algorithm>
#include <limits>

#include "definitions/characterdefs.h"
#include "definitions/definitions.h"
#include "definitions/factiontable.h"
#include "definitions/textrscmgr.h"
#include "host/hostcontext.h"

namespace {

constexpr WORD factionlookups_GuiTexts = 3;
constexpr std::int32_t factionlookups_NoFactionText = 237;
constexpr std::int32_t factionlookups_GroupTextBase = 700;
constexpr std::int32_t factionlookups_OtherText = 899;

// Walks from the faction table to its context to the text manager, and a null at any link ends in
// a null text.
const char* factionlookups_Text(std::int32_t index) {
    const FACTIONTABLE* table = GetFactionTable();
    HOSTCONTEXT* context = table ? table->GetContext() : nullptr;
    TEXTRSCMGR* texts = context ? context->texts : nullptr;
    return texts ? texts->GetText(static_cast<WORD>(index), factionlookups_GuiTexts) : nullptr;
}

}  // namespace

std::int32_t GetFactionCount() {
    return Def::HasDatabase() ? static_cast<std::int32_t>(Def::GetFactions().Size()) : 0;
}

const char* GetFactionName(std::int32_t faction) {
    if (faction < 0) return nullptr;
    if (faction == 0) return factionlookups_Text(factionlookups_NoFactionText);
    if (faction <= 100) {
        const Def::Faction* row = FindFactionDef(faction);
        // The pointer refers to the row's own string, so it is valid only as long as that row
        // stands unchanged.
        return row ? row->Name.c_str() : nullptr;
    }
    // Only 101 to 199 get here: group 150 reads text 850.
    if (faction < 200) return factionlookups_Text(factionlookups_GroupTextBase + faction);
    return factionlookups_Text(factionlookups_OtherText);
}

std::int32_t GetFactionAttributes(std::int32_t faction, BYTE* affected, std::uint32_t* startValue) {
    const Def::Faction* row = FindFactionDef(faction);
    if (!row) return 0;
    // Either output may be null when the caller wants just the other one or only the existence
    // check.
    if (affected) *affected = row->Affected ? 1 : 0;
    if (startValue) *startValue = static_cast<std::uint32_t>(row->StartValue);
    return 1;
}

std::int16_t GetFactionRelation(std::int32_t a, std::int32_t b) {
    // Ids come from data and from the server: a negative one has no standing.
    if (a < 0 || b < 0 || !Def::HasDatabase()) return 0;
    // Each pair is stored once, under the larger id, which makes the relation symmetric: (3, 7)
    // and (7, 3) both read row 3 of group 7.
    const Def::FactionStanding* group = Def::GetFactionStandings().Find(std::max(a, b));
    if (!group) return 0;
    const auto entry = static_cast<std::size_t>(std::min(a, b));
    if (entry >= group->Rows.size()) return 0;
    constexpr std::int32_t low = std::numeric_limits<std::int16_t>::min();
    constexpr std::int32_t high = std::numeric_limits<std::int16_t>::max();
    // Clamping before the narrowing cast stops a large standing from wrapping to the opposite
    // sign: 40000 becomes 32767, not -25536.
    return static_cast<std::int16_t>(std::clamp(group->Rows[entry].Standing, low, high));
}

std::int32_t GetFactionRelationClass(std::int32_t a, std::int32_t b) {
    const std::int32_t standing = GetFactionRelation(a, b);
    if (standing >= 32) return 1;
    // The limits are not mirrored: 32 is already friendly, while -32 is still neutral and -33 is
    // the first hostile value.
    if (standing < -32) return 3;
    return 2;
}

// The faction rule of kills and harms, the kill consequence that reaches it on the
// authority side, and the client's half of the faction-action command.
#include "worldactor/charsys/charfactionactions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "definitions/definitions.h"
#include "host/basehost.h"
#include "host/hostcontext.h"
#include "platform/win32/kernel.h"
#include "worldactor/charsys/charfactions.h"
#include "worldactor/charsys/csmission.h"
#include "worldactor/charsys/factionlookups.h"
#include "worldactor/charsys/fullcharsystem.h"

namespace {

// The row is the zone class minus 1, the column is the RELATION value, and each pair holds
// {victim's faction, own faction} in shown points, not stored values. In class 3 a hostile victim
// gives {0, 4}: the victim's faction stays put and the own faction gains 4.
constexpr charfactionactions::SYMPATHYTABLE charfactionactions_Sympathy{{
    // hostile, neutral, friendly
    {{{0, 4}, {-8, 0}, {-32, -32}}},
    {{{0, 0}, {0, 0}, {-16, -16}}},
    {{{0, 4}, {0, 0}, {-32, -32}}},
    {{{-4, -4}, {-8, -8}, {-16, -16}}},
    {{{-2, 2}, {0, 0}, {0, 0}}},
    {{{-32, -32}, {-32, -32}, {-32, -32}}},
}};

// Indexed like the sympathy table. No entry is positive, so this part of a kill can lower faction
// 0 or leave it alone, but not raise it.
constexpr charfactionactions::SPIRITLIGHTTABLE charfactionactions_SpiritLight{{
    {{0, -8, -16}},
    {{0, 0, -4}},
    {{0, -2, -8}},
    {{-2, -2, -8}},
    {{0, 0, 0}},
    {{-8, -8, -16}},
}};

constexpr std::int32_t charfactionactions_GameModeNoFactions = 2;
constexpr std::uint32_t charfactionactions_NpcNoFaction = 0x800;
constexpr std::uint32_t charfactionactions_VictimNoOutpostChange = 0x40;

// Copies through memcpy, so the offset needs no alignment. T decides how many bytes are written,
// and the caller must make sure that they fit.
template <class T>
void charfactionactions_Put(void* data, std::size_t offset, T value) {
    std::memcpy(static_cast<std::uint8_t*>(data) + offset, &value, sizeof value);
}

// The zone's class of the world: 6 in the strict game mode; none without a row.
bool charfactionactions_ZoneClass(const HOSTCONTEXT* context, std::int32_t worldId, std::int32_t& zone) {
    // Tested before the row lookup, so in this mode even a world without a row counts as class 6.
    if (context && context->renderMode == charfactionactions::GameModeStrict) {
        zone = charfactionactions::StrictClass;
        return true;
    }
    const Def::WorldInfo* row = FindWorldInfoDef(worldId);
    if (!row) return false;
    zone = static_cast<std::int32_t>(row->Type);
    // A type outside 1 to 6 other than -1 still returns true; the caller then treats the zone as
    // unclassed.
    return zone != charfactionactions::NoFactionZone;
}

// One faction moved by shown points, stored as the signed square again.
void charfactionactions_Move(FULLCHARSYSTEM& r, std::int32_t faction, float delta) {
    // The configured count and the actual array length are checked separately because either may
    // be the smaller one.
    if (faction < 0 || faction >= r.factionValueCount || static_cast<std::size_t>(faction) >= r.factionValues.size())
        return;
    // Deltas are added on the level scale, not to the stored value. A stored 10000 is level 10; a
    // delta of -8 makes it 2, stored as 400. A delta of -16 makes it -6, stored as -3600.
    const float shown = charfactions::LevelOfValue(r.factionValues[static_cast<std::size_t>(faction)]) + delta;
    r.SetFactionValue(faction, std::clamp(charfactions::ValueOfLevel(shown), -charfactions::ValueLimit,
                                          charfactions::ValueLimit));
}

// Works out both sympathy deltas and the spirit-light delta first and applies them afterwards,
// each with its own reason. A faction without attributes, or one whose attribute byte is 0, ends
// the rule before anything changes.
void charfactionactions_Kill(FULLCHARSYSTEM& r, std::int32_t faction, std::int16_t victimValue, std::uint32_t flags,
                             std::int32_t worldId) {
    if (GetFactionCount() <= 0) return;
    BYTE counts = 0;
    std::uint32_t start = 0;
    if (!GetFactionAttributes(faction, &counts, &start) || !counts) return;
    std::int32_t zone = 0;
    if (!charfactionactions_ZoneClass(r.GetContext(), worldId, zone)) return;
    // The relation comes from the table between the two factions, not from this character's own
    // faction values.
    const charfactionactions::RELATION relation = charfactionactions::RelationOf(GetFactionRelation(faction, r.factionId));
    const bool bad = victimValue < charfactionactions::BadVictimBelow;
    // Guards the zone - 1 index into both tables.
    const bool classed = zone >= 1 && zone <= charfactionactions::ZoneClasses;
    const bool free = (flags & charfactionactions::ZoneWithoutRules) != 0;

    charfactionactions::SYMPATHYDELTA delta{0, 0};
    // This flag replaces the class table even in a classed zone: a hostile victim gives {-2, 2},
    // others give nothing, and spirit light stays out.
    if (free) {
        if (relation == charfactionactions::Hostile) delta = {-2, 2};
    } else if (classed) {
        delta = charfactionactions_Sympathy[static_cast<std::size_t>(zone - 1)][relation];
    }
    // Killing a bad victim costs nothing but may still pay: {-32, -32} becomes {0, 0}, while {0,
    // 4} is kept.
    if (bad) {
        delta.victim = 0;
        delta.own = std::max<std::int8_t>(delta.own, 0);
    }
    // Victim and killer share one faction here, so without this line the same value would move
    // twice, by -64 instead of -32 in class 6.
    if (faction == r.factionId) delta.victim = 0;
    const std::int8_t light =
        free || !classed ? 0 : charfactionactions_SpiritLight[static_cast<std::size_t>(zone - 1)][relation];

    // The reason pair is written before the move, so it is already in place when SetFactionValue
    // queues the new value. The own-faction step below overwrites it with the same contents.
    if (delta.victim != 0) {
        r.factionChangeReason[0] = charfactionactions::ReasonSympathy;
        r.factionChangeReason[1] = static_cast<std::uint8_t>(faction);
        charfactionactions_Move(r, faction, delta.victim);
    }
    if (delta.own != 0) {
        r.factionChangeReason[0] = charfactionactions::ReasonSympathy;
        r.factionChangeReason[1] = static_cast<std::uint8_t>(faction);
        charfactionactions_Move(r, r.factionId, delta.own);
    }
    // Spirit light needs a negative table entry, a victim that is not bad, and an existing faction
    // 0.
    if (light >= 0 || bad || r.factionValueCount < 1 || r.factionValues.empty()) return;
    float f = charfactions::LevelOfValue(r.factionValues[0]);
    const float distance = f - static_cast<float>(victimValue);
    // The loss is doubled while the killer's level is at most 8 above the victim's, then shrinks
    // with the distance; both branches meet at 2 for distance 8. With level 40 against a victim at
    // 8, the distance is 32 and h is 0.5, so an entry of -16 takes 8 levels.
    const float h = distance > 8.0f ? 16.0f / distance : 2.0f;
    f += static_cast<float>(light) * h;
    char line[128];
    std::snprintf(line, sizeof line, "FULLCHARSYSTEM: Spiritlight calculation: SpiritLight %0.3f, Badness %0.3f\n",
                  static_cast<double>(f), static_cast<double>(h));
    OutputDebugStringA(line);
    r.factionChangeReason[0] = charfactionactions::ReasonSpiritLight;
    // The offset lets a negative victim value fit the byte: -31 is stored as 97 and 100 as 228.
    r.factionChangeReason[1] = static_cast<std::uint8_t>(victimValue + 128);
    r.SetFactionValue(0, std::clamp(charfactions::ValueOfLevel(f), -charfactions::ValueLimit, charfactions::ValueLimit));
}

// Shared by the server path and the client command. Actions other than 1 and 4 do nothing.
void charfactionactions_Process(FULLCHARSYSTEM& r, std::int32_t action, std::int32_t faction, std::int16_t victimValue,
                                std::uint32_t flags, std::int32_t worldId) {
    if (action == 4) {
        // The faction becomes the character's own.
        if (faction < 0 || faction > 0xFF || faction >= r.factionValueCount) return;
        // The range test above keeps this narrowing from changing the faction number.
        r.factionId = static_cast<std::uint8_t>(faction);
        return;
    }
    if (action == 1) charfactionactions_Kill(r, faction, victimValue, flags, worldId);
}

}  // namespace

namespace charfactionactions {

const SYMPATHYTABLE& SympathyDeltas() { return charfactionactions_Sympathy; }
const SPIRITLIGHTTABLE& SpiritLightDeltas() { return charfactionactions_SpiritLight; }

// The result also serves as a column index into both tables, so the enumerator values must match
// their column order. The bounds are not symmetric: -512 is still neutral, 512 is already
// friendly.
RELATION RelationOf(std::int32_t standing) {
    if (standing < -512) return Hostile;
    if (standing >= 512) return Friendly;
    return Neutral;
}

}  // namespace charfactionactions

void FULLCHARSYSTEM::ProcessFractionAction(std::int32_t action, std::int32_t faction, std::int32_t change,
                                           std::int32_t, std::uint8_t, std::int32_t worldFlags) {
    // Clamping before the cast keeps the sign: 40000 becomes 32767 rather than wrapping to a
    // negative value.
    charfactionactions_Process(*this, action, faction, static_cast<std::int16_t>(std::clamp(change, -32768, 32767)),
                               static_cast<std::uint32_t>(worldFlags), AskWorldId());
}

void FULLCHARSYSTEM::ApplyFractionAction(std::uint8_t action, std::uint8_t faction, std::uint16_t value) {
    // The authority's own change reaches the client as its faction values; the command
    // is for the mirrored role alone.
    if (!IsPureClient()) return;
    const std::int32_t worldId = AskWorldId();
    const Def::WorldInfo* row = FindWorldInfoDef(worldId);
    const auto flags = row ? static_cast<std::uint32_t>(row->Flags) : 0u;
    // The command carries the value as 16 unsigned bits, and the cast restores the sign: 65504 is
    // -32.
    charfactionactions_Process(*this, action, faction, static_cast<std::int16_t>(value), flags, worldId);
}

std::int32_t FULLCHARSYSTEM::AskWorldId() {
    // Zeroed first: a world manager that does not answer names no world.
    std::int32_t world = 0;
    if (!context || !context->host) return 0;
    if (!context->host->Receive(charfactionactions::MsgWorldId, sizeof world, &world)) return 0;
    return world;
}

void FULLCHARSYSTEM::ApplyKillConsequence(charfactions::KILLRECORD& r) { ApplyKillInWorld(r, AskWorldId()); }

void FULLCHARSYSTEM::ApplyKillInWorld(charfactions::KILLRECORD& r, std::int32_t worldId) {
    // The count is one past the last entry; a negative index names no faction. The index
    // is written back even when the kill changes nothing here.
    if (r.faction >= factionValueCount) r.faction = factionValueCount - 1;
    // Stands after the index correction so that the caller gets the corrected index on this exit
    // too.
    if (IsPureClient() || !r.hasVictim) return;
    if (context && context->renderMode == charfactionactions_GameModeNoFactions) return;
    if (r.charId == charId) return;
    const bool factionKnown = r.faction >= 0;

    // Event layout: victim id (low 10 bits) at 0, world at 4, NPC at 8, faction at 12, second id
    // at 16, level difference at 20, the missions' answer byte at 24, character id at 28.
    std::uint8_t event[32] = {};
    charfactionactions_Put<std::uint32_t>(event, 0, r.victimId & 0x3FF);
    charfactionactions_Put<std::int32_t>(event, 4, worldId);
    charfactionactions_Put<std::int32_t>(event, 8, r.npcId);
    charfactionactions_Put<std::int32_t>(event, 12, r.faction);
    charfactionactions_Put<std::int32_t>(event, 16, r.secondId);
    charfactionactions_Put<std::int32_t>(event, 20, static_cast<std::int32_t>(r.level) - combatRank);
    charfactionactions_Put<std::int32_t>(event, 28, r.charId);
    bool handled = false;
    for (std::size_t i = 0; i < missions.size(); ++i) {
        if (!missions[i]) continue;
        // Cleared for each mission so that an earlier answer is not read again. The loop goes on
        // after a mission has claimed the kill, so the later ones still see it.
        event[24] = 0;
        missions[i]->OnEvent(1, sizeof event, event);
        handled = handled || event[24] != 0;
    }

    const Def::Npc* npc = r.npcId > 0 ? FindNpcDef(r.npcId) : nullptr;
    // A kill claimed by a mission skips the faction rule, but the NPC notice at the end still goes
    // out.
    if (!handled && factionKnown) {
        bool change = true;
        std::int32_t amount = r.change;
        if (FindOutpostDef(charfactions::ZoneOfWorld(worldId))) {
            // In an outpost zone the amount is cut to a sixteenth, rounded toward zero: 40 becomes
            // 2 and -31 becomes -1. The victim flag matters only in this branch.
            if (r.victimFlags & charfactionactions_VictimNoOutpostChange) change = false;
            else amount /= 16;
        }
        const bool npcExempt = npc && (static_cast<std::uint32_t>(npc->Flags) & charfactionactions_NpcNoFaction);
        if (change && !npcExempt) {
            const Def::WorldInfo* world = FindWorldInfoDef(worldId);
            // The amount reaches the rule as the victim's value, where it decides whether the
            // victim is bad and how far the killer stands above it.
            charfactionactions_Process(*this, 1, r.faction, static_cast<std::int16_t>(std::clamp(amount, -100, 100)),
                                       world ? static_cast<std::uint32_t>(world->Flags) : 0u, worldId);
        }
    }
    if (r.npcId > 0 && context && context->host) {
        std::int32_t notice[3] = {1, charId, r.npcId};
        context->host->Receive(charfactions::MsgNpcKilled, sizeof notice, notice);
    }
}

// The faction rule of a kill or harm: the sympathy changes with the victim's faction
// and the own faction, and the spirit-light change, by the zone's class and the
// victim's standing with the own faction. The operations are FULLCHARSYSTEM's
// (ProcessFractionAction, ApplyFractionAction, ApplyKillConsequence).
#pragma once

#include <array>
#include <cstdint>

namespace charfactionactions {

enum RELATION : std::uint8_t { Hostile = 0, Neutral = 1, Friendly = 2 };

struct SYMPATHYDELTA {
    std::int8_t victim;
    std::int8_t own;
};

constexpr std::int32_t ZoneClasses = 6;
constexpr std::uint32_t ZoneWithoutRules = 0x400;
constexpr std::int32_t GameModeStrict = 1;  // every zone counts as class 6
constexpr std::int32_t StrictClass = 6;
constexpr std::int32_t NoFactionZone = -1;
constexpr std::int32_t BadVictimBelow = -31;  // a victim value below this counts as bad
constexpr std::uint8_t ReasonSympathy = 0;
constexpr std::uint8_t ReasonSpiritLight = 4;
constexpr std::uint32_t MsgWorldId = 10105;

// Rows: zone class 1-6; columns: the victim hostile, neutral, friendly.
using SYMPATHYTABLE = std::array<std::array<SYMPATHYDELTA, 3>, ZoneClasses>;
using SPIRITLIGHTTABLE = std::array<std::array<std::int8_t, 3>, ZoneClasses>;
const SYMPATHYTABLE& SympathyDeltas();
const SPIRITLIGHTTABLE& SpiritLightDeltas();

// Friendly at 512 and above, hostile below -512.
RELATION RelationOf(std::int32_t standing);

}  // namespace charfactionactions

// The character's upkeep: activity regeneration, the mission upkeep and commands, the
// set-up a server sends after the record, the reload, and the welcome mails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace charupkeep {

constexpr std::uint32_t MissionUpkeepMs = 6000;
constexpr std::uint8_t MissionRefreshRun = 11;  // every eleventh run; the count restarts after 10
constexpr std::int32_t MissionDescriptionMax = 100;

// The welcome mails: [u8 33][u8 30][u32 category][u32 character id][subject][0][body][0],
// to the server on channel 15, guaranteed.
constexpr std::uint8_t MailMessage = 33;
constexpr std::uint8_t MailWelcome = 30;
constexpr std::uint8_t MailChannel = 15;
constexpr std::uint16_t MailGuaranteed = 4;
constexpr std::uint8_t MailStation = 255;
constexpr std::int32_t MailTextGroup = 8;

// The set-up a server sends as chunk 255 (the first 8 bytes) and chunk 254 (all of it):
// the same fields as the record's header copy, then the own-faction bytes and the
// (sub-skill, level) pairs. Little-endian; read through Read(), never by raw offsets.
struct SETUPHEADER {
    std::uint8_t kind;
    std::uint8_t characterType;
    std::uint16_t secondValue;
    std::int32_t characterId;
    std::uint8_t faction;        // checked form only
    std::uint8_t chosenFaction;  // checked form only
    std::uint8_t pairCount;      // checked form only; the body decides how many follow
};
static_assert(offsetof(SETUPHEADER, characterType) == 1);
static_assert(offsetof(SETUPHEADER, secondValue) == 2);
static_assert(offsetof(SETUPHEADER, characterId) == 4);
static_assert(offsetof(SETUPHEADER, faction) == 8);
static_assert(offsetof(SETUPHEADER, chosenFaction) == 9);
static_assert(offsetof(SETUPHEADER, pairCount) == 10);
constexpr std::int32_t SetUpSize = 8;
constexpr std::int32_t CheckedSetUpSize = 11;  // the pairs follow

// The header's fields as far as `length` holds them (the rest zero).
inline SETUPHEADER ReadSetUp(const std::uint8_t* bytes, std::int32_t length) {
    SETUPHEADER header{};
    if (bytes && length > 0)
        std::memcpy(&header, bytes, static_cast<std::size_t>(length < CheckedSetUpSize ? length : CheckedSetUpSize));
    return header;
}

// A character request's block (local message 177 points at it; tools fill it): the
// kind, the done mark the character sets, the requester (or target) actor, and two
// values. Requests of 16 bytes carry no values.
struct CHARREQUEST {
    std::uint8_t kind;
    std::uint8_t done;
    std::uint8_t spare[6];
    void* requester;
    float value;
    float second;
};
static_assert(offsetof(CHARREQUEST, done) == 1);
static_assert(offsetof(CHARREQUEST, requester) == 8);
static_assert(offsetof(CHARREQUEST, value) == 16);
static_assert(offsetof(CHARREQUEST, second) == 20);
static_assert(sizeof(CHARREQUEST) == 24);
constexpr std::int32_t RequestWithActor = 16;
constexpr std::int32_t RequestWithValues = 24;

// The answer to an implant request (kind 1), a kind-2 request for the implanted one:
// the asker's actor, sub-skill 36's bonus and the skill factor of action 24.
struct IMPLANTANSWER {
    std::uint8_t kind;
    std::uint8_t spare[7];
    void* requester;
    std::uint32_t bonus;
    float factor;
};
static_assert(offsetof(IMPLANTANSWER, requester) == 8);
static_assert(offsetof(IMPLANTANSWER, bonus) == 16);
static_assert(offsetof(IMPLANTANSWER, factor) == 20);
static_assert(sizeof(IMPLANTANSWER) == 24);

// Message 108 to an actor: {u16 sub-id, 6 bytes 0, the block, u16 its size}.
struct FORWARDFRAME {
    std::uint16_t subId;
    std::uint8_t spare[6];
    const void* block;
    std::uint16_t size;
};
static_assert(offsetof(FORWARDFRAME, block) == 8);
static_assert(offsetof(FORWARDFRAME, size) == 16);
static_assert(sizeof(FORWARDFRAME) == 24);

// The points a sub-skill level costs in the set-up check: 1 a level up to 50, 2 up to
// 75, 3 above.
inline std::int32_t SetUpLevelCost(std::int32_t level) {
    const std::int32_t l = level < 0 ? 0 : level;
    const std::int32_t upTo75 = l < 75 ? l : 75;
    std::int32_t cost = l < 50 ? l : 50;
    if (2 * upTo75 - 100 > 0) cost += 2 * upTo75 - 100;
    if (3 * l - 225 > 0) cost += 3 * l - 225;
    return cost;
}

}  // namespace charupkeep

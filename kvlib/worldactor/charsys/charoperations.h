// The character operations a caller asks for through one block (local message 183):
// the block names the operation kind and points at the operation's own data. Every
// layout below is the block as callers build it; the handlers read and write it only
// through these views.
#pragma once

#include <cstddef>
#include <cstdint>

class FULLCHARSYSTEM;

namespace charoperations {

enum Kind : std::uint16_t {
    ForceFaction = 1,
    Summary = 2,
    Sympathy = 3,
    ReplaceMission = 4,
    ZoneEffectsAndDuel = 5,
    TestFlag = 6,
    SetFlag = 7,
    GetModel = 8,
    CheckRankStage = 9,
    CompleteRankStage = 10,
    SetModel = 11,
    SetCombatRankOverride = 12,
    ChangeFaction = 13,
    SetModelParts = 14,
    SetModelByte = 15,
    GetBoundWorld = 16,
    SetBoundWorld = 17,
    FactionCompleted = 18,
    PendingPool = 19,
    BuyWocRank = 20,
    Unused21 = 21,
    ClearForcedSympathy = 22,
    Profession = 23,
    Unused24 = 24,
    Gender = 25,
    ZoneEffects = 26,
    GenderAgain = 27,
    ResetWoc = 28,
    SetWoc = 29,
};

constexpr std::int32_t MessageSize = 24;
constexpr std::uint16_t WocToken = 1450;
constexpr std::int32_t WocPrice = 2000000;
constexpr std::int32_t WocLevelLimit = 10;
constexpr std::int32_t FlagBits = 64;
constexpr std::int32_t FactionFlagBits = 32;
constexpr std::int32_t StageFirstBit = 56;  // bits 56-63: the stages done in the own faction
constexpr std::int32_t StageCount = 7;
// The skill level each stage needs.
constexpr std::uint8_t StageLevels[StageCount] = {10, 20, 30, 35, 40, 45, 200};

// Rank-stage check codes.
constexpr std::int32_t StageNotOwnFaction = -1;
constexpr std::int32_t StageTrackDone = -2;
constexpr std::int32_t StageEarlierMissing = -3;
constexpr std::int32_t StageAlreadyDone = -4;
constexpr std::int32_t StageLevelTooLow = -5;
constexpr std::int32_t StageMissionRunning = -6;

// WoC purchase results.
enum WocResult : std::uint8_t { WocDone = 0, WocNoMoney = 1, WocNoTokens = 2, WocNoExperience = 3, WocNotAllowed = 4 };

// The views are byte-packed: they are the callers' bytes, whatever the compiler would
// pad, and a view's size is the least block that holds its fields.
#pragma pack(push, 1)

// {u16 message id, u16 kind at 2, block pointer at 8, u32 block size at 16}
struct MESSAGE {
    std::uint16_t id;
    std::uint16_t kind;
    std::uint8_t spare[4];
    void* block;
    std::uint32_t blockSize;
    std::uint8_t tail[4];
};
static_assert(offsetof(MESSAGE, kind) == 2 && offsetof(MESSAGE, block) == 8 && offsetof(MESSAGE, blockSize) == 16);
static_assert(sizeof(MESSAGE) == MessageSize);

struct FACTIONVALUE {  // ops 1 and 3
    std::uint8_t faction;
    std::uint8_t spare[3];
    std::int32_t value;
};
static_assert(offsetof(FACTIONVALUE, value) == 4 && sizeof(FACTIONVALUE) == 8);

struct SUMMARY {  // op 2
    std::int32_t money;
    std::uint8_t skillLevel;
    std::uint8_t spare[3];
    std::int32_t spiritlight;
    std::uint8_t untouched[16];
    std::int32_t forcedValue;
};
static_assert(offsetof(SUMMARY, skillLevel) == 4 && offsetof(SUMMARY, spiritlight) == 8);
static_assert(offsetof(SUMMARY, forcedValue) == 28 && sizeof(SUMMARY) == 32);

struct MISSIONRECORD {  // op 4
    const std::uint8_t* record;
    std::uint16_t length;
};
static_assert(offsetof(MISSIONRECORD, length) == 8 && sizeof(MISSIONRECORD) == 10);

struct FLAGBIT {  // ops 6 (value out) and 7 (value in)
    std::int32_t bit;
    std::uint8_t value;
};
static_assert(offsetof(FLAGBIT, value) == 4 && sizeof(FLAGBIT) == 5);

struct MODEL {  // ops 8 and 11
    std::uint16_t parts[3];
    std::uint8_t bytes[3];
};
static_assert(offsetof(MODEL, bytes) == 6 && sizeof(MODEL) == 9);

struct STAGECHECK {  // op 9
    std::uint16_t faction;
    std::uint8_t stage;
    std::uint8_t spare;
    std::int32_t code;
    std::uint8_t ready;
};
static_assert(offsetof(STAGECHECK, stage) == 2 && offsetof(STAGECHECK, code) == 4);
static_assert(offsetof(STAGECHECK, ready) == 8 && sizeof(STAGECHECK) == 9);

struct STAGE {  // op 10
    std::uint16_t faction;
    std::uint8_t stage;
};
static_assert(offsetof(STAGE, stage) == 2 && sizeof(STAGE) == 3);

struct BYTEVALUE {  // ops 12, 13, 25 and 27
    std::uint8_t value;
};
static_assert(sizeof(BYTEVALUE) == 1);

struct MODELPARTS {  // op 14
    std::uint16_t parts[3];
};
static_assert(sizeof(MODELPARTS) == 6);

struct MODELBYTE {  // op 15
    std::uint8_t index;
    std::uint8_t value;
};
static_assert(offsetof(MODELBYTE, value) == 1 && sizeof(MODELBYTE) == 2);

struct WORLDID {  // ops 16 and 17
    std::int32_t world;
};
static_assert(sizeof(WORLDID) == 4);

struct FACTIONFLAG {  // op 18
    std::uint8_t faction;
    std::uint8_t spare[3];
    std::uint8_t done;
};
static_assert(offsetof(FACTIONFLAG, done) == 4 && sizeof(FACTIONFLAG) == 5);

struct POOLVALUE {  // op 19
    std::int32_t which;
    std::int32_t value;
};
static_assert(offsetof(POOLVALUE, value) == 4 && sizeof(POOLVALUE) == 8);

struct WOCPURCHASE {  // op 20
    std::uint8_t skill;
    std::uint8_t result;
};
static_assert(offsetof(WOCPURCHASE, result) == 1 && sizeof(WOCPURCHASE) == 2);

struct PROFESSION {  // op 23
    std::uint8_t id;
    std::uint8_t kind;
};
static_assert(offsetof(PROFESSION, kind) == 1 && sizeof(PROFESSION) == 2);

struct WOCSET {  // op 29
    std::uint8_t skill;
    std::uint8_t level;
    std::uint8_t done;
};
static_assert(offsetof(WOCSET, level) == 1 && offsetof(WOCSET, done) == 2 && sizeof(WOCSET) == 3);

#pragma pack(pop)

// What one kind asks of its block: none, or at least the bytes of its view.
struct OPERATION {
    std::uint16_t kind;
    std::uint32_t blockSize;  // 0: the kind reads no block
    bool (*handler)(FULLCHARSYSTEM& record, void* block);
};

// The 29 kinds in order; a kind outside them is null.
const OPERATION* Find(std::uint16_t kind);

// The message: false for a size other than 24, and for a kind whose block is missing or
// smaller than its view; true otherwise (also for the kinds that do nothing).
bool Receive(FULLCHARSYSTEM& record, std::int32_t size, void* data);

}  // namespace charoperations

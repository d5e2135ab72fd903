// Two small collections of the character record: the respawn stations the character has
// unlocked (the replicator window's destinations, in display order) and its four lists
// of character ids (list 0 the one shown to the player and told to the player actor).
// Both travel in the record's miscellaneous chunk; the record owns them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class PLAYER;
struct HOSTCONTEXT;

namespace charlists {
// The respawn fields of the miscellaneous chunk: u16 count, u8 entry size, entries.
constexpr std::int32_t RespawnHeader = 3;
constexpr std::int32_t RespawnEntrySize = 4;
// A Respawns row with this EntryId is never offered.
constexpr std::int32_t HiddenRespawnEntry = 1;
constexpr std::uint16_t NoRespawnWorld = 0x8000;  // world ids with this bit are not stations

constexpr std::int32_t ContactListCount = 4;
constexpr std::int32_t CategoryList = 4;  // Count only: the number of category texts
constexpr std::int32_t ContactCapacity = 64;
constexpr std::int32_t TeamLimit = 8;  // list 0
constexpr std::int32_t MaxCategories = 32;
constexpr std::uint16_t CategoryTextBase = 600;
constexpr std::uint16_t CategoryTextGroup = 3;
constexpr std::int32_t ContactHeader = 2;  // u8 list count, u8 entry size
constexpr std::int32_t ContactEntrySize = 4;
// The player actor resolves a contact read from a record and answers with the record's
// add message.
constexpr std::uint32_t MsgResolveContact = 188;  // 8 bytes {i32 list, i32 id}
// The player actor's view of list 0: {u8 6, u8 n, 8 x i32 ids at 4}.
constexpr std::uint32_t MsgPlayerAction = 8019;
constexpr std::uint8_t TeamListKind = 6;
constexpr std::int32_t TeamMessageSize = 36;
}  // namespace charlists

class CS_RESPAWNPOINTS {
public:
    // A name of the sort and the position its entry held before.
    struct SORTRECORD {
        std::string name;
        std::int32_t position;
    };

    explicit CS_RESPAWNPOINTS([[maybe_unused]] HOSTCONTEXT* context) {}

    // Appends the station when a Respawns row other than the hidden one has exactly this
    // world and station and it is not listed yet; true when it was appended.
    bool Add(std::uint16_t worldId, std::uint16_t stationId);
    void Clear() { points.clear(); }
    std::int32_t Count() const { return static_cast<std::int32_t>(points.size()); }
    // 0 out of range.
    std::uint16_t GetWorld(std::uint16_t index) const;
    std::uint16_t GetStation(std::uint16_t index) const;
    void MoveUp(std::uint16_t index);
    void MoveDown(std::uint16_t index);
    // Position i takes the entry that was at sorted[i].position. Positions out of range
    // or named twice are passed over, and entries no record names keep their order
    // after the named ones: a reorder never loses or doubles a station.
    void Reorder(const std::vector<SORTRECORD>& sorted);
    // Sorts by the rows' descriptions in upper case, descending when the list reads
    // ascending at its start and ascending otherwise, so repeating it alternates.
    void SortByName();

    // The respawn fields of the record: 0 when the room is below 3 + 4 x count.
    std::int32_t Write(std::uint8_t* buffer, std::int32_t room) const;
    // Clears the list, then takes the entries that fit whole; an entry size below 4
    // skips them. Each entry goes through Add, so a record names only offered stations,
    // once each. Bytes consumed; 0 below the 3-byte header.
    std::int32_t Read(const std::uint8_t* buffer, std::int32_t length);

private:
    std::vector<std::pair<std::uint16_t, std::uint16_t>> points;  // world, station
};

class CS_CONTACTLISTS {
public:
    // Counts the category texts of the context's text resources once.
    CS_CONTACTLISTS(HOSTCONTEXT* context, PLAYER* player);

    void ResetList(std::uint32_t list);
    // False for a list above 3 or a full one (list 0 holds 8, the others 64); true when
    // the id is listed already or was appended (a non-positive id is not appended).
    bool Add(std::uint32_t list, std::int32_t id);
    // 0 for a list above 3 and at or beyond the list's count.
    std::int32_t Get(std::uint32_t list, std::uint32_t position) const;
    // Lists 0-3 their count, list 4 the category count, others 0.
    std::int32_t Count(std::uint32_t list) const;
    // Every occurrence, each by moving the last id into its place.
    void Remove(std::uint32_t list, std::int32_t id);
    // Resets all four lists and asks the player actor to resolve every id of 0 or more
    // (its answers fill the lists). Bytes consumed; 0 below 6 bytes. A list whose ids do
    // not fit ends the read before its count byte; entry sizes other than 4 are skipped.
    std::int32_t Read(const std::uint8_t* buffer, std::int32_t length);
    // 0 when the room is below 6 + 4 x the ids held.
    std::int32_t Write(std::uint8_t* buffer, std::int32_t room) const;
    // The player actor's view of list 0: the first 8 positions, each id once.
    std::array<std::uint8_t, charlists::TeamMessageSize> TeamMessage() const;
    std::int32_t CategoryCount() const { return categoryCount; }

private:
    struct LIST {
        std::int32_t capacity = charlists::ContactCapacity;
        std::int32_t count = 0;
        std::array<std::int32_t, charlists::ContactCapacity> ids{};
    };

    PLAYER* player;
    std::array<LIST, charlists::ContactListCount> lists{};
    std::int32_t categoryCount = 0;
};

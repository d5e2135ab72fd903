/*
 * Keeps a character's ordered respawn points and its contact id lists, and turns both into byte
 * blocks and back. Respawn points pass through one filter, Add, whether they come from a caller or
 * from a stored block, so the definitions database must be available before Read. Contact ids take
 * a longer path: reading a block only asks the player to resolve each id, while Add is what stores
 * one. List 0 is the team, and the server packs it into a fixed-size message for the owner.
 */
#include "worldactor/charsys/charlists.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "definitions/definitions.h"
#include "definitions/textrscmgr.h"
#include "host/hostcontext.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "worldactor/player/baseplayer.h"

namespace {

// Copies bytes instead of casting the pointer, because offsets in a block need not be aligned for
// T. There is no bounds check here, so callers compare against the length first.
template <class T>
T charlists_Get(const std::uint8_t* data, std::int32_t at) {
    T value{};
    std::memcpy(&value, data + at, sizeof value);
    return value;
}

template <class T>
void charlists_Put(std::uint8_t* data, std::int32_t at, T value) {
    std::memcpy(data + at, &value, sizeof value);
}

// Returns the first row matching both ids, or null when there is no match or no database. With
// offeredOnly set, rows carrying the hidden entry id are passed over.
const Def::Respawn* charlists_FindRespawn(std::uint16_t worldId, std::uint16_t stationId, bool offeredOnly) {
    if (!Def::HasDatabase()) return nullptr;
    for (const Def::Respawn& row : Def::GetRespawns()) {
        if (offeredOnly && row.EntryId == charlists::HiddenRespawnEntry) continue;
        if (row.WorldId == worldId && row.StationId == stationId) return &row;
    }
    return nullptr;
}

std::string charlists_Upper(const std::string& text) {
    std::string out = text;
    // toupper is undefined for negative values other than EOF, so bytes above 127 go through
    // unsigned char first.
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

// ---- respawn points

bool CS_RESPAWNPOINTS::Add(std::uint16_t worldId, std::uint16_t stationId) {
    // One id may be zero, but not both. Any world id sharing a bit with NoRespawnWorld is refused.
    if ((worldId & charlists::NoRespawnWorld) != 0 || (worldId == 0 && stationId == 0)) return false;
    if (std::find(points.begin(), points.end(), std::pair{worldId, stationId}) != points.end()) return false;
    if (!charlists_FindRespawn(worldId, stationId, true)) return false;
    points.emplace_back(worldId, stationId);
    return true;
}

// Answers 0 past the end. A stored point may itself have world 0, so 0 alone does not prove that
// the index was out of range.
std::uint16_t CS_RESPAWNPOINTS::GetWorld(std::uint16_t index) const {
    return index < points.size() ? points[index].first : 0;
}

std::uint16_t CS_RESPAWNPOINTS::GetStation(std::uint16_t index) const {
    return index < points.size() ? points[index].second : 0;
}

void CS_RESPAWNPOINTS::MoveUp(std::uint16_t index) {
    if (index >= 1 && index < points.size()) std::swap(points[index - 1], points[index]);
}

void CS_RESPAWNPOINTS::MoveDown(std::uint16_t index) {
    // The sum is computed as int, so index 65535 gives 65536 and fails the test instead of
    // wrapping to 0.
    if (index + 1 < static_cast<std::int32_t>(points.size())) std::swap(points[index], points[index + 1]);
}

// Reorders without losing or duplicating a point: bad or repeated positions are skipped, and
// points not named follow in their old order. With four points and sorted positions 2, 0, the
// result is old 2, 0, 1, 3.
void CS_RESPAWNPOINTS::Reorder(const std::vector<SORTRECORD>& sorted) {
    std::vector<bool> taken(points.size(), false);
    std::vector<std::pair<std::uint16_t, std::uint16_t>> rebuilt;
    rebuilt.reserve(points.size());
    for (const SORTRECORD& record : sorted) {
        if (record.position < 0 || record.position >= Count()) continue;
        const auto at = static_cast<std::size_t>(record.position);
        if (taken[at]) continue;
        taken[at] = true;
        rebuilt.push_back(points[at]);
    }
    for (std::size_t at = 0; at < points.size(); ++at)
        if (!taken[at]) rebuilt.push_back(points[at]);
    points = std::move(rebuilt);
}

// Sorts by upper-cased description and flips direction on repeated calls. Points without a
// definition row get no record, so Reorder moves them to the end.
void CS_RESPAWNPOINTS::SortByName() {
    std::vector<SORTRECORD> names;
    for (std::size_t at = 0; at < points.size(); ++at)
        if (const Def::Respawn* row = charlists_FindRespawn(points[at].first, points[at].second, false))
            names.push_back({charlists_Upper(row->Description), static_cast<std::int32_t>(at)});
    if (names.size() < 2) return;
    // Only the first two neighbouring pairs are examined. A, B, C counts as ascending and becomes
    // C, B, A; the next call finds neither pair rising and sorts back to A, B, C.
    const bool descending = names[0].name < names[1].name || (names.size() >= 3 && names[1].name < names[2].name);
    std::stable_sort(names.begin(), names.end(), [descending](const SORTRECORD& a, const SORTRECORD& b) {
        return descending ? b.name < a.name : a.name < b.name;
    });
    Reorder(names);
}

// Returns the bytes written, or 0 with the buffer untouched if the whole block does not fit.
std::int32_t CS_RESPAWNPOINTS::Write(std::uint8_t* buffer, std::int32_t room) const {
    const std::int32_t count = std::min<std::int32_t>(Count(), 0xFFFF);
    const std::int32_t needed = charlists::RespawnHeader + count * charlists::RespawnEntrySize;
    if (!buffer || room < needed) return 0;
    charlists_Put<std::uint16_t>(buffer, 0, static_cast<std::uint16_t>(count));
    buffer[2] = charlists::RespawnEntrySize;
    for (std::int32_t i = 0; i < count; ++i) {
        charlists_Put<std::uint16_t>(buffer, charlists::RespawnHeader + i * charlists::RespawnEntrySize,
                                     points[static_cast<std::size_t>(i)].first);
        charlists_Put<std::uint16_t>(buffer, charlists::RespawnHeader + i * charlists::RespawnEntrySize + 2,
                                     points[static_cast<std::size_t>(i)].second);
    }
    return needed;
}

std::int32_t CS_RESPAWNPOINTS::Read(const std::uint8_t* buffer, std::int32_t length) {
    Clear();
    if (!buffer || length < charlists::RespawnHeader) return 0;
    const std::int32_t count = charlists_Get<std::uint16_t>(buffer, 0);
    const std::int32_t size = buffer[2];
    std::int32_t at = charlists::RespawnHeader;
    // The stride comes from the block, not the constant: longer entries have their extra tail
    // skipped, shorter ones are stepped over unread. A truncated block ends at its last whole
    // entry.
    for (std::int32_t i = 0; i < count && length - at >= size; ++i, at += size)
        if (size >= charlists::RespawnEntrySize)
            Add(charlists_Get<std::uint16_t>(buffer, at), charlists_Get<std::uint16_t>(buffer, at + 2));
    return at;
}

// ---- contact lists

CS_CONTACTLISTS::CS_CONTACTLISTS(HOSTCONTEXT* context, PLAYER* player) : player(player) {
    if (!context || !context->texts) return;
    // A missing text answers the manager's placeholder, never null.
    while (categoryCount < charlists::MaxCategories) {
        // Counting stops at the first missing text, so category texts must be numbered without
        // gaps.
        const char* text = context->texts->GetText(static_cast<WORD>(charlists::CategoryTextBase + categoryCount),
                                                   charlists::CategoryTextGroup);
        if (!text || std::strcmp(text, TEXTRSCMGR::NoText) == 0) break;
        ++categoryCount;
    }
}

void CS_CONTACTLISTS::ResetList(std::uint32_t list) {
    if (list < lists.size()) lists[list] = LIST{};
}

bool CS_CONTACTLISTS::Add(std::uint32_t list, std::int32_t id) {
    if (list >= lists.size()) return false;
    LIST& entries = lists[list];
    const auto held = entries.ids.begin() + entries.count;
    // The duplicate test precedes the limit test, so an id already held succeeds even in a full
    // list.
    if (std::find(entries.ids.begin(), held, id) != held) return true;
    if (entries.count >= (list == 0 ? charlists::TeamLimit : entries.capacity)) return false;
    // With room left, an id of zero or below reports success but is not stored.
    if (id > 0) entries.ids[static_cast<std::size_t>(entries.count++)] = id;
    return true;
}

std::int32_t CS_CONTACTLISTS::Get(std::uint32_t list, std::uint32_t position) const {
    // The position comes from the interface (a byte up to 255): nothing past the count.
    if (list >= lists.size() || position >= static_cast<std::uint32_t>(lists[list].count)) return 0;
    return lists[list].ids[position];
}

std::int32_t CS_CONTACTLISTS::Count(std::uint32_t list) const {
    if (list < lists.size()) return lists[list].count;
    return list == charlists::CategoryList ? categoryCount : 0;
}

void CS_CONTACTLISTS::Remove(std::uint32_t list, std::int32_t id) {
    if (list >= lists.size()) return;
    LIST& entries = lists[list];
    for (std::int32_t i = 0; i < entries.count;) {
        if (entries.ids[static_cast<std::size_t>(i)] == id) {
            // The last id fills the hole, so order is not kept: removing 5 from 5, 7, 9 leaves 9,
            // 7. The index stays put so that the moved id is tested too.
            entries.ids[static_cast<std::size_t>(i)] = entries.ids[static_cast<std::size_t>(entries.count - 1)];
            --entries.count;
        } else {
            ++i;
        }
    }
}

// Empties the lists, then sends one resolve request per non-negative id; nothing is stored
// directly here. Returns the offset reached.
std::int32_t CS_CONTACTLISTS::Read(const std::uint8_t* buffer, std::int32_t length) {
    for (std::uint32_t list = 0; list < lists.size(); ++list) ResetList(list);
    if (!buffer || length < charlists::ContactHeader + charlists::ContactListCount) return 0;
    const std::int32_t listCount = std::min<std::int32_t>(buffer[0], charlists::ContactListCount);
    const std::int32_t size = buffer[1];
    std::int32_t at = charlists::ContactHeader;
    for (std::int32_t list = 0; list < listCount; ++list) {
        if (at >= length) break;
        const std::int32_t count = buffer[at];
        // One byte is taken off for the count itself. A list that overruns the block ends the
        // reading, with the offset left on its count byte.
        if (count * size > length - at - 1) break;
        const std::int32_t first = at + 1;
        at = first + count * size;
        // The offset has already moved past this list, so entries of another size are skipped and
        // the next list still lines up.
        if (size != charlists::ContactEntrySize) continue;
        for (std::int32_t i = 0; i < count; ++i) {
            const std::int32_t id = charlists_Get<std::int32_t>(buffer, first + i * size);
            if (id < 0 || !player) continue;
            std::uint8_t ask[8];
            charlists_Put<std::int32_t>(ask, 0, list);
            charlists_Put<std::int32_t>(ask, 4, id);
            player->ProcessMessage(charlists::MsgResolveContact, sizeof ask, ask);
        }
    }
    return at;
}

std::int32_t CS_CONTACTLISTS::Write(std::uint8_t* buffer, std::int32_t room) const {
    std::int32_t held = 0;
    for (const LIST& list : lists) held += list.count;
    // Each list costs one count byte even when empty, plus one entry per id.
    const std::int32_t needed =
        charlists::ContactHeader + charlists::ContactListCount + charlists::ContactEntrySize * held;
    if (!buffer || room < needed) return 0;
    buffer[0] = charlists::ContactListCount;
    buffer[1] = charlists::ContactEntrySize;
    std::int32_t at = charlists::ContactHeader;
    for (const LIST& list : lists) {
        buffer[at++] = static_cast<std::uint8_t>(list.count);
        for (std::int32_t i = 0; i < list.count; ++i, at += charlists::ContactEntrySize)
            charlists_Put<std::int32_t>(buffer, at, list.ids[static_cast<std::size_t>(i)]);
    }
    return at;
}

// Layout: kind in byte 0, id count in byte 1, ids from byte 4. Unused bytes stay zero. Ids 5, 9, 5
// give a count of 2, with 5 at offset 4 and 9 at offset 8.
std::array<std::uint8_t, charlists::TeamMessageSize> CS_CONTACTLISTS::TeamMessage() const {
    std::array<std::uint8_t, charlists::TeamMessageSize> out{};
    out[0] = charlists::TeamListKind;
    const LIST& team = lists[0];
    std::int32_t n = 0;
    for (std::int32_t i = 0; i < std::min(team.count, charlists::TeamLimit); ++i) {
        const std::int32_t id = team.ids[static_cast<std::size_t>(i)];
        bool seen = false;
        // Compares against the ids already packed, so the output doubles as the record of what was
        // seen.
        for (std::int32_t j = 0; j < n; ++j) seen = seen || charlists_Get<std::int32_t>(out.data(), 4 + 4 * j) == id;
        if (seen) continue;
        charlists_Put<std::int32_t>(out.data(), 4 + 4 * n, id);
        ++n;
    }
    out[1] = static_cast<std::uint8_t>(n);
    return out;
}

// ---- the record's side

void FULLCHARSYSTEM::SendContactList() {
    // Does nothing off the server, or while the owner or the lists are absent.
    if (!IsServer() || !owner || !contactLists) return;
    std::array<std::uint8_t, charlists::TeamMessageSize> block = contactLists->TeamMessage();
    // The full block is sent whatever the team size; the receiver has byte 1 to tell how many ids
    // count.
    owner->ProcessMessage(charlists::MsgPlayerAction, static_cast<std::int32_t>(block.size()), block.data());
}

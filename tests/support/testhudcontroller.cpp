/*
 * Stands in for the HUD's data sources, answering its queries from values a test sets and counting
 * what was asked. The controller reads and writes fields at fixed byte offsets in the caller's
 * block, and the player answers actor messages the same way or passes unknown codes to its base
 * class. Refusals are a normal result, given when a size does not match or the test set no value.
 */
#include "tests/support/testhudcontroller.h"

#include <algorithm>
#include <cstring>

namespace testsupport {

namespace {

// Copies bytes instead of casting the pointer, so a field may lie at an unaligned offset.
template <typename T>
T testhudcontroller_Get(const void* block, std::size_t at) {
    T value;
    std::memcpy(&value, static_cast<const std::uint8_t*>(block) + at, sizeof value);
    return value;
}
template <typename T>
void testhudcontroller_Put(void* block, std::size_t at, T value) {
    std::memcpy(static_cast<std::uint8_t*>(block) + at, &value, sizeof value);
}

}  // namespace

bool TestHudController::Receive(std::uint32_t id, std::int32_t size, void* data) {
    // Counted before the checks, so refused queries and null blocks count too.
    ++asked[id];
    if (!data) return false;
    auto* bytes = static_cast<std::uint8_t*>(data);
    switch (id) {
    case SharedHudState::MsgStatusValues:
        if (size != 10 || !status) return false;
        for (std::size_t i = 0; i < 5; ++i) testhudcontroller_Put(data, 2 * i, (*status)[i]);
        return true;
    case SharedHudState::MsgNearbyIds: {
        if (size != 16 || !answersNearby) return false;
        // The block holds the caller's array pointer at 0 and its capacity at 8; the count goes
        // back into the capacity's place.
        auto* ids = testhudcontroller_Get<std::int32_t*>(data, 0);
        const std::int32_t capacity = testhudcontroller_Get<std::int32_t>(data, 8);
        // Never copies more than fits: five ids with capacity 3 give three. A negative capacity or
        // a null array gives none.
        const std::size_t filled =
            ids ? std::min<std::size_t>(nearby.size(), static_cast<std::size_t>(std::max(capacity, 0))) : 0;
        std::copy_n(nearby.begin(), filled, ids);
        // A count set by the test is reported in place of the number copied, so the two can
        // differ.
        testhudcontroller_Put(data, 8, count.value_or(static_cast<std::int32_t>(filled)));
        return true;
    }
    case SharedHudState::MsgCharQuery: {
        if (size < 2) return false;
        const auto sub = testhudcontroller_Get<std::uint16_t>(data, 0);
        // Counted per subcommand before the list number is checked, so refused ones are included.
        ++askedLists[sub];
        if (!answersLists || bytes[2] >= Lists) return false;
        const std::vector<std::uint32_t>& list = lists[bytes[2]];
        if (sub == SharedHudState::SubListCount && size == 4) {
            // The count goes back in one byte, so it is exact only up to 255 entries.
            bytes[3] = static_cast<std::uint8_t>(list.size());
            return true;
        }
        if (sub == SharedHudState::SubListEntry && size == 24) {
            // Byte 3 is the entry's index here. An index past the end is still answered, with 0 as
            // the entry.
            testhudcontroller_Put<std::uint32_t>(data, 8, bytes[3] < list.size() ? list[bytes[3]] : 0u);
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

void* TestHudController::QueryInterface(std::uint32_t kind) {
    // Queries of other kinds count as well, though they get null.
    ++actorQueries;
    return kind == SharedHudState::ActorQueryKind ? actor : nullptr;
}

int TestHudController::Asked(std::uint32_t id) const {
    const auto it = asked.find(id);
    return it == asked.end() ? 0 : it->second;
}

int TestHudController::AskedList(std::uint16_t subCommand) const {
    const auto it = askedLists.find(subCommand);
    return it == askedLists.end() ? 0 : it->second;
}

void TestHudController::ClearAsked() {
    asked.clear();
    askedLists.clear();
    actorQueries = 0;
}

std::int32_t TestHudPlayer::ProcessMessage(std::uint32_t code, std::int32_t size, void* data) {
    // A null block is refused for every code, even those the base class would handle.
    if (!data) return 0;
    switch (code) {
    case SharedHudState::MsgPlayerId:
        if (size != 4) return 0;
        testhudcontroller_Put(data, 0, playerId);
        return 1;
    case SharedHudState::MsgName:
        if (size != 8 || name.empty()) return 0;
        // Hands out a pointer to the characters, not a copy; it stays valid only while name is
        // unchanged and the player exists.
        testhudcontroller_Put(data, 0, name.c_str());
        return 1;
    case SharedHudState::MsgCharInfo: {
        if (size != static_cast<std::int32_t>(sizeof(HUDCHARINFO))) return 0;
        auto* record = static_cast<HUDCHARINFO*>(data);
        // Noted before the answer is decided, so requesters that are refused are listed too.
        infoRequesters.push_back(record->requester);
        if (!info) return 0;
        // Copying the prepared record overwrites the whole block, so the caller's requester is
        // saved first and put back after.
        BASEWORLDACTOR* requester = record->requester;
        *record = *info;
        record->requester = requester;
        return 1;
    }
    case SharedHudState::MsgActorStatus:
        if (size != static_cast<std::int32_t>(sizeof(LSTSTATUSRECORD))) return 0;
        // Counts asks of the right size, including those refused for want of a record.
        ++statusAsks;
        if (!statusRecord) return 0;
        *static_cast<LSTSTATUSRECORD*>(data) = *statusRecord;
        return 1;
    default:
        return BASEWORLDACTOR::ProcessMessage(code, size, data);
    }
}

}  // namespace testsupport

// kvpeer's readers of the client's team invitations (control sub-type 64) and removals
// (sub-type 70), as its world server calls them on each control message of the client's
// player: whatever arrives, a message is read within its bytes, the name is what the
// bytes say up to its terminator, only the second player's name is answered, and a
// removal only while it is on the team; each answer goes to the player that sent it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "tools/kvpeer/kvpeerteam.h"

namespace {

void kvpeerteam_Check(bool holds) {
    if (!holds) std::abort();
}

// What a reader must take: a control head of the sub-type and a terminated name of at
// most 127 characters from `at`.
bool kvpeerteam_Whole(const std::uint8_t* data, std::size_t size, std::uint8_t subType, std::size_t at,
                      std::size_t* length) {
    if (size <= at || data[0] != 21 || data[3] != subType) return false;
    const void* end = std::memchr(data + at, 0, size - at);
    if (!end) return false;
    *length = static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - data) - at;
    return *length <= kvpeer::kMaxInvitedName;
}

void kvpeerteam_CheckAnswer(const std::vector<std::uint8_t>& answer, const std::uint8_t* data, std::uint8_t subType) {
    const std::uint8_t expected[] = {21, data[1], data[2], subType, kvpeer::kTeamList, 0x01, 0xD0, 0xC0, 0x5E};
    kvpeerteam_Check(answer.size() == sizeof expected && std::memcmp(answer.data(), expected, sizeof expected) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> in(data, size);
    std::size_t length = 0;
    const bool whole =
        kvpeerteam_Whole(data, size, kvpeer::kInviteSubType, kvpeer::kInviteNameAt, &length) && length >= 1;
    const auto name = kvpeer::ReadTeamInvitation(in);
    kvpeerteam_Check(name.has_value() == whole);
    if (name) {
        kvpeerteam_Check(name->size() == length);
        kvpeerteam_Check(std::memcmp(name->data(), data + kvpeer::kInviteNameAt, length) == 0);
    }
    constexpr std::string_view kSecond = "Wanderer";
    const auto answer = kvpeer::AnswerInvitation(in, kSecond, 0x5EC0D001u);
    kvpeerteam_Check(answer.has_value() == (name && *name == kSecond));
    if (answer) kvpeerteam_CheckAnswer(*answer, data, kvpeer::kListAddedSubType);

    std::size_t removedLength = 0;
    const bool removal = kvpeerteam_Whole(data, size, kvpeer::kRemoveSubType, kvpeer::kRemoveNameAt, &removedLength);
    const auto read = kvpeer::ReadTeamRemoval(in);
    kvpeerteam_Check(read.has_value() == removal);
    if (read) {
        std::uint32_t id = 0;
        std::memcpy(&id, data + 4, sizeof id);  // little-endian, as the build machines are
        kvpeerteam_Check(read->id == id && read->name.size() == removedLength);
        kvpeerteam_Check(std::memcmp(read->name.data(), data + kvpeer::kRemoveNameAt, removedLength) == 0);
    }
    kvpeerteam_Check(!kvpeer::AnswerRemoval(in, false, 0x5EC0D001u));
    const auto off = kvpeer::AnswerRemoval(in, true, 0x5EC0D001u);
    kvpeerteam_Check(off.has_value() == removal);
    if (off) kvpeerteam_CheckAnswer(*off, data, kvpeer::kListRemovedSubType);
    return 0;
}

// kvpeer's reader of the client's team invitations (control sub-type 64), as its world
// server calls it on each control message of the client's player: whatever arrives, an
// invitation is read within its bytes, the name is what the bytes say up to its
// terminator, and only the second player's name is answered, to the player that sent it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>

#include "tools/kvpeer/kvpeerteam.h"

namespace {

void kvpeerteam_Check(bool holds) {
    if (!holds) std::abort();
}

// What the reader must take: a control head of sub-type 64 and a terminated name of 1 to
// 127 characters after it.
bool kvpeerteam_Whole(const std::uint8_t* data, std::size_t size, std::size_t* length) {
    if (size <= kvpeer::kInviteNameAt || data[0] != 21 || data[3] != kvpeer::kInviteSubType) return false;
    const void* end = std::memchr(data + kvpeer::kInviteNameAt, 0, size - kvpeer::kInviteNameAt);
    if (!end) return false;
    *length = static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - data) - kvpeer::kInviteNameAt;
    return *length >= 1 && *length <= kvpeer::kMaxInvitedName;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> in(data, size);
    std::size_t length = 0;
    const bool whole = kvpeerteam_Whole(data, size, &length);
    const auto name = kvpeer::ReadTeamInvitation(in);
    kvpeerteam_Check(name.has_value() == whole);
    if (name) {
        kvpeerteam_Check(name->size() == length);
        kvpeerteam_Check(std::memcmp(name->data(), data + kvpeer::kInviteNameAt, length) == 0);
    }
    constexpr std::string_view kSecond = "Wanderer";
    const auto answer = kvpeer::AnswerInvitation(in, kSecond, 0x5EC0D001u);
    kvpeerteam_Check(answer.has_value() == (name && *name == kSecond));
    if (answer) {
        const std::uint8_t expected[] = {21, data[1], data[2], kvpeer::kListAddedSubType, kvpeer::kTeamList,
                                         0x01, 0xD0, 0xC0, 0x5E};
        kvpeerteam_Check(answer->size() == sizeof expected && std::memcmp(answer->data(), expected, sizeof expected) == 0);
    }
    return 0;
}

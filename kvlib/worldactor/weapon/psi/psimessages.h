// The psi messages a power's server and client copies keep each other in step with
// (weapon and owner message 8001, on the wire control message 21 sub-type 44: the kind
// byte, then the data), and the target blocks that follow the time of a release. Every
// reader checks the size before it reads; a short or unknown message is refused.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/Engine/vecmath.h"
#include "platform/win32/types.h"

namespace PsiMessage {
constexpr BYTE Released = 1;   // f32 time, then the family's target block
constexpr BYTE Failed = 2;     // f32 time
constexpr BYTE Confirmed = 9;  // u32 target id
constexpr std::size_t TimeSize = 4;
constexpr std::size_t MaxTargetBlock = 80;
constexpr std::size_t MaxGroup = 16;
constexpr std::size_t TargetBlockSize = 5;  // u32 id, u8 part
constexpr std::size_t PointSize = 6;        // three packed u16
}  // namespace PsiMessage

// The 16-byte block of message 8001: {u8 kind, u16 size, data pointer at 8}.
struct PSIMESSAGEBLOCK {
    BYTE kind = 0;
    std::uint16_t size = 0;
    const BYTE* data = nullptr;
};
static_assert(sizeof(PSIMESSAGEBLOCK) == 16 && offsetof(PSIMESSAGEBLOCK, size) == 2 &&
              offsetof(PSIMESSAGEBLOCK, data) == 8);

// One psi message as checked: kind 1 with at least the time, kinds 2 and 9 with exactly
// their four bytes.
struct PSIMESSAGE {
    BYTE kind = 0;
    float time = 0.0f;               // kinds 1 and 2
    std::uint32_t targetId = 0;      // kind 9
    std::span<const std::byte> rest;  // kind 1: the target block
};

// Null for an unknown kind or a size the kind does not allow.
std::optional<PSIMESSAGE> ReadPsiMessage(BYTE kind, std::span<const std::byte> data);

// The data of each kind (without the kind byte).
std::vector<std::byte> WritePsiReleased(float time, std::span<const std::byte> targetBlock);
std::array<std::byte, 4> WritePsiFailed(float time);
std::array<std::byte, 4> WritePsiConfirmed(std::uint32_t targetId);

// The target blocks. Each writer answers the bytes it wrote into out (never more than
// out's size); each reader the bytes it took, or nothing when the block is refused.
struct PSITARGET {
    std::uint32_t targetId = 1022;
    BYTE part = 0;
};
std::size_t WritePsiTarget(const PSITARGET& target, std::span<std::byte> out);
std::optional<PSITARGET> ReadPsiTarget(std::span<const std::byte> in);

struct PSIGROUP {
    std::array<std::uint32_t, PsiMessage::MaxGroup> ids{};
    std::size_t count = 0;
};
// u8 count, then the ids; stops at the first id that no longer fits.
std::size_t WritePsiGroup(const PSIGROUP& group, std::span<std::byte> out);
// Refused when the count is above 16 (the self group's rule); reads the ids that are
// there, at most the count.
std::optional<PSIGROUP> ReadPsiGroup(std::span<const std::byte> in, std::size_t* used = nullptr);

std::size_t WritePsiPoint(const kvVector3& point, std::span<std::byte> out);
std::optional<kvVector3> ReadPsiPoint(std::span<const std::byte> in);

// The area group: the point, u8 count, the point again, the ids.
struct PSIAREAGROUP {
    std::optional<kvVector3> point;  // from the first six bytes, else from the copy
    PSIGROUP group;
};
std::size_t WritePsiAreaGroup(const kvVector3& point, const PSIGROUP& group, std::span<std::byte> out);
// A count above 16 is read as 16.
PSIAREAGROUP ReadPsiAreaGroup(std::span<const std::byte> in);

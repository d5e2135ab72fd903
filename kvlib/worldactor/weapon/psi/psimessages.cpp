/*
 * Converts psi messages and their target blocks to bytes and back, low byte first whatever the
 * machine's own order. The small helpers at the top index without a bounds check, so the public
 * readers and writers compare sizes before they call them and refuse what is too short. Both group
 * formats share one id reader and one id writer, which stop at the end of the buffer or at
 * MaxGroup.
 */
#include "worldactor/weapon/psi/psimessages.h"

#include <algorithm>
#include <cstring>

#include "engine/Engine/angles.h"

namespace {

using namespace PsiMessage;

// Needs four bytes from at onwards. Each byte is widened to 32 bits before its shift, so the top
// one cannot run into a sign bit: 78 56 34 12 in hex reads as 0x12345678.
std::uint32_t psimessages_U32(std::span<const std::byte> in, std::size_t at) {
    return static_cast<std::uint32_t>(in[at]) | static_cast<std::uint32_t>(in[at + 1]) << 8 |
           static_cast<std::uint32_t>(in[at + 2]) << 16 | static_cast<std::uint32_t>(in[at + 3]) << 24;
}
std::uint16_t psimessages_U16(std::span<const std::byte> in, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned>(in[at]) | static_cast<unsigned>(in[at + 1]) << 8);
}
float psimessages_F32(std::span<const std::byte> in, std::size_t at) {
    // Reads an integer and copies its bits, which needs neither an aligned address nor a pointer
    // cast.
    const std::uint32_t bits = psimessages_U32(in, at);
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
void psimessages_PutU32(std::span<std::byte> out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::byte>(value >> (8 * i));
}
void psimessages_PutU16(std::span<std::byte> out, std::size_t at, std::uint16_t value) {
    out[at] = static_cast<std::byte>(value);
    out[at + 1] = static_cast<std::byte>(value >> 8);
}
std::array<std::byte, 4> psimessages_Four(std::uint32_t bits) {
    std::array<std::byte, 4> out{};
    psimessages_PutU32(out, 0, bits);
    return out;
}
std::uint32_t psimessages_Bits(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The ids behind a count, as many as fit in the bytes and the count allows.
std::size_t psimessages_ReadIds(std::span<const std::byte> in, std::size_t at, std::size_t count, PSIGROUP* group) {
    // The count is rebuilt from the ids really read, so a count of 3 with bytes for two leaves 2
    // here. The answer is the position behind the last id taken.
    group->count = 0;
    while (group->count < count && group->count < MaxGroup && in.size() >= at + 4) {
        group->ids[group->count++] = psimessages_U32(in, at);
        at += 4;
    }
    return at;
}

// The count byte is filled in last, because only the loop tells how many ids fit; it must lie
// inside out. With countAt 0, three ids and ten bytes, ids land at 1 and 5, a third would need 13
// bytes, so the count becomes 2 and the answer is 9.
std::size_t psimessages_WriteIds(const PSIGROUP& group, std::span<std::byte> out, std::size_t countAt) {
    std::size_t at = countAt + 1;
    BYTE written = 0;
    for (std::size_t i = 0; i < std::min(group.count, MaxGroup) && out.size() >= at + 4; ++i) {
        psimessages_PutU32(out, at, group.ids[i]);
        at += 4;
        ++written;
    }
    out[countAt] = static_cast<std::byte>(written);
    return at;
}

}  // namespace

std::optional<PSIMESSAGE> ReadPsiMessage(BYTE kind, std::span<const std::byte> data) {
    PSIMESSAGE message;
    message.kind = kind;
    switch (kind) {
    case Released:
        if (data.size() < TimeSize) return std::nullopt;
        message.time = psimessages_F32(data, 0);
        // A view into data, not a copy: the caller's buffer must outlive the message. It is empty
        // when the time came alone.
        message.rest = data.subspan(TimeSize);
        return message;
    case Failed:
        // An exact match, unlike the release: trailing bytes refuse the message.
        if (data.size() != TimeSize) return std::nullopt;
        message.time = psimessages_F32(data, 0);
        return message;
    case Confirmed:
        if (data.size() != 4) return std::nullopt;
        message.targetId = psimessages_U32(data, 0);
        return message;
    default:
        return std::nullopt;
    }
}

std::vector<std::byte> WritePsiReleased(float time, std::span<const std::byte> targetBlock) {
    // A longer block is cut silently, so the result never exceeds 84 bytes.
    const std::size_t block = std::min(targetBlock.size(), MaxTargetBlock);
    std::vector<std::byte> out(TimeSize + block);
    psimessages_PutU32(out, 0, psimessages_Bits(time));
    std::copy_n(targetBlock.begin(), block, out.begin() + TimeSize);
    return out;
}

std::array<std::byte, 4> WritePsiFailed(float time) { return psimessages_Four(psimessages_Bits(time)); }

std::array<std::byte, 4> WritePsiConfirmed(std::uint32_t targetId) { return psimessages_Four(targetId); }

std::size_t WritePsiTarget(const PSITARGET& target, std::span<std::byte> out) {
    if (out.size() < TargetBlockSize) return 0;
    psimessages_PutU32(out, 0, target.targetId);
    out[4] = static_cast<std::byte>(target.part);
    return TargetBlockSize;
}

std::optional<PSITARGET> ReadPsiTarget(std::span<const std::byte> in) {
    if (in.size() < TargetBlockSize) return std::nullopt;
    return PSITARGET{psimessages_U32(in, 0), static_cast<BYTE>(in[4])};
}

std::size_t WritePsiGroup(const PSIGROUP& group, std::span<std::byte> out) {
    if (out.empty()) return 0;
    return psimessages_WriteIds(group, out, 0);
}

std::optional<PSIGROUP> ReadPsiGroup(std::span<const std::byte> in, std::size_t* used) {
    if (in.empty()) return std::nullopt;
    const auto count = static_cast<std::size_t>(in[0]);
    // Must come before the ids are read, since the shared reader would merely stop at 16 instead
    // of refusing.
    if (count > MaxGroup) return std::nullopt;
    PSIGROUP group;
    const std::size_t end = psimessages_ReadIds(in, 1, count, &group);
    if (used) *used = end;
    return group;
}

std::size_t WritePsiPoint(const kvVector3& point, std::span<std::byte> out) {
    if (out.size() < PointSize) return 0;
    std::uint16_t x = 0, y = 0, z = 0;
    PackPosition16(&point, &x, &y, &z);
    psimessages_PutU16(out, 0, x);
    psimessages_PutU16(out, 2, y);
    psimessages_PutU16(out, 4, z);
    return PointSize;
}

std::optional<kvVector3> ReadPsiPoint(std::span<const std::byte> in) {
    if (in.size() < PointSize) return std::nullopt;
    kvVector3 point{0, 0, 0};
    UnpackPosition16(psimessages_U16(in, 0), psimessages_U16(in, 2), psimessages_U16(in, 4), &point);
    return point;
}

std::size_t WritePsiAreaGroup(const kvVector3& point, const PSIGROUP& group, std::span<std::byte> out) {
    // The least that holds both points and the count, 13 bytes; with exactly that, a count of 0 is
    // written.
    if (out.size() < 2 * PointSize + 1) return 0;
    WritePsiPoint(point, out);
    WritePsiPoint(point, out.subspan(PointSize + 1));
    // The ids follow the copy; the count byte sits between the two points.
    std::array<std::byte, 1 + 4 * MaxGroup> ids{};
    // The room includes the count byte, hence only the two points are taken off. For 21 bytes it
    // is 9: the count and two ids.
    const std::size_t room = std::min(ids.size(), out.size() - 2 * PointSize);
    const std::size_t used = psimessages_WriteIds(group, std::span(ids).first(room), 0);
    out[PointSize] = ids[0];
    // The count has already gone to offset 6, so only the ids are copied, from offset 13 on.
    std::copy_n(ids.begin() + 1, used - 1, out.begin() + 2 * PointSize + 1);
    return 2 * PointSize + used;
}

PSIAREAGROUP ReadPsiAreaGroup(std::span<const std::byte> in) {
    PSIAREAGROUP area;
    area.point = ReadPsiPoint(in);
    if (in.size() <= PointSize) return area;
    const auto count = static_cast<std::size_t>(in[PointSize]);
    // The second point replaces the first whenever it is complete; the first stands only if the
    // block ends before that.
    if (auto copy = ReadPsiPoint(in.subspan(PointSize + 1))) area.point = copy;
    psimessages_ReadIds(in, 2 * PointSize + 1, count, &area.group);
    return area;
}

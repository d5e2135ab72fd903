// kvpeer's reader of the client's shots at the second player, as its world server calls
// it on each control message of the client's player: whatever arrives, a message is read
// within its bytes, only a whole plain shot of a known weapon at the second player is
// worked out, its damage is the round's scaled by a chance of at most 100, and the answer
// is the target's 16-byte damage message with that damage.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "tools/kvpeer/kvpeerhit.h"

namespace {

void kvpeerhit_Check(bool holds) {
    if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> in(data, size);
    constexpr std::uint32_t kTarget = 7;
    const auto outcome = kvpeer::WorkOutShot(in, kTarget);
    const bool plain = size >= kvpeer::kPlainShotSize && data[0] == 21 && data[3] <= 15 && (data[3] & 0x1);
    if (!plain) {
        kvpeerhit_Check(!outcome);
        return 0;
    }
    std::uint16_t weapon = 0;
    std::uint32_t target = 0;
    std::memcpy(&weapon, data + 4, sizeof weapon);  // little-endian, as the build machines are
    std::memcpy(&target, data + 6, sizeof target);
    const int round = kvpeer::RoundDamage(weapon);
    kvpeerhit_Check(outcome.has_value() == (target == kTarget && round > 0));
    if (!outcome) return 0;
    kvpeerhit_Check(outcome->weapon == weapon && outcome->target == target && outcome->chance <= 100);
    kvpeerhit_Check(outcome->damage >= 0 && outcome->damage <= round);
    kvpeerhit_Check((outcome->damage == 0) == (data[10] == 0));
    const auto answer = kvpeer::DamageAnswer(static_cast<std::uint16_t>(kTarget), outcome->damage, 60);
    kvpeerhit_Check(answer.size() == 16 && answer[0] == 21 && answer[1] == kTarget && answer[3] == kvpeer::kDamageSubType);
    float change = 0.0f;
    std::memcpy(&change, answer.data() + 4, sizeof change);
    kvpeerhit_Check(change == -static_cast<float>(outcome->damage));
    return 0;
}

// The hits on the second player as kvpeer's world server works them out. The client's
// shot names the weapon, the target it aimed at and the hit chance it had (a plain shot:
// control sub-types odd up to 15, [u16 weapon][u32 target][u8 hit chance] from offset 4)
// but no damage: that is the server's to say. A plain shot of a weapon the server knows,
// at the second player, does that weapon's damage for one round scaled by the hit chance
// (rounded, at least 1); a chance of 0 misses. The positioned shot (sub-type 32) carries no
// chance and is left to the shot record. The server answers a hit with the target
// player's damage message (control sub-type 80: [f32 change, negative for damage]
// [u8 0][u8 0][u8 0][u8 damage kind][u32 health left]), which the client shows as the
// number floating over the target. Header only, so the fuzz target reads with kvpeer's
// own code and the world peer's tests answer with it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tests/support/worldpeer.h"
#include "tests/support/worldpeermessages.h"

namespace kvpeer {

constexpr std::uint8_t kDamageSubType = 80;
constexpr std::size_t kPlainShotSize = 20;  // the head and [weapon][target][chance][aim][seed][time]
constexpr std::uint8_t kPiercing = 2;       // the damage kind of a bullet
constexpr std::uint8_t kMaxHitChance = 100;

// One round's damage at full chance of the weapons the server knows (Weapons rows);
// 0 for another.
constexpr int RoundDamage(std::uint16_t weapon) {
    switch (weapon) {
    case 1: return 20;  // the sample pistol
    default: return 0;
    }
}

// What a shot at `target` does there: nothing for another message, a shot cut short, a
// positioned shot, one at another target or of a weapon the server does not know. A
// chance above 100 counts as 100.
struct ShotOutcome {
    std::uint16_t weapon = 0;
    std::uint32_t target = 0;
    std::uint8_t chance = 0;
    int damage = 0;  // 0: a miss
};
inline std::optional<ShotOutcome> WorkOutShot(std::span<const std::uint8_t> message, std::uint32_t target) {
    namespace wpm = testsupport::worldpeermessages;
    const auto control = wpm::ReadControl(message);
    if (!control || control->subType > 15 || !(control->subType & 0x1) || message.size() < kPlainShotSize)
        return std::nullopt;
    ShotOutcome out;
    out.weapon = wpm::U16(message, 4);
    out.target = wpm::U32(message, 6);
    out.chance = std::min(message[10], kMaxHitChance);
    const int round = RoundDamage(out.weapon);
    if (out.target != target || round <= 0) return std::nullopt;
    if (out.chance > 0)
        out.damage = std::max(1, static_cast<int>(std::lround(round * static_cast<double>(out.chance) / kMaxHitChance)));
    return out;
}

// [21][u16 player][80][f32 -damage][0][0][0][kind][u32 health left]: 16 bytes.
inline std::vector<std::uint8_t> DamageAnswer(std::uint16_t player, int damage, std::uint32_t healthLeft) {
    namespace wpm = testsupport::worldpeermessages;
    return wpm::Control(player, kDamageSubType,
                        wpm::Payload().F32(-static_cast<float>(damage)).U8(0).U8(0).U8(0).U8(kPiercing).U32(healthLeft).bytes());
}

// The client's shots at the second player, read from its player's control messages as
// they come: while the second player is there each shot's damage is worked out, taken
// off its health (not below 0), told to the client with the target's damage answer and
// recorded with that damage; a miss is recorded as one. Shots while it is away, and at
// anyone else, are left to the shot record.
class SecondPlayerHits {
public:
    explicit SecondPlayerHits(std::uint16_t player) : player_(player) {}

    void Tick(testsupport::WorldServerPeer& server, bool present, std::uint16_t& health, std::uint16_t maxHealth,
              const std::function<void(const std::string&)>& log) {
        const std::vector<testsupport::WorldControl> controls = server.Controls();
        for (; seen_ < controls.size(); ++seen_) {
            const auto shot = WorkOutShot(controls[seen_].bytes, player_);
            if (!shot || !present) continue;
            const std::string by = "of actor " + std::to_string(controls[seen_].actor) + " with weapon " +
                                   std::to_string(shot->weapon);
            if (shot->damage == 0) {
                log("world server: shot " + by + " at target " + std::to_string(shot->target) +
                    " missed (hit chance 0)");
                continue;
            }
            health = static_cast<std::uint16_t>(std::max(0, health - shot->damage));
            server.Send(DamageAnswer(player_, shot->damage, health));
            log("world server: hit " + by + " on target " + std::to_string(shot->target) + ", hit chance " +
                std::to_string(shot->chance) + ", damage " + std::to_string(shot->damage) + ", health " +
                std::to_string(health) + " of " + std::to_string(maxHealth));
        }
    }
    void Reset() { seen_ = 0; }

private:
    std::uint16_t player_;
    std::size_t seen_ = 0;  // the client's control messages looked at
};

}  // namespace kvpeer

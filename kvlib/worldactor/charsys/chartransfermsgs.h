// The record-transfer, money, mission, build and action messages of the character's
// local-message table (chartransfermsgs.cpp), and the money rule they share.
#pragma once

#include <cstdint>

#include "worldactor/charsys/cs_cmdl.h"

class FULLCHARSYSTEM;

namespace chartransfermsgs {

// The observers' money notification (notification 2).
struct MONEYNOTICE {
    std::uint32_t gain;    // 1 for a gain or no change, 0 for a loss
    std::uint32_t amount;  // what was applied, without its sign
    std::uint32_t reason;
    std::uint32_t charId;
    std::uint32_t sender;  // from the sender's block
    std::uint32_t extra;   // reason 8: the player actor's value; 9: the faction
    std::uint8_t tail[8];
};
static_assert(sizeof(MONEYNOTICE) == 32);

// The largest record a restore can send: the restore command carries its type byte and
// a 16-bit length before the record.
constexpr std::int32_t LargestRestore = cmdl::LargestCommand - 3;  // 734

// The money rule: in 64 bits, refused (false, nothing changed) only when money would
// fall below 0, held at 20,000,000; the observers hear the amount applied, the server
// queues the new money and the other roles show the gain or the loss.
bool ChangeMoney(FULLCHARSYSTEM& record, std::int32_t amount, MONEYNOTICE notice);

// The developer setting "dev.charcheats" (registered with the other developer settings)
// opens the game-master actions to local callers.
bool CheatsOn(const FULLCHARSYSTEM& record);

}  // namespace chartransfermsgs

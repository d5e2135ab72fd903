// A player's replicated appearance and status: one flag byte, eighteen values and four
// blobs, the same table on every client so that the server's streams read alike.
#pragma once

#include "worldactor/player/baseappmgr.h"

// Slots the player actor reads and writes.
namespace PlayerApp {
// Flag bits of byte 0: 0-4 the weapon modifications, 5 the player's state flag.
constexpr BYTE FlagStateBit = 5;
constexpr BYTE ValueMoveSpeed = 0;   // movement speed x 100
constexpr BYTE ValueSecondSpeed = 1;  // x 100
constexpr BYTE ValueWeapon = 2;      // the weapon in hand, low 13 bits; 0 none
constexpr BYTE ValueSigned = 5;      // stored with offset 128
constexpr BYTE ValueHolster0 = 10;   // 10-12: weapon ids, 65535 none
constexpr BYTE ValueAttachment0 = 13;  // 13-16: attachment model ids, 65535 none
constexpr BYTE BlobAppearance = 0;   // the 15-byte appearance record
constexpr BYTE BlobName = 1;         // text with its terminator
constexpr BYTE BlobEffects = 2;      // 6-byte entries
constexpr BYTE BlobGroup = 3;        // 4 bytes, empty without a group
constexpr float None16 = 65535.0f;
}  // namespace PlayerApp

class PLAYERAPPMGR : public BASEAPPMGR {
public:
    static constexpr BYTE FlagBytes = 1;
    static constexpr BYTE Values = 18;
    static constexpr BYTE Blobs = 4;

    PLAYERAPPMGR();  // ends committed: a new manager reports no change
    ~PLAYERAPPMGR() override;
    PLAYERAPPMGR(const PLAYERAPPMGR&) = delete;
    PLAYERAPPMGR& operator=(const PLAYERAPPMGR&) = delete;

private:
    APPFLAGSLOT flagSlots[FlagBytes];
    APPVALUESLOT valueSlots[Values];
    APPBLOBSLOT blobSlots[Blobs];
};

// The offline player as a server side keeps it: a DMCTRLPLAYER on a random start
// position that takes no server answers (kind 21 of the actor factory).
#pragma once

#include "worldactor/player/dmctrlplayer.h"

class CTRLSRVPLAYER : public DMCTRLPLAYER {
public:
    static constexpr std::uint32_t GridNodeFlag = 0x02;

    CTRLSRVPLAYER(HOSTCONTEXT* context, std::uint32_t objectId, STANDINRECORD record, float time, std::int32_t flag);

    // Every message is taken and nothing read.
    bool OnUpdateMessage(NETMESSAGE* message) override;
    std::uint32_t GetGridNodeFlags() const { return gridNodeFlags; }

private:
    std::uint32_t gridNodeFlags = 0;
};

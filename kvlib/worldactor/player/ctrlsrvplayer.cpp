/*
 * Reuses the whole DMCTRLPLAYER construction, then picks the start position again with group -1
 * and resets velocity and view.
 */
#include "worldactor/player/ctrlsrvplayer.h"

#include <cstdlib>

#include "gamebase/worldmgr.h"
#include "host/exception.h"
#include "host/hostcontext.h"

// BASEPLAYER is a virtual base, so this most derived class must construct it itself.
CTRLSRVPLAYER::CTRLSRVPLAYER(HOSTCONTEXT* context, std::uint32_t objectId, STANDINRECORD record, float time,
                             std::int32_t flag)
    : BASEPLAYER(context, NetworkClass), DMCTRLPLAYER("CTRLSRVPLAYER", context, objectId, record, time, flag) {
    gridNodeFlags |= GridNodeFlag;
    // A start position only: a spawn point is for the offline player.
    if (!TakeStartPosition(-1)) {
        UnregisterInput();
        throw EXCEPTION("World Has No StartPos");
    }
    SetVelocity(kvVector3{0, 0, 0});
    SetView(0.0f, 90.0f);
}

bool CTRLSRVPLAYER::OnUpdateMessage(NETMESSAGE*) { return true; }

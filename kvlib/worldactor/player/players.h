// The players, controllers, spectators and cameras the actor factory makes. Each records
// its constructor's arguments until the real class lands.
#pragma once

#include "worldactor/player/cameraactor.h"
#include "worldactor/player/dmctrlplayer.h"
#include "worldactor/player/lstplayer.h"
#include "worldactor/player/spectator.h"
#include "worldactor/player/worldctrlplayer.h"
#include "worldactor/standin.h"

// (context, actor id, record, creation time, 1)
KV_STANDIN_WORLDACTOR(CTRLSRVPLAYER);
KV_STANDIN_WORLDACTOR(DUMMYWORLDCTRLPLAYER);

// (context, actor id, record)

// (context, true)
KV_STANDIN_WORLDACTOR(CTRLSPECCAM);

// A world effect: (context, 28-byte camera record).
KV_STANDIN_WORLDGFX(SPECCAM);

// The players, controllers, spectators and cameras the actor factory makes. The ones
// still to come record their constructor's arguments until their class lands.
#pragma once

#include "worldactor/player/cameraactor.h"
#include "worldactor/player/ctrlsrvplayer.h"
#include "worldactor/player/dmctrlplayer.h"
#include "worldactor/player/dummyplayer.h"
#include "worldactor/player/lstplayer.h"
#include "worldactor/player/speccam.h"
#include "worldactor/player/spectator.h"
#include "worldactor/player/worldctrlplayer.h"
#include "worldactor/standin.h"

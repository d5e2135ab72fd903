// The vehicles the actor factory makes from network information; spawn records go to
// the context's vehicle spawn instead. Each records its constructor's arguments until
// the real class lands.
#pragma once

#include "worldactor/standin.h"

// (context, 9-byte record, creation time)
KV_STANDIN_WORLDACTOR(HOVERBIKE);
KV_STANDIN_WORLDACTOR(TANK);
// (context, actor id, 7-byte record, creation time)
KV_STANDIN_WORLDACTOR(SUBWAY);
// (context, kind-2 record of 83 bytes or more or kind-3 record of 115 or more, actor id,
// creation time)
KV_STANDIN_WORLDACTOR(PHYSICVEHICLE);

// The world actors that run scripts. Each records its constructor's arguments until the
// real class lands.
#pragma once

#include "worldactor/standin.h"

// (context, actor id, record, u16 record size, creation time) and (context, actor id,
// 72-byte record, creation time)
KV_STANDIN_WORLDACTOR(SCRIPTEDPLAYER);
// (context, 40-byte record, creation time)
KV_STANDIN_WORLDACTOR(SCRIPTEDMODEL);
// (context, actor id, 8-byte record, creation time)
KV_STANDIN_WORLDACTOR(LEVELSCRIPTACTOR);

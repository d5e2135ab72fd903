// A mission, made from a 28-byte mission record or a 16-byte mission database entry. It
// records its constructor's arguments until the real class lands.
#pragma once

#include "worldactor/standin.h"

KV_STANDIN_COMPONENT(CS_BASEMISSION);

// Where a sound lies in a world, as the voice playing it hears it.
#pragma once

#include "engine/Engine/vecmath.h"

struct kvWorld;

// Volume 0..1 by distance against Radius (full within it, 0.1 less per radius beyond, none
// past ten), with the distance 1.5 times as far behind a wall and silence from a leaf the
// listener's cannot see; pan -0.1..0.1 towards the listener's +X; frequency factor
// Speed / 331 + 1. Returns the frequency factor, or 0 with the outs untouched when the
// listener or the sound lies outside the world's leaves. Each out may be null.
float kvWorld_GetSoundParams(kvWorld* World, const kvTransform* Listener, const kvVector3* Sound, float Radius,
                             float Speed, float* Volume, float* Pan, float* Frequency);

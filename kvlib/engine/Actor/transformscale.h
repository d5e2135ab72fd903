// Scaling the rotation columns of a transform, for the light-ray renderer.
#pragma once

#include "engine/Engine/vecmath.h"

// Out's column 0 (AX, BX, CX) is T's times Scale.X, column 1 times Scale.Y, column 2 times
// Scale.Z; the translation is kept. Out may be T.
void kvTransform_ScaleColumns(const kvTransform* T, const kvVector3* Scale, kvTransform* Out);

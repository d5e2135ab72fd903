// The engine camera. A stand-in: the camera's own work (transforms, frustum) replaces
// the insides; this keeps the field of view and the view rectangle.
#pragma once

#include "engine/Bitmap/kvrect.h"

struct kvCamera {
    float Fov;  // radians
    kvRect View;
};

// Null rectangle: an empty view. Freed by its owner with kvCamera_Destroy.
kvCamera* kvCamera_Create(float Fov, const kvRect* View);
void kvCamera_Destroy(kvCamera* Camera);  // null is ignored

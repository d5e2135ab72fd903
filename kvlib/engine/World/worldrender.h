// What the world render pass keeps of the camera it is drawing through.
#pragma once

#include "engine/Engine/vecmath.h"

// The view the render pass projects with, copied from the camera by kvCamera_SetRenderView.
struct kvRenderView {
    float XScale, YScale;  // both the negated projection scale
    float InvXScale, InvYScale;
    float XCenter, YCenter;
    kvTransform WorldToCamera;
    kvVector3 CameraPosition;
    float ZScale;
    kvVector3 RotatedPosition;  // the camera position turned by the world-to-camera rotation
};

kvRenderView* World_GetRenderView();

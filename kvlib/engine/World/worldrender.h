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

#include <cstdint>

struct kvCamera;
struct kvEngine;
struct kvFrustum;
struct kvWorld;
struct DRV_Driver;
struct GFX_Plane;

// Camera matrices of the driver's passes 0 to 3 from the camera; Flush: the driver's batch first.
void World_SetDriverCamera(DRV_Driver* Driver, kvCamera* Camera, std::int32_t Flush);

// Fog: the world's to the driver (and the engine's current fog end); the world's pushed far
// away while the sky is drawn (Far set) and back; and the driver's fog from float colours.
std::int32_t kvWorld_ApplyFog(kvWorld* World, kvCamera* Camera, DRV_Driver* Driver);
void kvWorld_SetSkyFog(kvWorld* World, DRV_Driver* Driver, std::int32_t Far);
void kvEngine_SetFog(kvEngine* Engine, std::int32_t Enabled, const float* Colour, float Start, float End);

// Signed distance of a point from a BSP plane (axial planes by one coordinate).
float kvBspPlane_PointDistance(const GFX_Plane* Plane, const kvVector3* Point);

// The engine camera: one view into a world. Camera space looks down -Z; a point in
// front of the camera has a negative camera-space Z. Angles are radians.
#pragma once

#include <cstdint>

#include "engine/Bitmap/kvrect.h"
#include "engine/Engine/vecmath.h"

struct kvCamera {
    float HorizontalFov;  // full angles
    float VerticalFov;
    float Width;  // right - left + 1
    float Height;  // bottom - top + 1
    float Aspect;
    float Left, Right, Top, Bottom;  // the view rectangle, inclusive pixels
    float TanHalfHorizontal;
    float TanHalfVertical;
    float ProjectionScale;  // half the width over the tangent of half the horizontal angle
    float XCenter, YCenter;
    kvTransform WorldToCamera;  // always the inverse of CameraToWorld
    std::int32_t ModelSpace;  // nonzero while a model-space transform is set
    kvTransform ModelInverse;
    kvTransform ModelTransform;
    kvVector3 ModelPosition;
    kvTransform CameraToWorld;
    kvVector3 Position;
    float SinHalfHorizontal, CosHalfHorizontal;
    float SinHalfVertical, CosHalfVertical;
    float ZScale;  // 1 after creation
};

// A missing camera or argument gives false, null or 0.

// Null when out of memory (recorded in the engine error log). Freed with Ram_FreeAndNull.
// Without a rectangle the camera keeps a zero record with z scale 1.
kvCamera* kvCamera_Create(float Fov, const kvRect* View);
// Also resets the z scale to 1.
bool kvCamera_SetAttributes(kvCamera* Camera, float Fov, const kvRect* View);
bool kvCamera_SetTransform(kvCamera* Camera, const kvTransform* CameraToWorld);
// Null clears the model-space flag and leaves the stored model transform as it was.
bool kvCamera_SetModelTransform(kvCamera* Camera, const kvTransform* Model);
bool kvCamera_SetZScale(kvCamera* Camera, float ZScale);
const kvTransform* kvCamera_GetTransform(const kvCamera* Camera);
const kvTransform* kvCamera_GetViewTransform(const kvCamera* Camera);
const kvVector3* kvCamera_GetPosition(const kvCamera* Camera);
// The model-space transform and position while one is set, else the world ones.
const kvTransform* kvCamera_GetActiveTransform(const kvCamera* Camera);
const kvVector3* kvCamera_GetActivePosition(const kvCamera* Camera);
bool kvCamera_GetViewRect(const kvCamera* Camera, kvRect* View);  // truncated back to integers
bool kvCamera_GetSize(const kvCamera* Camera, float* Width, float* Height);
float kvCamera_GetMaxFovAngle(const kvCamera* Camera);
float kvCamera_GetProjectionScale(const kvCamera* Camera);
bool kvCamera_GetHorizontalHalfFovSinCos(const kvCamera* Camera, float* Sine, float* Cosine);
bool kvCamera_GetVerticalHalfFovSinCos(const kvCamera* Camera, float* Sine, float* Cosine);
// World point to camera space.
bool kvCamera_TransformPoint(const kvCamera* Camera, const kvVector3* World, kvVector3* Out);
// Camera-space point to screen x, y and depth; points on or behind the camera plane
// project as if 0.01 in front.
bool kvCamera_Project(const kvCamera* Camera, const kvVector3* Point, kvVector3* Screen);
// As kvCamera_Project, then limited to the view rectangle.
bool kvCamera_ProjectClamped(const kvCamera* Camera, const kvVector3* Point, kvVector3* Screen);
bool kvCamera_TransformAndProject(const kvCamera* Camera, const kvVector3* World, kvVector3* Screen);
// The unit world direction through a pixel; returns its length before normalising.
float kvCamera_ScreenPointToDirection(const kvCamera* Camera, std::int32_t X, std::int32_t Y, kvVector3* Direction);
// A world box around the visible volume, out to 1.5 times the fog end (100000 without fog).
bool kvCamera_GetFrustumBounds(const kvCamera* Camera, kvVector3* Min, kvVector3* Max);
// Copies the projection into the render pass's current view.
bool kvCamera_SetRenderView(const kvCamera* Camera);

/*
 * Turns a field value and a pixel rectangle into stored projection values, then uses them to carry
 * points from world to camera space, on to the screen, and from pixels back to world directions.
 * kvCamera_SetAttributes computes the projection and kvCamera_SetTransform the placement; they do
 * not depend on each other, but both must have run before a projected world point means anything,
 * because a new camera's transforms are all zero. The frustum box also needs the engine's current
 * fog end, which lives outside the camera. kvCamera_SetRenderView hands the finished values to the
 * render pass.
 */
#include "engine/Engine/camera.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/Engine/engine.h"
#include "engine/Engine/kverrorlog.h"
#include "engine/Engine/ram.h"
#include "engine/World/worldrender.h"

namespace {

constexpr const char* kCameraSource = "kvlib/engine/Engine/camera";
constexpr float kCameraMinAngle = 0.0001f;
constexpr float kCameraNearestDepth = 0.01f;
constexpr float kMinSize = 0.0001f;

// A field angle of (near) zero would make the projection divide by zero.
float NonZeroAngle(float angle) { return angle > -kCameraMinAngle && angle < kCameraMinAngle ? kCameraMinAngle : angle; }

// The size the derived values use for an empty or inverted rectangle.
float PositiveSize(float size) { return size > 0.0f ? size : kMinSize; }

// The stored floats back to integers, truncated. 2147483647 is stored as 2147483648,
// which would not convert back.
std::int32_t Truncate(float value) {
    // NaN has to be caught first: it fails both range comparisons below and would reach the cast,
    // which is undefined for it.
    if (std::isnan(value)) return 0;
    if (value >= 2147483648.0f) return INT32_MAX;
    // -2147483648 itself is exact as a float and converts, so only values below it are limited.
    if (value < -2147483648.0f) return INT32_MIN;
    return static_cast<std::int32_t>(value);
}

void SetTransformAndPosition(kvTransform* stored, kvVector3* position, const kvTransform* from) {
    *stored = *from;
    *position = from->Translation;
}

// Builds forward + across * left + down * up and normalises the sum. With a 640 by 480 view at 0,
// 0 and a half-angle tangent of 1, pixel x 0 gives across = 319.5 * 1 / 320, about 0.998 to the
// left, and x 639 gives -0.998, to the right. Callers check the pointers.
float Direction(const kvCamera* camera, std::int32_t x, std::int32_t y, kvVector3* direction) {
    kvVector3 forward, left, up;
    kvTransform_GetForward(&camera->CameraToWorld, &forward);
    kvTransform_GetLeft(&camera->CameraToWorld, &left);
    kvTransform_GetUp(&camera->CameraToWorld, &up);
    // Only an empty rectangle needs the stand-in here; any other size divides as it is.
    const float width = camera->Width != 0.0f ? camera->Width : kMinSize;
    const float height = camera->Height != 0.0f ? camera->Height : kMinSize;
    const float across = (camera->XCenter - static_cast<float>(x)) * camera->TanHalfHorizontal / (width * 0.5f);
    const float down = (camera->YCenter - static_cast<float>(y)) * camera->TanHalfVertical / (height * 0.5f);
    kvVector3_AddScaled(&forward, &left, across, direction);
    kvVector3_AddScaled(direction, &up, down, direction);
    return kvVector3_Normalize(direction);
}

}  // namespace

kvCamera* kvCamera_Create(float Fov, const kvRect* View) {
    auto* camera = static_cast<kvCamera*>(Ram_Alloc(sizeof(kvCamera)));
    if (!camera) {
        kvErrorLog_Record(-1, kCameraSource, "RELEASE", __LINE__, "", nullptr);
        return nullptr;
    }
    // kvCamera_SetAttributes returns without writing anything when View is null, so the record is
    // cleared and given its z scale beforehand. The zero also means that no model transform is
    // set.
    std::memset(camera, 0, sizeof *camera);
    camera->ZScale = 1.0f;
    kvCamera_SetAttributes(camera, Fov, View);
    return camera;
}

bool kvCamera_SetAttributes(kvCamera* Camera, float Fov, const kvRect* View) {
    if (!Camera || !View) return false;
    const kvRect view = *View;
    // In 64 bits: a rectangle spanning the whole integer range must not overflow.
    Camera->Width = static_cast<float>(std::int64_t{view.Right} - view.Left + 1);
    Camera->Height = static_cast<float>(std::int64_t{view.Bottom} - view.Top + 1);
    // An empty rectangle would make the aspect 0 / 0, and every angle after it NaN.
    Camera->Aspect = Camera->Width / (Camera->Height != 0.0f ? Camera->Height : kMinSize);

    // Fov scales a tangent and is not itself an angle. For Fov 2 and pixels 0..639 by 0..479 the
    // aspect is 1.333 and k is 0.75, so the horizontal half tangent is 1: 90 degrees across and
    // about 73.7 down. ProjectionScale becomes 320 / 1 = 320. At this aspect the 0.75 cancels out,
    // leaving Fov / 2.
    const float k = Fov * 0.5f * 0.75f;
    Camera->HorizontalFov = 2.0f * std::atan(Camera->Aspect * k);
    Camera->VerticalFov = 2.0f * std::atan(k);
    Camera->VerticalFov = NonZeroAngle(Camera->VerticalFov);
    Camera->HorizontalFov = NonZeroAngle(Camera->HorizontalFov);

    // Only the derived values see the stand-in size; the stored size stays as computed.
    const float width = PositiveSize(Camera->Width);
    const float height = PositiveSize(Camera->Height);
    // Taken from the adjusted angles and not from k, so that a Fov of 0 still gives a small
    // nonzero tangent and the division below stays finite.
    Camera->TanHalfHorizontal = std::tan(Camera->HorizontalFov / 2.0f);
    Camera->TanHalfVertical = std::tan(Camera->VerticalFov / 2.0f);
    Camera->ProjectionScale = (width * 0.5f) / Camera->TanHalfHorizontal;

    Camera->Left = static_cast<float>(view.Left);
    Camera->Right = static_cast<float>(view.Right);
    Camera->Top = static_cast<float>(view.Top);
    Camera->Bottom = static_cast<float>(view.Bottom);
    // The edges are inclusive pixels, hence the half pixel taken off: 0..639 has its centre at 0 +
    // 320 - 0.5 = 319.5, midway between pixels 319 and 320.
    Camera->XCenter = Camera->Left + width * 0.5f - 0.5f;
    Camera->YCenter = Camera->Top + height * 0.5f - 0.5f;

    Camera->ZScale = 1.0f;
    const double halfHorizontal = static_cast<double>(Camera->HorizontalFov) * 0.5;
    const double halfVertical = static_cast<double>(Camera->VerticalFov) * 0.5;
    Camera->SinHalfHorizontal = static_cast<float>(std::sin(halfHorizontal));
    Camera->CosHalfHorizontal = static_cast<float>(std::cos(halfHorizontal));
    Camera->SinHalfVertical = static_cast<float>(std::sin(halfVertical));
    Camera->CosHalfVertical = static_cast<float>(std::cos(halfVertical));
    return true;
}

bool kvCamera_SetTransform(kvCamera* Camera, const kvTransform* CameraToWorld) {
    if (!Camera || !CameraToWorld) return false;
    SetTransformAndPosition(&Camera->CameraToWorld, &Camera->Position, CameraToWorld);
    // Both directions are stored together so that they cannot drift apart. The helper inverts an
    // orthonormal transform, so the one passed in should be a rotation and a translation without
    // scale.
    kvTransform_InvertOrthonormal(CameraToWorld, &Camera->WorldToCamera);
    return true;
}

// The flag set here decides what kvCamera_GetActiveTransform and kvCamera_GetActivePosition
// return. Projection and pixel directions keep using the world placement.
bool kvCamera_SetModelTransform(kvCamera* Camera, const kvTransform* Model) {
    if (!Camera) return false;
    if (!Model) {
        Camera->ModelSpace = 0;
        return true;
    }
    SetTransformAndPosition(&Camera->ModelTransform, &Camera->ModelPosition, Model);
    kvTransform_InvertOrthonormal(Model, &Camera->ModelInverse);
    Camera->ModelSpace = 1;
    return true;
}

// Multiplies the depth that kvCamera_Project writes and leaves x and y alone. Call it after
// kvCamera_SetAttributes, which puts the scale back to 1.
bool kvCamera_SetZScale(kvCamera* Camera, float ZScale) {
    if (!Camera) return false;
    Camera->ZScale = ZScale;
    return true;
}

// The pointers lead into the camera record: they show later changes and are valid only as long as
// the camera.
const kvTransform* kvCamera_GetTransform(const kvCamera* Camera) { return Camera ? &Camera->CameraToWorld : nullptr; }
const kvTransform* kvCamera_GetViewTransform(const kvCamera* Camera) { return Camera ? &Camera->WorldToCamera : nullptr; }
const kvVector3* kvCamera_GetPosition(const kvCamera* Camera) { return Camera ? &Camera->Position : nullptr; }

const kvTransform* kvCamera_GetActiveTransform(const kvCamera* Camera) {
    if (!Camera) return nullptr;
    return Camera->ModelSpace ? &Camera->ModelTransform : &Camera->CameraToWorld;
}

const kvVector3* kvCamera_GetActivePosition(const kvCamera* Camera) {
    if (!Camera) return nullptr;
    return Camera->ModelSpace ? &Camera->ModelPosition : &Camera->Position;
}

// The edges were kept as floats, so very large coordinates may come back rounded: 16777217 returns
// as 16777216.
bool kvCamera_GetViewRect(const kvCamera* Camera, kvRect* View) {
    if (!Camera || !View) return false;
    View->Left = Truncate(Camera->Left);
    View->Right = Truncate(Camera->Right);
    View->Top = Truncate(Camera->Top);
    View->Bottom = Truncate(Camera->Bottom);
    return true;
}

// The size can be zero or negative: Right = Left - 1 gives a width of 0, although the projection
// was computed with a tiny positive one.
bool kvCamera_GetSize(const kvCamera* Camera, float* Width, float* Height) {
    if (!Camera || !Width || !Height) return false;
    *Width = Camera->Width;
    *Height = Camera->Height;
    return true;
}

float kvCamera_GetMaxFovAngle(const kvCamera* Camera) {
    if (!Camera) return 0.0f;
    return Camera->HorizontalFov > Camera->VerticalFov ? Camera->HorizontalFov : Camera->VerticalFov;
}

float kvCamera_GetProjectionScale(const kvCamera* Camera) { return Camera ? Camera->ProjectionScale : 0.0f; }

bool kvCamera_GetHorizontalHalfFovSinCos(const kvCamera* Camera, float* Sine, float* Cosine) {
    if (!Camera || !Sine || !Cosine) return false;
    *Sine = Camera->SinHalfHorizontal;
    *Cosine = Camera->CosHalfHorizontal;
    return true;
}

bool kvCamera_GetVerticalHalfFovSinCos(const kvCamera* Camera, float* Sine, float* Cosine) {
    if (!Camera || !Sine || !Cosine) return false;
    *Sine = Camera->SinHalfVertical;
    *Cosine = Camera->CosHalfVertical;
    return true;
}

bool kvCamera_TransformPoint(const kvCamera* Camera, const kvVector3* World, kvVector3* Out) {
    if (!Camera || !World || !Out) return false;
    // kvTransform_TransformPoint written out: this runs for every projected vertex.
    const kvTransform& t = Camera->WorldToCamera;
    // Copied first so that World and Out may be the same vector.
    const kvVector3 v = *World;
    Out->X = t.AX * v.X + t.AY * v.Y + t.AZ * v.Z + t.Translation.X;
    Out->Y = t.BX * v.X + t.BY * v.Y + t.BZ * v.Z + t.Translation.Y;
    Out->Z = t.CX * v.X + t.CY * v.Y + t.CZ * v.Z + t.Translation.Z;
    return true;
}

bool kvCamera_Project(const kvCamera* Camera, const kvVector3* Point, kvVector3* Screen) {
    if (!Camera || !Point || !Screen) return false;
    // Visible points have a negative Z, so the depth is its negation. The lower limit keeps the
    // division below from reaching zero, and a NaN Z also ends up there.
    const float depth = -Point->Z > kCameraNearestDepth ? -Point->Z : kCameraNearestDepth;
    // With ProjectionScale 320 and centre 319.5, 239.5, the point (1, 0.5, -10) has depth 10 and
    // scale 32, giving x = 351.5 and y = 223.5. Y is subtracted because screen rows grow
    // downwards.
    const float scale = Camera->ProjectionScale / depth;
    const float x = scale * Point->X + Camera->XCenter;
    const float y = Camera->YCenter - scale * Point->Y;
    // Written only after Point has been read completely, so Screen may be the same vector.
    Screen->X = x;
    Screen->Y = y;
    Screen->Z = depth * Camera->ZScale;
    return true;
}

bool kvCamera_ProjectClamped(const kvCamera* Camera, const kvVector3* Point, kvVector3* Screen) {
    if (!kvCamera_Project(Camera, Point, Screen)) return false;
    // Each axis is limited on its own and the depth is kept. A point projected to x -50 with Left
    // 0 lands on 0, so the result no longer tells whether it was inside the view.
    if (Screen->X < Camera->Left) Screen->X = Camera->Left;
    else if (Screen->X > Camera->Right) Screen->X = Camera->Right;
    if (Screen->Y < Camera->Top) Screen->Y = Camera->Top;
    else if (Screen->Y > Camera->Bottom) Screen->Y = Camera->Bottom;
    return true;
}

bool kvCamera_TransformAndProject(const kvCamera* Camera, const kvVector3* World, kvVector3* Screen) {
    kvVector3 point;
    if (!kvCamera_TransformPoint(Camera, World, &point)) return false;
    return kvCamera_Project(Camera, &point, Screen);
}

float kvCamera_ScreenPointToDirection(const kvCamera* Camera, std::int32_t X, std::int32_t Y, kvVector3* Direction) {
    if (!Camera || !Direction) return 0.0f;
    return ::Direction(Camera, X, Y, Direction);
}

bool kvCamera_GetFrustumBounds(const kvCamera* Camera, kvVector3* Min, kvVector3* Max) {
    if (!Camera || !Min || !Max) return false;
    const float fogEnd = kvEngine_GetCurrentFogEnd();
    // A negative fog end means there is none. A fog end of 1000 gives 1500, measured along each
    // corner ray because the directions have unit length.
    const float far = fogEnd < 0.0f ? 100000.0f : 1.5f * fogEnd;
    const std::int32_t left = Truncate(Camera->Left);
    const std::int32_t right = Truncate(Camera->Right);
    const std::int32_t top = Truncate(Camera->Top);
    const std::int32_t bottom = Truncate(Camera->Bottom);
    const std::int32_t corners[4][2] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    *Min = Camera->Position;
    *Max = Camera->Position;
    // Both corners of the box start at the camera position, the tip of the volume, and are widened
    // by the four far points.
    for (const auto& corner : corners) {
        kvVector3 direction;
        ::Direction(Camera, corner[0], corner[1], &direction);
        kvVector3 point;
        kvVector3_AddScaled(&Camera->Position, &direction, far, &point);
        Min->X = std::fmin(Min->X, point.X);
        Min->Y = std::fmin(Min->Y, point.Y);
        Min->Z = std::fmin(Min->Z, point.Z);
        Max->X = std::fmax(Max->X, point.X);
        Max->Y = std::fmax(Max->Y, point.Y);
        Max->Z = std::fmax(Max->Z, point.Z);
    }
    return true;
}

bool kvCamera_SetRenderView(const kvCamera* Camera) {
    if (!Camera) return false;
    kvRenderView* view = World_GetRenderView();
    // Negative because camera-space Z is negative in front: -320 * 1 / -10 gives the same 32 as
    // the positive scale over depth in kvCamera_Project. The reciprocals below need a nonzero
    // ProjectionScale, so the attributes must have been set.
    view->XScale = -Camera->ProjectionScale;
    view->YScale = -Camera->ProjectionScale;
    view->InvXScale = 1.0f / view->XScale;
    view->InvYScale = 1.0f / view->YScale;
    view->XCenter = Camera->XCenter;
    view->YCenter = Camera->YCenter;
    view->WorldToCamera = Camera->WorldToCamera;
    view->CameraPosition = Camera->Position;
    view->ZScale = Camera->ZScale;
    // Rotation alone: applying the translation as well would map the camera's own position to the
    // origin.
    kvTransform_Rotate(&Camera->WorldToCamera, &Camera->Position, &view->RotatedPosition);
    return true;
}

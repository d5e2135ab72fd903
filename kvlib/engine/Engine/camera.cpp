#include "engine/Engine/camera.h"

#include <cmath>
#include <cstring>

#include "engine/Engine/engine.h"
#include "engine/Engine/kverrorlog.h"
#include "engine/Engine/ram.h"
#include "engine/World/worldrender.h"

namespace {

constexpr const char* kSource = "kvlib/engine/Engine/camera";
constexpr float kMinAngle = 0.0001f;
constexpr float kNearestDepth = 0.01f;

// A field angle of (near) zero would make the projection divide by zero.
float NonZeroAngle(float angle) { return angle > -kMinAngle && angle < kMinAngle ? kMinAngle : angle; }

void SetTransformAndPosition(kvTransform* stored, kvVector3* position, const kvTransform* from) {
    *stored = *from;
    *position = from->Translation;
}

float Direction(const kvCamera* camera, std::int32_t x, std::int32_t y, kvVector3* direction) {
    kvVector3 forward, left, up;
    kvTransform_GetForward(&camera->CameraToWorld, &forward);
    kvTransform_GetLeft(&camera->CameraToWorld, &left);
    kvTransform_GetUp(&camera->CameraToWorld, &up);
    const float across = (camera->XCenter - static_cast<float>(x)) * camera->TanHalfHorizontal / (camera->Width * 0.5f);
    const float down = (camera->YCenter - static_cast<float>(y)) * camera->TanHalfVertical / (camera->Height * 0.5f);
    kvVector3_AddScaled(&forward, &left, across, direction);
    kvVector3_AddScaled(direction, &up, down, direction);
    return kvVector3_Normalize(direction);
}

}  // namespace

kvCamera* kvCamera_Create(float Fov, const kvRect* View) {
    auto* camera = static_cast<kvCamera*>(Ram_Alloc(sizeof(kvCamera)));
    if (!camera) {
        kvErrorLog_Record(-1, kSource, "RELEASE", __LINE__, "", nullptr);
        return nullptr;
    }
    std::memset(camera, 0, sizeof *camera);
    camera->ZScale = 1.0f;
    kvCamera_SetAttributes(camera, Fov, View);
    return camera;
}

bool kvCamera_SetAttributes(kvCamera* Camera, float Fov, const kvRect* View) {
    if (!Camera || !View) return false;
    const kvRect view = *View;
    Camera->Width = static_cast<float>(view.Right - view.Left + 1);
    Camera->Height = static_cast<float>(view.Bottom - view.Top + 1);
    Camera->Aspect = Camera->Width / Camera->Height;

    const float k = Fov * 0.5f * 0.75f;
    Camera->HorizontalFov = 2.0f * std::atan(Camera->Aspect * k);
    Camera->VerticalFov = 2.0f * std::atan(k);
    Camera->VerticalFov = NonZeroAngle(Camera->VerticalFov);
    Camera->HorizontalFov = NonZeroAngle(Camera->HorizontalFov);

    // Only the derived values see the stand-in size; the stored size stays as computed.
    const float width = Camera->Width > 0.0f ? Camera->Width : 0.0001f;
    Camera->TanHalfHorizontal = std::tan(Camera->HorizontalFov / 2.0f);
    Camera->TanHalfVertical = std::tan(Camera->VerticalFov / 2.0f);
    Camera->ProjectionScale = (width * 0.5f) / Camera->TanHalfHorizontal;

    Camera->Left = static_cast<float>(view.Left);
    Camera->Right = static_cast<float>(view.Right);
    Camera->Top = static_cast<float>(view.Top);
    Camera->Bottom = static_cast<float>(view.Bottom);
    Camera->XCenter = Camera->Left + Camera->Width * 0.5f - 0.5f;
    Camera->YCenter = Camera->Top + Camera->Height * 0.5f - 0.5f;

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
    SetTransformAndPosition(&Camera->CameraToWorld, &Camera->Position, CameraToWorld);
    kvTransform_InvertOrthonormal(CameraToWorld, &Camera->WorldToCamera);
    return true;
}

bool kvCamera_SetModelTransform(kvCamera* Camera, const kvTransform* Model) {
    if (!Model) {
        Camera->ModelSpace = 0;
        return true;
    }
    SetTransformAndPosition(&Camera->ModelTransform, &Camera->ModelPosition, Model);
    kvTransform_InvertOrthonormal(Model, &Camera->ModelInverse);
    Camera->ModelSpace = 1;
    return true;
}

bool kvCamera_SetZScale(kvCamera* Camera, float ZScale) {
    Camera->ZScale = ZScale;
    return true;
}

const kvTransform* kvCamera_GetTransform(const kvCamera* Camera) { return &Camera->CameraToWorld; }
const kvTransform* kvCamera_GetViewTransform(const kvCamera* Camera) { return &Camera->WorldToCamera; }
const kvVector3* kvCamera_GetPosition(const kvCamera* Camera) { return &Camera->Position; }

const kvTransform* kvCamera_GetActiveTransform(const kvCamera* Camera) {
    return Camera->ModelSpace ? &Camera->ModelTransform : &Camera->CameraToWorld;
}

const kvVector3* kvCamera_GetActivePosition(const kvCamera* Camera) {
    return Camera->ModelSpace ? &Camera->ModelPosition : &Camera->Position;
}

bool kvCamera_GetViewRect(const kvCamera* Camera, kvRect* View) {
    View->Left = static_cast<std::int32_t>(Camera->Left);
    View->Right = static_cast<std::int32_t>(Camera->Right);
    View->Top = static_cast<std::int32_t>(Camera->Top);
    View->Bottom = static_cast<std::int32_t>(Camera->Bottom);
    return true;
}

bool kvCamera_GetSize(const kvCamera* Camera, float* Width, float* Height) {
    *Width = Camera->Width;
    *Height = Camera->Height;
    return true;
}

float kvCamera_GetMaxFovAngle(const kvCamera* Camera) {
    return Camera->HorizontalFov > Camera->VerticalFov ? Camera->HorizontalFov : Camera->VerticalFov;
}

float kvCamera_GetProjectionScale(const kvCamera* Camera) { return Camera->ProjectionScale; }

bool kvCamera_GetHorizontalHalfFovSinCos(const kvCamera* Camera, float* Sine, float* Cosine) {
    *Sine = Camera->SinHalfHorizontal;
    *Cosine = Camera->CosHalfHorizontal;
    return true;
}

bool kvCamera_GetVerticalHalfFovSinCos(const kvCamera* Camera, float* Sine, float* Cosine) {
    *Sine = Camera->SinHalfVertical;
    *Cosine = Camera->CosHalfVertical;
    return true;
}

bool kvCamera_TransformPoint(const kvCamera* Camera, const kvVector3* World, kvVector3* Out) {
    kvTransform_TransformPoint(&Camera->WorldToCamera, World, Out);
    return true;
}

bool kvCamera_Project(const kvCamera* Camera, const kvVector3* Point, kvVector3* Screen) {
    const float depth = -Point->Z > kNearestDepth ? -Point->Z : kNearestDepth;
    const float scale = Camera->ProjectionScale / depth;
    const float x = scale * Point->X + Camera->XCenter;
    const float y = Camera->YCenter - scale * Point->Y;
    Screen->X = x;
    Screen->Y = y;
    Screen->Z = depth * Camera->ZScale;
    return true;
}

bool kvCamera_ProjectClamped(const kvCamera* Camera, const kvVector3* Point, kvVector3* Screen) {
    kvCamera_Project(Camera, Point, Screen);
    if (Screen->X < Camera->Left) Screen->X = Camera->Left;
    else if (Screen->X > Camera->Right) Screen->X = Camera->Right;
    if (Screen->Y < Camera->Top) Screen->Y = Camera->Top;
    else if (Screen->Y > Camera->Bottom) Screen->Y = Camera->Bottom;
    return true;
}

bool kvCamera_TransformAndProject(const kvCamera* Camera, const kvVector3* World, kvVector3* Screen) {
    kvVector3 point;
    kvCamera_TransformPoint(Camera, World, &point);
    return kvCamera_Project(Camera, &point, Screen);
}

float kvCamera_ScreenPointToDirection(const kvCamera* Camera, std::int32_t X, std::int32_t Y, kvVector3* Direction) {
    return ::Direction(Camera, X, Y, Direction);
}

bool kvCamera_GetFrustumBounds(const kvCamera* Camera, kvVector3* Min, kvVector3* Max) {
    const float fogEnd = kvEngine_GetCurrentFogEnd();
    const float far = fogEnd < 0.0f ? 100000.0f : 1.5f * fogEnd;
    const std::int32_t left = static_cast<std::int32_t>(Camera->Left);
    const std::int32_t right = static_cast<std::int32_t>(Camera->Right);
    const std::int32_t top = static_cast<std::int32_t>(Camera->Top);
    const std::int32_t bottom = static_cast<std::int32_t>(Camera->Bottom);
    const std::int32_t corners[4][2] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    *Min = Camera->Position;
    *Max = Camera->Position;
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
    kvRenderView* view = World_GetRenderView();
    view->XScale = -Camera->ProjectionScale;
    view->YScale = -Camera->ProjectionScale;
    view->InvXScale = 1.0f / view->XScale;
    view->InvYScale = 1.0f / view->YScale;
    view->XCenter = Camera->XCenter;
    view->YCenter = Camera->YCenter;
    view->WorldToCamera = Camera->WorldToCamera;
    view->CameraPosition = Camera->Position;
    view->ZScale = Camera->ZScale;
    kvTransform_Rotate(&Camera->WorldToCamera, &Camera->Position, &view->RotatedPosition);
    return true;
}

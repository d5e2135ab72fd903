// Stand-in insides: the camera's own work replaces them.
#include "engine/Engine/camera.h"

#include <new>

kvCamera* kvCamera_Create(float Fov, const kvRect* View) {
    kvCamera* camera = new (std::nothrow) kvCamera{};
    if (!camera) return nullptr;
    camera->Fov = Fov;
    if (View) camera->View = *View;
    return camera;
}

void kvCamera_Destroy(kvCamera* Camera) { delete Camera; }

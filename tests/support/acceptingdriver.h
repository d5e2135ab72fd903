// A driver whose skinned-mesh words take the arrays they are given and do nothing with
// them, for code that builds hardware meshes where only its own work matters.
#pragma once

#include <cstdint>

#include "engine/Driver/drv_driver.h"

namespace testsupport {

struct AcceptingDriver : DRV_Driver {
    AcceptingDriver() {
        MaxBones = 20;
        SkinnedMesh_Alloc = [](void*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                               std::int32_t) -> std::int32_t { return 1; };
        SkinnedMesh_SetVertices = [](void*, std::int32_t, const void*) -> std::int32_t { return 1; };
        SkinnedMesh_SetIndices = [](void*, std::int32_t, const void*, std::int32_t, const void*, std::int32_t,
                                    const void*, const void*) -> std::int32_t { return 1; };
    }
    void Touch() override {}
};

}  // namespace testsupport

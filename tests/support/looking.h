// A camera placed at an eye, looking along a direction.
#pragma once

#include <cmath>

#include "engine/Engine/vecmath.h"

namespace testsupport {

// Camera to world: camera space looks down -Z. Looking along the direction, world Y up
// (or world Z up when looking straight up or down).
inline kvTransform Looking(const kvVector3& eye, const kvVector3& d) {
    const bool vertical = std::fabs(d.Y) > 0.99f;
    const kvVector3 up = vertical ? kvVector3{0, 0, 1} : kvVector3{0, 1, 0};
    kvVector3 right{d.Y * up.Z - d.Z * up.Y, d.Z * up.X - d.X * up.Z, d.X * up.Y - d.Y * up.X};
    const float length = std::sqrt(right.X * right.X + right.Y * right.Y + right.Z * right.Z);
    right = {right.X / length, right.Y / length, right.Z / length};
    const kvVector3 back{-d.X, -d.Y, -d.Z};
    const kvVector3 camUp{back.Y * right.Z - back.Z * right.Y, back.Z * right.X - back.X * right.Z,
                          back.X * right.Y - back.Y * right.X};
    kvTransform t{};
    t.AX = right.X, t.AY = camUp.X, t.AZ = back.X;
    t.BX = right.Y, t.BY = camUp.Y, t.BZ = back.Y;
    t.CX = right.Z, t.CY = camUp.Z, t.CZ = back.Z;
    t.Translation = eye;
    return t;
}

}  // namespace testsupport

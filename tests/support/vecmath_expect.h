// Component-wise comparisons of the engine's vector and transform records in tests.
#pragma once

#include <gtest/gtest.h>

#include "engine/Engine/vecmath.h"

namespace testsupport {

inline void ExpectNear(const kvVector3& actual, const kvVector3& expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.X, expected.X, tolerance);
    EXPECT_NEAR(actual.Y, expected.Y, tolerance);
    EXPECT_NEAR(actual.Z, expected.Z, tolerance);
}

inline void ExpectNear(const kvTransform& actual, const kvTransform& expected, float tolerance = 1e-5f) {
    const float* a = &actual.AX;
    const float* e = &expected.AX;
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(a[i], e[i], tolerance) << "element " << i;
}

}  // namespace testsupport

/*
 * Checks that scaling a transform multiplies each matrix column by one component of the scale,
 * keeps the translation, and also works when the output is the input itself.
 */
#include "engine/Actor/transformscale.h"

#include <gtest/gtest.h>

#include "tests/support/vecmath_expect.h"

namespace transformscaletest {

TEST(TransformScaleColumns, ScalesEachColumnAndKeepsTheTranslation) {
    const kvTransform t = {1, 2, 3, 4, 5, 6, 7, 8, 9, {10, 11, 12}};
    const kvVector3 scale = {2, 3, -1};
    // The second row 4, 5, 6 becomes 8, 15, -6.
    const kvTransform expected = {2, 6, -3, 8, 15, -6, 14, 24, -9, {10, 11, 12}};
    kvTransform out;
    kvTransform_ScaleColumns(&t, &scale, &out);
    testsupport::ExpectNear(out, expected);
    kvTransform inPlace = t;
    kvTransform_ScaleColumns(&inPlace, &scale, &inPlace);
    testsupport::ExpectNear(inPlace, expected);
}

}  // namespace transformscaletest

/*
 * Checks that a transform array starts out as identities, is destroyed through a handle that then
 * turns null, and refuses counts that are negative or too large.
 */
#include "engine/Actor/xfarray.h"

#include <gtest/gtest.h>

#include "tests/support/vecmath_expect.h"

namespace xfarraytest {

TEST(XFArray, CreatesIdentitiesAndDestroysThroughTheHandle) {
    kvXFArray* array = kvXFArray_Create(3);
    ASSERT_NE(array, nullptr);
    std::int32_t count = -1;
    kvTransform* elements = kvXFArray_GetElements(array, &count);
    ASSERT_EQ(count, 3);
    kvTransform identity;
    kvTransform_SetIdentity(&identity);
    for (std::int32_t i = 0; i < count; ++i) testsupport::ExpectNear(elements[i], identity);
    kvXFArray_Destroy(&array);
    EXPECT_EQ(array, nullptr);
    kvXFArray_Destroy(&array);  // a cleared handle is ignored
}

TEST(XFArray, EmptyAndRefusedCounts) {
    kvXFArray* empty = kvXFArray_Create(0);
    // Zero is a valid count: the array exists and must be destroyed, but its element pointer is
    // null.
    ASSERT_NE(empty, nullptr);
    std::int32_t count = -1;
    EXPECT_EQ(kvXFArray_GetElements(empty, &count), nullptr);
    EXPECT_EQ(count, 0);
    kvXFArray_Destroy(&empty);
    EXPECT_EQ(kvXFArray_Create(-1), nullptr);
    EXPECT_EQ(kvXFArray_Create(0x7FFFFFFF), nullptr);  // more bytes than one block can hold
}

}  // namespace xfarraytest

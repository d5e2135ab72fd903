/*
 * Checks that a new puppet geometry record starts with empty arrays, and that destroying it frees
 * the arrays it holds and nulls the caller's pointer.
 */
#include "engine/Actor/puppetgeometry.h"

#include <gtest/gtest.h>

#include "engine/Engine/ram.h"

namespace puppetgeometrytest {

TEST(PuppetGeometry, StartsEmptyAndFreesItsArrays) {
    auto* body = reinterpret_cast<kvBody*>(0x1000);  // only stored, never used
    kvPuppetGeometry* geometry = kvPuppetGeometry_Create(body);
    ASSERT_NE(geometry, nullptr);
    EXPECT_EQ(geometry->body, body);
    for (const kvPuppetGeometryArray& array : geometry->geometry) {
        EXPECT_EQ(array.count, 0);
        EXPECT_EQ(array.elements, nullptr);
    }
    for (const kvPuppetGeometryPair& pair : geometry->pairs) {
        EXPECT_EQ(pair.count, 0);
        EXPECT_EQ(pair.elements, nullptr);
    }
    // Both indexes start at -1, unlike the counts above, which start at 0.
    EXPECT_EQ(geometry->indexes[0], -1);
    EXPECT_EQ(geometry->indexes[1], -1);
    EXPECT_EQ(geometry->extra[0], nullptr);
    EXPECT_EQ(geometry->extra[1], nullptr);

    geometry->geometry[0] = {4, Ram_Alloc(64)};  // the record owns these; a leak checker sees them freed
    geometry->geometry[1] = {2, Ram_Alloc(16)};
    kvPuppetGeometry_Destroy(&geometry);
    EXPECT_EQ(geometry, nullptr);
    // The pointer is already null here: a second destroy through the same variable has to do
    // nothing.
    kvPuppetGeometry_Destroy(&geometry);
}

}  // namespace puppetgeometrytest

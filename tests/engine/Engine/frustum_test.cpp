/*
 * Checks how a camera is turned into clipping planes, how polygons are cut against those planes
 * and projected to the screen, and how some terrain helpers behave. The planes are built in camera
 * space first and then carried to the world, either with the camera's position or with its
 * rotation alone. The fog end is an engine-wide setting that decides whether there are five planes
 * or six, so it has to be set before the frustum is filled. The clippers all run through one table
 * of variants, over buffers prefilled with a marker that shows what was written. In the frustum
 * and clipper tests a point is inside a plane when its dot product with the normal, less the
 * plane's distance, is zero or more.
 */
#include "engine/Engine/frustum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "engine/Engine/camera.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/ram.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
// The positions and attributes that go through Clip stay far below this value, so a slot that
// still holds it was not written.
constexpr float kUnset = 12345.0f;  // what the clippers must leave alone

float Dot(const kvVector3& a, const kvVector3& b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z; }
// Zero or more is inside, below zero is outside. For a far plane with normal z 1 and distance
// -3000, a point at z -3000.5 gives -0.5 and is outside.
float Side(const kvFrustumPlane& plane, const kvVector3& p) { return Dot(plane.Normal, p) - plane.Distance; }

kvVector3 Along(const kvVector3& from, const kvVector3& direction, float scale) {
    return {from.X + direction.X * scale, from.Y + direction.Y * scale, from.Z + direction.Z * scale};
}

// A 640 x 480 camera, freed with the test; fog is off before and after each test.
class FrustumTest : public ::testing::Test {
protected:
    void SetUp() override {
        kvEngine_SetCurrentFogEnd(-1.0f);
        // The bounds are inclusive: 639 and 479 are the last column and row.
        const kvRect view{0, 639, 0, 479};
        camera_ = kvCamera_Create(kPi / 2, &view);
        ASSERT_NE(camera_, nullptr);
    }
    void TearDown() override {
        kvEngine_SetCurrentFogEnd(-1.0f);
        Ram_FreeAndNull(&camera_);
    }

    // Moved well away from the origin and turned about two axes.
    void MoveAndTurn() {
        // Both a position and a rotation are needed: at the origin or unturned, a mistake in
        // carrying the planes to the world could go unnoticed.
        kvTransform t;
        const kvVector3 angles{0.2f, 0.7f, 0.0f};
        kvTransform_SetEulerAngles(&t, &angles);
        t.Translation = {100.0f, 20.0f, -50.0f};
        kvCamera_SetTransform(camera_, &t);
    }

    kvCamera* camera_ = nullptr;
};

// A box is taken as six floats, the minimum x, y, z at 0 to 2 and the maximum at 3 to 5. For each
// plane the first three indexes pick the corner furthest along the normal and the last three the
// opposite one. A normal of (0, 0, -1) gives 3, 4, 2, 0, 1, 5.
void ExpectCornersFollowNormals(const kvFrustum& f) {
    for (int i = 0; i < f.NumPlanes; ++i) {
        // This compares addresses: the pointer must lead into the same frustum's own table. A
        // frustum copied byte by byte from another would still point into the source and fail
        // here.
        EXPECT_EQ(f.PlaneCorners[i], f.CornerIndexes[i]) << "plane " << i;
        const kvVector3& n = f.Planes[i].Normal;
        const int* c = f.CornerIndexes[i];
        EXPECT_EQ(c[0], n.X >= 0 ? 3 : 0) << "plane " << i;
        EXPECT_EQ(c[1], n.Y >= 0 ? 4 : 1) << "plane " << i;
        EXPECT_EQ(c[2], n.Z >= 0 ? 5 : 2) << "plane " << i;
        EXPECT_EQ(c[3], n.X >= 0 ? 0 : 3) << "plane " << i;
        EXPECT_EQ(c[4], n.Y >= 0 ? 1 : 4) << "plane " << i;
        EXPECT_EQ(c[5], n.Z >= 0 ? 2 : 5) << "plane " << i;
    }
}

// Camera-space points just inside and just outside each side, 10 units ahead.
struct SidePoint {
    const char* side;
    int plane;  // index without fog
    float x, y;  // in units of the half-angle tangents at that depth
};
// With fog on, the far plane takes index 1 and these sides move up to 2 to 5.
constexpr SidePoint kSides[] = {
    {"right", 1, 1, 0},
    {"left", 2, -1, 0},
    {"top", 3, 0, 1},
    {"bottom", 4, 0, -1},
};

TEST_F(FrustumTest, WithoutFogTheFrustumHasNearAndFourNormalisedSides) {
    kvFrustum f;
    kvFrustum_SetFromCamera(&f, camera_);
    ASSERT_EQ(f.NumPlanes, 5);
    EXPECT_EQ(f.Planes[0].Type, kvPlaneType_Near);
    // The camera looks along negative z. With distance 0 the near plane passes through the camera
    // itself, not through a point ahead of it.
    EXPECT_EQ(f.Planes[0].Normal.Z, -1.0f);
    EXPECT_EQ(f.Planes[0].Distance, 0.0f);

    const float sh = camera_->SinHalfHorizontal, ch = camera_->CosHalfHorizontal;
    const float sv = camera_->SinHalfVertical, cv = camera_->CosHalfVertical;
    // The right side's normal is (-cos, 0, -sin) of the half angle. A point at x = depth * tan, z
    // = -depth gives -depth * sin + depth * sin = 0, so it lies exactly on the plane.
    const kvVector3 sides[4] = {{-ch, 0, -sh}, {ch, 0, -sh}, {0, -cv, -sv}, {0, cv, -sv}};
    for (int i = 0; i < 4; ++i) {
        const kvFrustumPlane& p = f.Planes[1 + i];
        EXPECT_EQ(p.Type, kvPlaneType_Side) << i;
        EXPECT_EQ(p.Distance, 0.0f) << i;
        // Unit length makes the value returned by Side a true distance.
        EXPECT_NEAR(Dot(p.Normal, p.Normal), 1.0f, 1e-6f) << i;
        EXPECT_NEAR(p.Normal.X, sides[i].X, 1e-6f) << i;
        EXPECT_NEAR(p.Normal.Y, sides[i].Y, 1e-6f) << i;
        EXPECT_NEAR(p.Normal.Z, sides[i].Z, 1e-6f) << i;
    }
    ExpectCornersFollowNormals(f);

    // Each side is where the projection reaches the view's edge.
    const float depth = 10;
    for (const SidePoint& s : kSides) {
        // One percent inside the edge and one percent outside it. The point is centred on the
        // other axis, so it can leave through one side only, and all the other planes must still
        // accept it.
        for (float scale : {0.99f, 1.01f}) {
            const kvVector3 p{s.x * scale * depth * camera_->TanHalfHorizontal,
                              s.y * scale * depth * camera_->TanHalfVertical, -depth};
            for (int i = 0; i < f.NumPlanes; ++i) {
                const bool outside = scale > 1 && i == s.plane;
                EXPECT_EQ(Side(f.Planes[i], p) < 0, outside) << s.side << " x" << scale << " plane " << i;
            }
        }
    }
    // Nothing behind the camera is inside the near plane.
    EXPECT_LT(Side(f.Planes[0], {0, 0, 0.5f}), 0);
    // There is no far plane without fog, so the near plane accepts a point however far ahead it
    // is.
    EXPECT_GE(Side(f.Planes[0], {0, 0, -1e6f}), 0);
}

TEST_F(FrustumTest, WithFogTheFarPlaneSecondEndsTheView) {
    kvEngine_SetCurrentFogEnd(3000.0f);
    kvFrustum f;
    kvFrustum_SetFromCamera(&f, camera_);
    ASSERT_EQ(f.NumPlanes, 6);
    EXPECT_EQ(f.Planes[0].Type, kvPlaneType_Near);
    EXPECT_EQ(f.Planes[1].Type, kvPlaneType_Far);
    EXPECT_EQ(f.Planes[1].Normal.Z, 1.0f);
    // Normal +z with distance -3000 keeps what has z >= -3000, that is, up to 3000 units ahead of
    // the camera.
    EXPECT_EQ(f.Planes[1].Distance, -3000.0f);
    for (int i = 2; i < 6; ++i) EXPECT_EQ(f.Planes[i].Type, kvPlaneType_Side) << i;
    ExpectCornersFollowNormals(f);

    const kvVector3 beyond{0, 0, -3000.5f}, before{0, 0, -2999.5f};
    EXPECT_LT(Side(f.Planes[1], beyond), 0);
    for (int i = 0; i < f.NumPlanes; ++i) EXPECT_GE(Side(f.Planes[i], before), 0) << "plane " << i;
}

TEST(FrustumCorners, EachSignPatternPicksTheFurthestCorner) {
    struct Case {
        // The normals need not have unit length here, because only the signs of their components
        // choose the corners.
        kvVector3 normal;
        int expected[6];
    } cases[] = {
        {{1, 1, 1}, {3, 4, 5, 0, 1, 2}},    {{-1, 1, 1}, {0, 4, 5, 3, 1, 2}},
        {{1, -1, 1}, {3, 1, 5, 0, 4, 2}},   {{1, 1, -1}, {3, 4, 2, 0, 1, 5}},
        {{-1, -1, 1}, {0, 1, 5, 3, 4, 2}},  {{-1, 1, -1}, {0, 4, 2, 3, 1, 5}},
        {{1, -1, -1}, {3, 1, 2, 0, 4, 5}},  {{-1, -1, -1}, {0, 1, 2, 3, 4, 5}},
        {{0, 0, -1}, {3, 4, 2, 0, 1, 5}},  // zero counts as positive
    };
    kvFrustum f{};
    f.NumPlanes = static_cast<int>(std::size(cases));
    for (int i = 0; i < f.NumPlanes; ++i) f.Planes[i].Normal = cases[i].normal;
    kvFrustum_SetCornerIndexes(&f);

    const float box[6] = {-1, -2, -3, 4, 5, 6};
    for (int i = 0; i < f.NumPlanes; ++i) {
        for (int k = 0; k < 6; ++k) EXPECT_EQ(f.CornerIndexes[i][k], cases[i].expected[k]) << "case " << i;
        EXPECT_EQ(f.PlaneCorners[i], f.CornerIndexes[i]);
        // The first corner is the furthest along the normal and the second the nearest.
        const int* c = f.CornerIndexes[i];
        // For the normal (1, -1, 1) the far corner is (4, -2, 6) with a dot product of 12, and the
        // near one is (-1, 5, -3) with -9.
        const kvVector3 far{box[c[0]], box[c[1]], box[c[2]]}, near{box[c[3]], box[c[4]], box[c[5]]};
        for (int corner = 0; corner < 8; ++corner) {
            // The three bits of the corner number choose the maximum or minimum on x, y and z,
            // which covers all eight corners. Corner 5 is (4, -2, 6).
            const kvVector3 p{box[corner & 1 ? 3 : 0], box[corner & 2 ? 4 : 1], box[corner & 4 ? 5 : 2]};
            EXPECT_GE(Dot(cases[i].normal, far), Dot(cases[i].normal, p)) << "case " << i;
            EXPECT_LE(Dot(cases[i].normal, near), Dot(cases[i].normal, p)) << "case " << i;
        }
    }
}

TEST_F(FrustumTest, WorldSpacePlanesFollowAMovedAndTurnedCamera) {
    MoveAndTurn();
    kvEngine_SetCurrentFogEnd(3000.0f);
    kvFrustum local, world;
    kvFrustum_SetFromCamera(&local, camera_);
    kvFrustum_TransformToWorldSpace(&local, camera_, &world);
    ASSERT_EQ(world.NumPlanes, 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(world.Planes[i].Type, local.Planes[i].Type);
    // Turning the planes can change the signs of their normals, so the corner indexes of the
    // camera-space frustum may not be reused; they have to be worked out again.
    ExpectCornersFollowNormals(world);

    const kvTransform* t = kvCamera_GetTransform(camera_);
    const kvVector3 position = *kvCamera_GetPosition(camera_);
    kvVector3 forward, left, up;
    kvTransform_GetForward(t, &forward);
    kvTransform_GetLeft(t, &left);
    kvTransform_GetUp(t, &up);
    const float depth = 50;
    const kvVector3 ahead = Along(position, forward, depth);
    for (int i = 0; i < 6; ++i) EXPECT_GT(Side(world.Planes[i], ahead), 0) << "plane " << i;
    // The slack keeps the camera's own position inside the planes through it.
    for (int i : {0, 2, 3, 4, 5}) EXPECT_NEAR(Side(world.Planes[i], position), 0.001f, 2e-4f) << "plane " << i;

    // At this depth the view's edge is at depth * tan of the half angle. The factor 1.2 puts the
    // point a fifth beyond it, well clear of the slack.
    const float across = 1.2f * depth * camera_->TanHalfHorizontal;
    const float upward = 1.2f * depth * camera_->TanHalfVertical;
    struct Case {
        const char* where;
        // The plane numbers are those with fog on: near 0, far 1, then the sides from 2. The
        // transform supplies a left direction, so a point to the right lies at a negative distance
        // along it.
        kvVector3 point;
        int plane;
    } cases[] = {
        {"behind", Along(position, forward, -depth), 0},
        {"beyond the fog", Along(position, forward, 3000.5f), 1},
        {"right", Along(ahead, left, -across), 2},
        {"left", Along(ahead, left, across), 3},
        {"above", Along(ahead, up, upward), 4},
        {"below", Along(ahead, up, -upward), 5},
    };
    for (const Case& c : cases) {
        EXPECT_LT(Side(world.Planes[c.plane], c.point), 0) << c.where;
        if (c.plane == 0) continue;  // behind the camera is behind the sides too
        for (int i = 0; i < 6; ++i) {
            if (i == c.plane) continue;
            EXPECT_GE(Side(world.Planes[i], c.point), 0) << c.where << " plane " << i;
        }
    }
    // Together with the case at 3000.5 this places the far plane within half a unit of the fog
    // end, measured from the moved camera.
    EXPECT_GE(Side(world.Planes[1], Along(position, forward, 2999.5f)), 0);
}

TEST_F(FrustumTest, RotatedPlanesAreForACameraAtTheOrigin) {
    MoveAndTurn();
    kvEngine_SetCurrentFogEnd(3000.0f);
    kvFrustum local, sky;
    kvFrustum_SetFromCamera(&local, camera_);
    kvFrustum_RotateToWorld(&local, camera_, &sky);
    ASSERT_EQ(sky.NumPlanes, 6);
    ExpectCornersFollowNormals(sky);
    // The camera is at (100, 20, -50), yet the planes pass through the origin: only the rotation
    // is applied. They have no slack either, unlike the world-space planes.
    for (int i : {0, 2, 3, 4, 5}) EXPECT_EQ(sky.Planes[i].Distance, 0.0f) << "plane " << i;
    EXPECT_NEAR(sky.Planes[1].Distance, -3000.0f, 1e-2f);

    kvVector3 forward;
    kvTransform_GetForward(kvCamera_GetTransform(camera_), &forward);
    // The points below start from the origin, not from the camera's position, because these planes
    // ignore where the camera stands.
    const kvVector3 origin{0, 0, 0};
    for (int i = 0; i < 6; ++i) EXPECT_GT(Side(sky.Planes[i], Along(origin, forward, 50)), 0) << "plane " << i;
    EXPECT_LT(Side(sky.Planes[0], Along(origin, forward, -50)), 0);
    EXPECT_LT(Side(sky.Planes[1], Along(origin, forward, 3000.5f)), 0);
    EXPECT_GE(Side(sky.Planes[1], Along(origin, forward, 2999.5f)), 0);
    // The planes turn with the camera, they do not stay in camera space.
    for (int i = 0; i < 6; ++i) {
        kvVector3 turned;
        kvTransform_Rotate(kvCamera_GetTransform(camera_), &local.Planes[i].Normal, &turned);
        EXPECT_TRUE(kvVector3_Compare(&turned, &sky.Planes[i].Normal, 1e-5f)) << "plane " << i;
    }
}

// --- clippers

using ClipFunction = bool (*)(const kvFrustumPlane*, const kvVector3*, kvVector3*, const kvClipAttributes*,
                              kvClipAttributes*, std::int32_t, std::int32_t*);

// What one clipper writes. A kept vertex and a new one are described separately because they can
// differ: the RGB clipper copies the texture coordinates of a kept vertex but leaves those of a
// new one unwritten.
struct Variant {
    const char* name;
    ClipFunction clip;
    bool keptUV, keptRGB;  // copied from a kept vertex
    bool newUV, newRGB;    // interpolated for a new vertex
};
const Variant kVariants[] = {
    {"RGB", kvFrustum_ClipToPlaneRGB, true, true, false, true},
    {"UV", kvFrustum_ClipToPlaneUV, true, false, true, false},
    {"UVRGB", kvFrustum_ClipToPlaneUVRGB, true, true, true, true},
};

kvClipAttributes AttributesOf(const kvVector3& p) {
    // Distinct per vertex and linear in the position, so interpolated values are known.
    return {p.X + 1, p.Y + 2, p.X * 10, p.Y * 10 + 1, p.X + p.Y + 3, -7.0f};
}

struct Clipped {
    bool result = false;
    // Starts at -1, which no clipper should report, so a count that was never written is not
    // mistaken for an empty result.
    std::int32_t count = -1;
    std::vector<kvVector3> positions;
    std::vector<kvClipAttributes> attributes;
};

// Clips into buffers larger than the room the contract asks for, filled with kUnset.
Clipped Clip(const Variant& variant, const kvFrustumPlane& plane, const std::vector<kvVector3>& polygon) {
    std::vector<kvClipAttributes> in;
    for (const kvVector3& p : polygon) in.push_back(AttributesOf(p));
    Clipped out;
    // The clippers may write one vertex more than they are given. The eight extra slots take in
    // anything beyond that, so an overrun shows up as a lost marker instead of damaging memory.
    out.positions.assign(polygon.size() + 8, {kUnset, kUnset, kUnset});
    out.attributes.assign(polygon.size() + 8, {kUnset, kUnset, kUnset, kUnset, kUnset, kUnset});
    out.result = variant.clip(&plane, polygon.data(), out.positions.data(), in.data(), out.attributes.data(),
                              static_cast<std::int32_t>(polygon.size()), &out.count);
    return out;
}

// Vertex i of the output: a kept input vertex or a new one on the plane.
void ExpectVertex(const Variant& variant, const Clipped& out, int i, const kvVector3& expected, bool isNew) {
    const kvVector3& p = out.positions[i];
    EXPECT_NEAR(p.X, expected.X, 1e-5f) << variant.name << " vertex " << i;
    EXPECT_NEAR(p.Y, expected.Y, 1e-5f) << variant.name << " vertex " << i;
    EXPECT_NEAR(p.Z, expected.Z, 1e-5f) << variant.name << " vertex " << i;
    // The attributes are computed from the expected position, which works for new vertices because
    // interpolating a linear function gives the same value. At (2, 0, 1) they are U 3, V 2, R 20,
    // G 1 and B 5.
    const kvClipAttributes want = AttributesOf(expected);
    const kvClipAttributes& got = out.attributes[i];
    // An attribute group that the variant does not write must still hold the marker; being merely
    // different from the interpolated value is not enough.
    const bool uv = isNew ? variant.newUV : variant.keptUV;
    const bool rgb = isNew ? variant.newRGB : variant.keptRGB;
    EXPECT_NEAR(got.U, uv ? want.U : kUnset, 1e-4f) << variant.name << " vertex " << i;
    EXPECT_NEAR(got.V, uv ? want.V : kUnset, 1e-4f) << variant.name << " vertex " << i;
    EXPECT_NEAR(got.R, rgb ? want.R : kUnset, 1e-4f) << variant.name << " vertex " << i;
    EXPECT_NEAR(got.G, rgb ? want.G : kUnset, 1e-4f) << variant.name << " vertex " << i;
    EXPECT_NEAR(got.B, rgb ? want.B : kUnset, 1e-4f) << variant.name << " vertex " << i;
    // The input holds -7 in this field, so copying a whole attribute record instead of its single
    // members fails here.
    EXPECT_EQ(got.Unused, kUnset) << variant.name << " vertex " << i;
}

// With a count of 0 this goes over the whole buffer, so a rejected polygon must leave no trace.
// One member of each group is looked at: position, texture coordinates and colour.
void ExpectNothingPast(const Clipped& out, int from) {
    for (std::size_t i = from; i < out.positions.size(); ++i) {
        EXPECT_EQ(out.positions[i].X, kUnset) << "position " << i;
        EXPECT_EQ(out.attributes[i].U, kUnset) << "attributes " << i;
        EXPECT_EQ(out.attributes[i].R, kUnset) << "attributes " << i;
    }
}

// Inside means x >= 2.
const kvFrustumPlane kRightOfTwo{{1, 0, 0}, 2, kvPlaneType_Side};

TEST(FrustumClip, PolygonWhollyInsideComesBackUnchanged) {
    const std::vector<kvVector3> triangle{{3, 0, 1}, {5, 1, 1}, {4, 3, 2}};
    for (const Variant& v : kVariants) {
        const Clipped out = Clip(v, kRightOfTwo, triangle);
        EXPECT_TRUE(out.result) << v.name;
        ASSERT_EQ(out.count, 3) << v.name;
        for (int i = 0; i < 3; ++i) ExpectVertex(v, out, i, triangle[i], false);
        ExpectNothingPast(out, 3);
    }
}

TEST(FrustumClip, PolygonWhollyOutsideLeavesNothing) {
    // The last vertex is outside by only 0.001 and must not be rounded onto the plane.
    const std::vector<kvVector3> triangle{{1, 0, 1}, {-5, 1, 1}, {1.999f, 3, 2}};
    for (const Variant& v : kVariants) {
        const Clipped out = Clip(v, kRightOfTwo, triangle);
        EXPECT_FALSE(out.result) << v.name;
        EXPECT_EQ(out.count, 0) << v.name;
        ExpectNothingPast(out, 0);
    }
}

TEST(FrustumClip, VertexExactlyOnThePlaneCountsAsInside) {
    // The first vertex gives exactly 0. It is kept once, and the edges that meet there add no
    // second vertex at the same place, so the count stays 3.
    const std::vector<kvVector3> triangle{{2, 0, 0}, {4, -1, 0}, {4, 1, 0}};
    for (const Variant& v : kVariants) {
        const Clipped out = Clip(v, kRightOfTwo, triangle);
        EXPECT_TRUE(out.result) << v.name;
        ASSERT_EQ(out.count, 3) << v.name;
        for (int i = 0; i < 3; ++i) ExpectVertex(v, out, i, triangle[i], false);
    }
}

TEST(FrustumClip, QuadAlongThePlaneThroughTwoCornersIsTheSameQuad) {
    // A whole edge lies on the plane. Its two ends count as inside, so no edge crosses and nothing
    // is added.
    const std::vector<kvVector3> quad{{2, 0, 0}, {2, 1, 0}, {3, 1, 0}, {3, 0, 0}};
    for (const Variant& v : kVariants) {
        const Clipped out = Clip(v, kRightOfTwo, quad);
        EXPECT_TRUE(out.result) << v.name;
        ASSERT_EQ(out.count, 4) << v.name;
        for (int i = 0; i < 4; ++i) ExpectVertex(v, out, i, quad[i], false);
        ExpectNothingPast(out, 4);
    }
}

// The plane x = 2 cuts the triangle's two edges from (0, 0) at their middles: one side
// keeps a quad, the other a triangle, each with two new vertices on the plane.
TEST(FrustumClip, TriangleCutInTwoCarriesEachVariantsAttributes) {
    const std::vector<kvVector3> triangle{{0, 0, 0}, {4, 0, 2}, {4, 4, 0}};
    // Halfway from (0, 0, 0) to (4, 0, 2) is (2, 0, 1), and halfway along the closing edge from
    // (4, 4, 0) is (2, 2, 0).
    const kvVector3 onFirst{2, 0, 1}, onLast{2, 2, 0};
    // The same plane facing the other way: -x + 2 >= 0 keeps x <= 2.
    const kvFrustumPlane leftOfTwo{{-1, 0, 0}, -2, kvPlaneType_Side};
    for (const Variant& v : kVariants) {
        const Clipped right = Clip(v, kRightOfTwo, triangle);
        EXPECT_TRUE(right.result) << v.name;
        ASSERT_EQ(right.count, 4) << v.name;
        // The output follows the input's order. The first edge enters the inside, so its new
        // vertex comes before the two kept ones, and the closing edge adds the last.
        ExpectVertex(v, right, 0, onFirst, true);
        ExpectVertex(v, right, 1, triangle[1], false);
        ExpectVertex(v, right, 2, triangle[2], false);
        ExpectVertex(v, right, 3, onLast, true);
        ExpectNothingPast(right, 4);

        const Clipped left = Clip(v, leftOfTwo, triangle);
        EXPECT_TRUE(left.result) << v.name;
        ASSERT_EQ(left.count, 3) << v.name;
        // On this side the first vertex is kept. The first edge then leaves through one new
        // vertex, and the closing edge comes back in through the other.
        ExpectVertex(v, left, 0, triangle[0], false);
        ExpectVertex(v, left, 1, onFirst, true);
        ExpectVertex(v, left, 2, onLast, true);
        ExpectNothingPast(left, 3);
    }
}

// A zigzag crosses the plane at every edge; the output still ends at InCount + 1.
TEST(FrustumClip, PolygonThatIsNotConvexNeverOverrunsTheRoom) {
    // Two vertices are inside and all four edges cross, so writing everything would take 2 + 4 = 6
    // slots, while a caller provides only 4 + 1 = 5.
    const std::vector<kvVector3> zigzag{{3, 0, 0}, {1, 1, 0}, {3, 2, 0}, {1, 3, 0}};
    for (const Variant& v : kVariants) {
        const Clipped out = Clip(v, kRightOfTwo, zigzag);
        EXPECT_LE(out.count, 5) << v.name;
        ExpectNothingPast(out, 5);
    }
}

TEST(FrustumClip, NoVerticesOrNoOutputGiveNothing) {
    kvVector3 in[3] = {{3, 0, 0}, {4, 0, 0}, {4, 1, 0}}, out[4];
    kvClipAttributes inAttributes[3] = {}, outAttributes[4];
    std::int32_t count = 99;
    for (const Variant& v : kVariants) {
        // The 99 shows that the clipper itself sets the count to 0 when it has nothing to return.
        // For the null plane below only the return value is checked.
        count = 99;
        EXPECT_FALSE(v.clip(&kRightOfTwo, in, out, inAttributes, outAttributes, 0, &count)) << v.name;
        EXPECT_EQ(count, 0) << v.name;
        count = 99;
        EXPECT_FALSE(v.clip(&kRightOfTwo, in, out, inAttributes, nullptr, 3, &count)) << v.name;
        EXPECT_EQ(count, 0) << v.name;
        EXPECT_FALSE(v.clip(nullptr, in, out, inAttributes, outAttributes, 3, &count)) << v.name;
    }
}

// A camera-space quad that crosses every plane (the bottom near the camera, the top
// further off), through all planes with two buffers in turn, as the callers do.
TEST_F(FrustumTest, QuadThroughEveryPlaneEndsInsideAll) {
    kvEngine_SetCurrentFogEnd(100.0f);
    kvFrustum f;
    kvFrustum_SetFromCamera(&f, camera_);
    // Each plane can add at most one vertex, so the room is the four starting vertices plus one
    // for each possible plane.
    constexpr int kRoom = 4 + kvFrustum_MaxPlanes;
    // The bottom edge at z 20 is behind the camera and the top edge at z -300 is beyond the fog
    // end of 100, so both the near and the far plane have something to cut off.
    kvVector3 positions[2][kRoom] = {{{-500, -16, 20}, {500, -16, 20}, {500, 208, -300}, {-500, 208, -300}}};
    kvClipAttributes attributes[2][kRoom] = {};
    std::int32_t count = 4;
    int from = 0;
    // A clipper reads one buffer and writes the other, so the two swap roles after each plane. The
    // swap also runs after the last pass, which leaves from at the buffer with the final polygon.
    for (int i = 0; i < f.NumPlanes; ++i, from ^= 1) {
        std::int32_t next = 0;
        ASSERT_TRUE(kvFrustum_ClipToPlaneUVRGB(&f.Planes[i], positions[from], positions[from ^ 1], attributes[from],
                                               attributes[from ^ 1], count, &next))
            << "plane " << i;
        EXPECT_LE(next, count + 1);
        count = next;
    }
    EXPECT_GE(count, 3);
    // Cutting at a later plane must not push a vertex outside an earlier one, so every vertex is
    // held against all planes. Rounding may leave it out by up to 0.001.
    for (int k = 0; k < count; ++k)
        for (int i = 0; i < f.NumPlanes; ++i)
            EXPECT_GE(Side(f.Planes[i], positions[from][k]), -1e-3f) << "vertex " << k << " plane " << i;
}

// --- projection into screen vertices

TEST_F(FrustumTest, ScreenVerticesAreClampedToTheViewAndCarryTheAttributes) {
    // With a scale of 0.5 a point 10 units ahead gets a depth of 5, so a result that ignores the
    // scale is noticed.
    kvCamera_SetZScale(camera_, 0.5f);
    const float s = camera_->ProjectionScale;
    const kvVector3 points[] = {
        {0, 0, -10},     {2, -1, -4},    {1000, 0, -10}, {-1000, 0, -10},
        {0, 1000, -10},  {0, -1000, -10}, {0, 0, 5},
    };
    // The centre is half of 639 and 479. Screen y grows downwards, so the point with y -1 at depth
    // 4 lands s / 4 below the centre. The points 1000 units off the axis stop at the first or last
    // column or row.
    const kvVector3 expected[] = {
        {319.5f, 239.5f, 5},
        {319.5f + s / 4 * 2, 239.5f + s / 4, 2},
        {639, 239.5f, 5},
        {0, 239.5f, 5},
        {319.5f, 0, 5},
        {319.5f, 479, 5},
        {319.5f, 239.5f, 0.005f},  // behind: projected as if 0.01 ahead
    };
    constexpr int n = static_cast<int>(std::size(points));
    kvClipAttributes attributes[n];
    kvDraw_Vertex out[n + 1];
    for (int i = 0; i < n; ++i) attributes[i] = {0.1f * i, 0.2f * i, 10.0f * i, 20.0f * i, 30.0f * i, 99};
    // Alpha and the flag byte are filled beforehand because the projection must leave them as they
    // are. The one extra vertex stays zero unless the function writes past the count.
    for (kvDraw_Vertex& v : out) {
        v = {};
        v.a = 0.75f;
        v.Flags = 0xA5;
    }
    kvCamera_TransformVertsUVRGB(points, attributes, out, n, camera_);
    for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(out[i].x, expected[i].X, 1e-3f) << i;
        EXPECT_NEAR(out[i].y, expected[i].Y, 1e-3f) << i;
        EXPECT_NEAR(out[i].z, expected[i].Z, 1e-6f) << i;
        EXPECT_EQ(out[i].u, attributes[i].U) << i;
        EXPECT_EQ(out[i].v, attributes[i].V) << i;
        EXPECT_EQ(out[i].r, attributes[i].R) << i;
        EXPECT_EQ(out[i].g, attributes[i].G) << i;
        EXPECT_EQ(out[i].b, attributes[i].B) << i;
        EXPECT_EQ(out[i].a, 0.75f) << "alpha is the caller's, " << i;
        EXPECT_EQ(out[i].Flags, 0xA5) << "the flag byte is the caller's, " << i;
    }
    EXPECT_EQ(out[n].x, 0.0f) << "nothing past the count";
}

// --- terrain helpers

TEST(PlaneClipSegmentBehind, KeepsOnlyThePartBehindThePlane) {
    // The sense is the reverse of the clippers above: here the part with z <= 2 is kept.
    const kvVector3 normal{0, 0, 1};  // in front: z > 2
    const float distance = 2;
    // From z 4 to z 0 the plane at 2 is reached halfway, which gives (1, 0, 2).
    const kvVector3 front{0, 0, 4}, back{2, 0, 0}, crossing{1, 0, 2};
    // The expected ends come last. Only the end in front is moved to the plane, whichever of the
    // two it is; a segment wholly in front is reported as false and left as it was. A point on the
    // plane counts as behind.
    struct Case {
        const char* what;
        kvVector3 p, q;
        bool result;
        kvVector3 p2, q2;
    } cases[] = {
        {"both in front", front, {5, 5, 3}, false, front, {5, 5, 3}},
        {"p in front", front, back, true, crossing, back},
        {"q in front", back, front, true, back, crossing},
        {"both behind", back, {-3, 1, 1.5f}, true, back, {-3, 1, 1.5f}},
        {"p on the plane", {7, 7, 2}, back, true, {7, 7, 2}, back},
    };
    for (const Case& c : cases) {
        // Copies, because the function moves the end points in place.
        kvVector3 p = c.p, q = c.q;
        EXPECT_EQ(kvPlane_ClipSegmentBehind(&p, &q, &normal, distance), c.result) << c.what;
        EXPECT_TRUE(kvVector3_Compare(&p, &c.p2, 1e-5f)) << c.what << ": p " << p.X << "," << p.Y << "," << p.Z;
        EXPECT_TRUE(kvVector3_Compare(&q, &c.q2, 1e-5f)) << c.what << ": q " << q.X << "," << q.Y << "," << q.Z;
    }
}

// Both edges leave the vertex in the x-z plane at angle theta, so the face normal is +y.
TEST(AddAngleWeightedNormal, AddsTheFaceNormalTimesTheCornerAngle) {
    for (float theta : {0.3f, kPi / 2, 2.0f, 2.8f}) {  // both arcsine branches and the arccosine
        // The normal starts at a value other than zero, so overwriting it instead of adding to it
        // would fail.
        kvTerrainNormalVertex v{{10, 5, -3}, {0.5f, 1, 0}};
        const kvVector3 a{13, 5, -3};
        // The edges are 3 and 2 units long, so weighting by length or area would give another
        // result than the angle alone. At a right angle Y becomes 1 + 1.5708.
        const kvVector3 b{10 + 2 * std::cos(theta), 5, -3 - 2 * std::sin(theta)};
        kvVector3_AddAngleWeightedNormal(&a, &b, &v);
        EXPECT_NEAR(v.Normal.X, 0.5f, 1e-5f) << theta;
        EXPECT_NEAR(v.Normal.Y, 1 + theta, 1e-4f) << theta;
        EXPECT_NEAR(v.Normal.Z, 0, 1e-5f) << theta;
    }
}

TEST(AddAngleWeightedNormal, DegenerateCornersAddNothing) {
    const kvVector3 vertex{1, 2, 3};
    struct Case {
        const char* what;
        kvVector3 a, b;
    } cases[] = {
        {"edge of no length", vertex, {4, 2, 3}},
        {"edges straight on", {3, 2, 3}, {-1, 2, 3}},
        {"edges one way", {3, 2, 3}, {5, 2, 3}},
    };
    for (const Case& c : cases) {
        kvTerrainNormalVertex v{vertex, {0.25f, 0.5f, 0.75f}};
        kvVector3_AddAngleWeightedNormal(&c.a, &c.b, &v);
        EXPECT_EQ(v.Normal.X, 0.25f) << c.what;
        EXPECT_EQ(v.Normal.Y, 0.5f) << c.what;
        EXPECT_EQ(v.Normal.Z, 0.75f) << c.what;
    }
}

// A qsort comparison receives only the two elements, so the vertices and the mode are set
// beforehand as shared state. It is cleared after each test because it would otherwise point into
// a fixture that no longer exists.
class EdgeSort : public ::testing::Test {
protected:
    void TearDown() override { kvTerrain_SetEdgeSort(nullptr, 0); }
    // Midpoints: edge 0 at x 1, z 5; edge 1 at x 3, z 2; edge 2 at x 1, z 2.
    const kvVector3 vertices_[6] = {{0, 0, 4}, {2, 9, 6}, {2, 0, 0}, {4, 1, 4}, {1, 0, 0}, {1, 0, 4}};
    const kvTerrainEdge edges_[3] = {{0, 1}, {2, 3}, {4, 5}};
};

TEST_F(EdgeSort, EachModeOrdersByItsMidpointAxis) {
    struct Case {
        int mode;
        int firstBeforeSecond;  // compare(edge 0, edge 1)
    } cases[] = {{0, -1}, {1, 1}, {2, 1}, {3, -1}, {4, 0}, {-1, 0}};
    for (const Case& c : cases) {
        kvTerrain_SetEdgeSort(vertices_, c.mode);
        EXPECT_EQ(kvTerrain_CompareEdgeMidpoints(&edges_[0], &edges_[1]), c.firstBeforeSecond) << "mode " << c.mode;
        // Swapping the arguments must flip the sign; qsort needs a consistent order to work at
        // all.
        EXPECT_EQ(kvTerrain_CompareEdgeMidpoints(&edges_[1], &edges_[0]), -c.firstBeforeSecond) << "mode " << c.mode;
    }
}

TEST_F(EdgeSort, EqualMidpointsCompareEqualAndSortStaysInBounds) {
    kvTerrain_SetEdgeSort(vertices_, 0);
    EXPECT_EQ(kvTerrain_CompareEdgeMidpoints(&edges_[0], &edges_[2]), 0);  // both at x 1
    EXPECT_EQ(kvTerrain_CompareEdgeMidpoints(&edges_[1], &edges_[1]), 0);

    kvTerrain_SetEdgeSort(vertices_, 3);
    // The midpoints are at z 2, 5, 2, 2 and 5, with repeats among them.
    kvTerrainEdge sorted[] = {edges_[1], edges_[0], edges_[2], edges_[1], edges_[0]};
    std::qsort(sorted, std::size(sorted), sizeof sorted[0], kvTerrain_CompareEdgeMidpoints);
    // Only the midpoints are compared, not the edges themselves, because qsort promises no order
    // among equal elements.
    const float z[] = {5, 5, 2, 2, 2};  // z descending
    for (std::size_t i = 0; i < std::size(sorted); ++i)
        EXPECT_EQ((vertices_[sorted[i].A].Z + vertices_[sorted[i].B].Z) / 2, z[i]) << i;
}

}  // namespace

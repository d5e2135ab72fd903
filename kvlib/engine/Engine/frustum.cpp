/*
 * Builds the camera's viewing volume as a set of planes, moves it into world space and clips
 * polygons and segments against single planes. For the frustum planes and the polygon clippers a
 * point is inside when the dot product of normal and point is at least the plane's distance.
 * Planes are made in camera space, looking along -z, and then turned by MovePlanes; both steps end
 * by refreshing the corner indexes, which depend on the normals. The polygon clippers share one
 * template and differ only in the attributes they carry. The terrain helpers at the end add up
 * vertex normals and compare edges, the latter through file-wide state that has to be set before a
 * sort.
 */
#include "engine/Engine/frustum.h"

#include <cmath>
#include <numbers>

#include "engine/Engine/camera.h"
#include "engine/Engine/engine.h"

namespace {

// Keeps the world walk from dropping nodes that only touch a plane.
constexpr float kWorldPlaneSlack = 0.001f;

// The terrain sets these before each sort of its edges.
const kvVector3* g_edgeVertices = nullptr;
// Modes 0 and 1 sort by the midpoint's x, 2 and 3 by its z; even modes ascend and odd ones
// descend. This is file-wide because a C sort comparator takes no extra argument, so two sorts
// with different settings must not overlap.
std::int32_t g_edgeMode = 0;

inline float Dot(const kvVector3& a, const kvVector3& b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z; }

// Only the normal is scaled to unit length, so the distance has to be given for the unit normal
// already.
void SetPlane(kvFrustumPlane* plane, float x, float y, float z, float distance, std::int32_t type) {
    kvVector3_Set(&plane->Normal, x, y, z);
    kvVector3_Normalize(&plane->Normal);
    plane->Distance = distance;
    plane->Type = type;
}

// Forces the stored count into 0 to kvFrustum_MaxPlanes, so that the loops stay inside the plane
// array whatever the frustum holds.
std::int32_t PlaneCount(const kvFrustum* frustum) {
    if (frustum->NumPlanes < 0) return 0;
    return frustum->NumPlanes > kvFrustum_MaxPlanes ? kvFrustum_MaxPlanes : frustum->NumPlanes;
}

// Camera to world: the transposed rotation of the world-to-camera transform.
kvVector3 CameraToWorld(const kvTransform& view, const kvVector3& n) {
    // The transpose is the inverse only for a pure rotation; a view transform with scale in it
    // would bend the normals.
    return {view.AX * n.X + view.BX * n.Y + view.CX * n.Z, view.AY * n.X + view.BY * n.Y + view.CY * n.Z,
            view.AZ * n.X + view.BZ * n.Y + view.CZ * n.Z};
}

// base: the world distance of a plane through the camera. A plane away from the camera
// adds its own distance along the turned normal.
void MovePlanes(const kvFrustum* in, const kvCamera* camera, kvFrustum* out, bool throughCamera) {
    const kvTransform& view = camera->WorldToCamera;
    const std::int32_t count = PlaneCount(in);
    for (std::int32_t i = 0; i < count; ++i) {
        const kvFrustumPlane plane = in->Planes[i];  // out may be in
        const kvVector3 normal = CameraToWorld(view, plane.Normal);
        // The slack lowers the distance and so moves the plane outward. With an unrotated camera
        // at z = 10, the near plane's normal (0, 0, -1) gives -10 - 0.001 = -10.001, which keeps
        // points up to z = 10.001. With throughCamera the points are taken relative to the camera,
        // so neither position nor slack enters.
        float distance = throughCamera ? 0.0f : Dot(normal, camera->Position) - kWorldPlaneSlack;
        // For example a far plane with normal (0, 0, 1) and distance -500 adds -500; with the
        // unrotated camera at z = 10 the total is -490.001.
        if (plane.Distance != 0.0f) {
            const kvVector3 offset{plane.Normal.X * plane.Distance, plane.Normal.Y * plane.Distance,
                                   plane.Normal.Z * plane.Distance};
            distance += Dot(normal, CameraToWorld(view, offset));
        }
        out->Planes[i].Normal = normal;
        out->Planes[i].Distance = distance;
        out->Planes[i].Type = plane.Type;
    }
    out->NumPlanes = count;
    // Has to follow the turn: a rotation can flip the sign of a normal's component, and the signs
    // pick the corners.
    kvFrustum_SetCornerIndexes(out);
}

// What each clipper carries: Keep for a vertex copied as it is, Blend for a new one.
struct CarryRGB {
    static void Keep(const kvClipAttributes& a, kvClipAttributes& o) {
        o.U = a.U;
        o.V = a.V;
        o.R = a.R;
        o.G = a.G;
        o.B = a.B;
    }
    // Untextured polygons: the new vertex's u and v stay as they were.
    static void Blend(const kvClipAttributes& a, const kvClipAttributes& b, float t, kvClipAttributes& o) {
        o.R = a.R + (b.R - a.R) * t;
        o.G = a.G + (b.G - a.G) * t;
        o.B = a.B + (b.B - a.B) * t;
    }
};

// Leaves R, G and B of the output untouched, for copied vertices as well as new ones.
struct CarryUV {
    static void Keep(const kvClipAttributes& a, kvClipAttributes& o) {
        o.U = a.U;
        o.V = a.V;
    }
    static void Blend(const kvClipAttributes& a, const kvClipAttributes& b, float t, kvClipAttributes& o) {
        o.U = a.U + (b.U - a.U) * t;
        o.V = a.V + (b.V - a.V) * t;
    }
};

// CarryRGB::Keep already copies u and v along with the colour, so it serves here unchanged.
struct CarryUVRGB {
    static void Keep(const kvClipAttributes& a, kvClipAttributes& o) { CarryRGB::Keep(a, o); }
    static void Blend(const kvClipAttributes& a, const kvClipAttributes& b, float t, kvClipAttributes& o) {
        CarryUV::Blend(a, b, t, o);
        CarryRGB::Blend(a, b, t, o);
    }
};

// Sutherland-Hodgman against one plane. A convex polygon gains at most one vertex; a
// polygon that is not (or is only numerically) convex could gain more, so nothing is
// written past the InCount + 1 the callers make room for.
template <class Carry>
bool ClipToPlane(const kvFrustumPlane* plane, const kvVector3* inPositions, kvVector3* outPositions,
                 const kvClipAttributes* inAttributes, kvClipAttributes* outAttributes, std::int32_t inCount,
                 std::int32_t* outCount) {
    // Zeroed before the checks, so a refused call also reports an empty polygon.
    if (outCount) *outCount = 0;
    if (!plane || !inPositions || !outPositions || !inAttributes || !outAttributes || !outCount || inCount <= 0)
        return false;
    const kvVector3 normal = plane->Normal;
    const float distance = plane->Distance;
    const std::int32_t room = inCount + 1;
    std::int32_t written = 0;

    float d = Dot(normal, inPositions[0]);
    for (std::int32_t i = 0; i < inCount; ++i) {
        const std::int32_t next = i + 1 == inCount ? 0 : i + 1;
        const float dNext = Dot(normal, inPositions[next]);
        // A vertex exactly on the plane counts as inside, so a polygon that only touches the plane
        // with an edge keeps that edge.
        const bool inside = d - distance >= 0.0f;
        if (inside && written < room) {
            // Output and input arrays must not overlap: vertex 0 alone can write two entries,
            // which would overwrite vertex 1 before it is read.
            outPositions[written] = inPositions[i];
            Carry::Keep(inAttributes[i], outAttributes[written]);
            ++written;
        }
        // The crossing is written after the kept vertex, which preserves the polygon's winding.
        if (inside != (dNext - distance >= 0.0f) && written < room) {
            // The two ends lie on different sides, so the divisor is not 0. With distance 0, d = 1
            // and dNext = -3 this gives -1 / -4 = 0.25, a quarter of the way to the next vertex.
            const float t = (distance - d) / (dNext - d);
            const kvVector3& p = inPositions[i];
            const kvVector3& q = inPositions[next];
            outPositions[written] = {p.X + (q.X - p.X) * t, p.Y + (q.Y - p.Y) * t, p.Z + (q.Z - p.Z) * t};
            Carry::Blend(inAttributes[i], inAttributes[next], t, outAttributes[written]);
            ++written;
        }
        d = dNext;
    }
    *outCount = written;
    // Fewer than three vertices enclose no area, so the result is false even though outCount may
    // be 1 or 2.
    return written > 2;
}

void Divide(kvVector3* v, float by) {
    v->X /= by;
    v->Y /= by;
    v->Z /= by;
}

float EdgeMidpoint(const kvTerrainEdge* edge, bool alongX) {
    const kvVector3& a = g_edgeVertices[edge->A];
    const kvVector3& b = g_edgeVertices[edge->B];
    return alongX ? (a.X + b.X) * 0.5f : (a.Z + b.Z) * 0.5f;
}

}  // namespace

void kvFrustum_SetFromCamera(kvFrustum* Frustum, const kvCamera* Camera) {
    if (!Frustum || !Camera) return;
    std::int32_t n = 0;
    SetPlane(&Frustum->Planes[n++], 0.0f, 0.0f, -1.0f, 0.0f, kvPlaneType_Near);
    const float fogEnd = kvEngine_GetCurrentFogEnd();
    // A fog end of -1 means no fog: the far plane is left out and the frustum has five planes
    // instead of six. With a fog end of 500 the plane keeps z >= -500.
    if (fogEnd != -1.0f) SetPlane(&Frustum->Planes[n++], 0.0f, 0.0f, 1.0f, -fogEnd, kvPlaneType_Far);

    float sh = 0, ch = 0, sv = 0, cv = 0;
    kvCamera_GetHorizontalHalfFovSinCos(Camera, &sh, &ch);
    kvCamera_GetVerticalHalfFovSinCos(Camera, &sv, &cv);
    // The side planes pass through the camera and face inward. At a half angle of 45 degrees this
    // one keeps x <= -z: the point (5, 0, -10) gives about 3.5 and is inside, while (15, 0, -10)
    // gives about -3.5 and is outside.
    SetPlane(&Frustum->Planes[n++], -ch, 0.0f, -sh, 0.0f, kvPlaneType_Side);
    SetPlane(&Frustum->Planes[n++], ch, 0.0f, -sh, 0.0f, kvPlaneType_Side);
    SetPlane(&Frustum->Planes[n++], 0.0f, -cv, -sv, 0.0f, kvPlaneType_Side);
    SetPlane(&Frustum->Planes[n++], 0.0f, cv, -sv, 0.0f, kvPlaneType_Side);
    Frustum->NumPlanes = n;
    kvFrustum_SetCornerIndexes(Frustum);
}

void kvFrustum_TransformToWorldSpace(const kvFrustum* CameraSpace, const kvCamera* Camera, kvFrustum* Out) {
    if (!CameraSpace || !Camera || !Out) return;
    MovePlanes(CameraSpace, Camera, Out, false);
}

// For points already given relative to the camera: the planes are turned but not moved to its
// position.
void kvFrustum_RotateToWorld(const kvFrustum* CameraSpace, const kvCamera* Camera, kvFrustum* Out) {
    if (!CameraSpace || !Camera || !Out) return;
    MovePlanes(CameraSpace, Camera, Out, true);
}

// Picks, for a box stored as min x, y, z and then max x, y, z, the corner farthest along each
// normal (first three) and the opposite one (last three). If even the far corner is outside, the
// whole box is. The normal (0.7, -0.7, 0) gives 3, 1, 5 and 0, 4, 2.
void kvFrustum_SetCornerIndexes(kvFrustum* Frustum) {
    if (!Frustum) return;
    const std::int32_t count = PlaneCount(Frustum);
    for (std::int32_t i = 0; i < count; ++i) {
        const kvVector3& n = Frustum->Planes[i].Normal;
        std::int32_t* c = Frustum->CornerIndexes[i];
        const bool x = n.X >= 0.0f, y = n.Y >= 0.0f, z = n.Z >= 0.0f;
        c[0] = x ? 3 : 0;
        c[1] = y ? 4 : 1;
        c[2] = z ? 5 : 2;
        c[3] = x ? 0 : 3;
        c[4] = y ? 1 : 4;
        c[5] = z ? 2 : 5;
        // Points into this frustum's own array. A frustum copied by value still refers to the
        // source's array until this function is run on the copy.
        Frustum->PlaneCorners[i] = c;
    }
}

// To clip against several planes, feed each call's output and OutCount to the next, switching
// between two sets of arrays, and stop at the first false.
bool kvFrustum_ClipToPlaneRGB(const kvFrustumPlane* Plane, const kvVector3* InPositions, kvVector3* OutPositions,
                              const kvClipAttributes* InAttributes, kvClipAttributes* OutAttributes,
                              std::int32_t InCount, std::int32_t* OutCount) {
    return ClipToPlane<CarryRGB>(Plane, InPositions, OutPositions, InAttributes, OutAttributes, InCount, OutCount);
}

bool kvFrustum_ClipToPlaneUV(const kvFrustumPlane* Plane, const kvVector3* InPositions, kvVector3* OutPositions,
                             const kvClipAttributes* InAttributes, kvClipAttributes* OutAttributes,
                             std::int32_t InCount, std::int32_t* OutCount) {
    return ClipToPlane<CarryUV>(Plane, InPositions, OutPositions, InAttributes, OutAttributes, InCount, OutCount);
}

bool kvFrustum_ClipToPlaneUVRGB(const kvFrustumPlane* Plane, const kvVector3* InPositions, kvVector3* OutPositions,
                                const kvClipAttributes* InAttributes, kvClipAttributes* OutAttributes,
                                std::int32_t InCount, std::int32_t* OutCount) {
    return ClipToPlane<CarryUVRGB>(Plane, InPositions, OutPositions, InAttributes, OutAttributes, InCount, OutCount);
}

void kvCamera_TransformVertsUVRGB(const kvVector3* Positions, const kvClipAttributes* Attributes,
                                  kvDraw_Vertex* Out, std::int32_t Count, const kvCamera* Camera) {
    if (!Positions || !Attributes || !Out || !Camera) return;
    for (std::int32_t i = 0; i < Count; ++i) {
        kvVector3 screen;
        kvCamera_ProjectClamped(Camera, &Positions[i], &screen);
        kvDraw_Vertex& v = Out[i];
        v.x = screen.X;
        v.y = screen.Y;
        v.z = screen.Z;
        v.u = Attributes[i].U;
        v.v = Attributes[i].V;
        v.r = Attributes[i].R;
        v.g = Attributes[i].G;
        v.b = Attributes[i].B;
    }
}

// Keeps the part of the segment behind the plane, the opposite side to the polygon clippers. The
// end in front is moved onto the plane; false means that nothing lies behind and both ends are
// unchanged.
bool kvPlane_ClipSegmentBehind(kvVector3* P, kvVector3* Q, const kvVector3* Normal, float Distance) {
    if (!P || !Q || !Normal) return false;
    const float dp = Dot(*Normal, *P) - Distance;
    const float dq = Dot(*Normal, *Q) - Distance;
    if (dp >= 0.0f && dq >= 0.0f) return false;
    if (dp < 0.0f && dq < 0.0f) return true;
    const float span = dq - dp;  // the signs differ, so it is not 0
    // Weights each end by the other's distance. With P.X = 3, Q.X = -1, dp = 3 and dq = -1, x
    // becomes (-3 + 3) / -4 = 0.
    const kvVector3 crossing{(P->X * dq - Q->X * dp) / span, (P->Y * dq - Q->Y * dp) / span,
                             (P->Z * dq - Q->Z * dp) / span};
    if (dp >= 0.0f) *P = crossing;
    else *Q = crossing;
    return true;
}

// Adds the unit normal of the corner between the edges to A and B, weighted by the angle there, so
// that cutting a face into smaller triangles does not change its share. Swapping A and B flips the
// normal.
void kvVector3_AddAngleWeightedNormal(const kvVector3* A, const kvVector3* B, kvTerrainNormalVertex* Vertex) {
    if (!A || !B || !Vertex) return;
    kvVector3 u, w, n;
    kvVector3_Subtract(A, &Vertex->Position, &u);
    kvVector3_Subtract(B, &Vertex->Position, &w);
    // An edge of length 0 becomes NaN here. The negated test of s below catches that too, since a
    // comparison with NaN is false.
    Divide(&u, kvVector3_Length(&u));
    Divide(&w, kvVector3_Length(&w));
    kvVector3_CrossProduct(&u, &w, &n);
    const float s = kvVector3_Length(&n);
    // Edges in one line have no face normal: 0/0 would spoil the sum for good.
    if (!(s > 0.0f)) return;
    Divide(&n, s);
    const float c = Dot(u, w);
    float angle;
    // acos loses precision near 0 and 180 degrees and asin near 90, so the choice switches at the
    // sine of 45 degrees. asin returns at most 90, so a negative cosine mirrors it: at 150 degrees
    // s = 0.5 gives 30, and 180 - 30 = 150.
    if (s >= 0.707f) {
        angle = std::acos(c);
    } else {
        angle = std::asin(s);
        if (c < 0.0f) angle = std::numbers::pi_v<float> - angle;
    }
    if (std::isnan(angle)) return;
    kvVector3_AddScaled(&Vertex->Normal, &n, angle, &Vertex->Normal);
}

// Only the pointer is kept, so the vertices have to stay in place until the sort is done. With
// null the comparator calls all edges equal.
void kvTerrain_SetEdgeSort(const kvVector3* Vertices, std::int32_t Mode) {
    g_edgeVertices = Vertices;
    g_edgeMode = Mode;
}

int kvTerrain_CompareEdgeMidpoints(const void* A, const void* B) {
    if (!A || !B || !g_edgeVertices || g_edgeMode < 0 || g_edgeMode > 3) return 0;
    const auto* a = static_cast<const kvTerrainEdge*>(A);
    const auto* b = static_cast<const kvTerrainEdge*>(B);
    const bool alongX = g_edgeMode < 2;
    const float first = EdgeMidpoint(a, alongX);
    const float second = EdgeMidpoint(b, alongX);
    // Equal midpoints compare equal: a comparator that calls both orders "before" lets
    // the C library's sort run past the array.
    if (first == second) return 0;
    const bool ascending = g_edgeMode == 0 || g_edgeMode == 2;
    // In mode 1 with midpoints 4 and 2, 4 < 2 is false, so the result is -1 and the larger
    // midpoint comes first.
    const bool after = ascending ? first > second : first < second;
    return after ? 1 : -1;
}

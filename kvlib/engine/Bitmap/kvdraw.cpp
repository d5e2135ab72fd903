/*
 * Clips screen-space triangles against a near depth and four screen edges, then hands the
 * surviving pieces to the driver three vertices at a time. The settings live in one shared state:
 * kvDraw_SetState starts it afresh, kvDraw_SetBitmap then chooses textured or plain drawing, and
 * kvDraw_Triangle reads it. A triangle passes through ClipFrom, which splits it plane by plane and
 * ends in Emit. kvDraw_PushState and kvDraw_PopState save and restore the whole state around
 * nested drawing.
 */
#include "engine/Bitmap/kvdraw.h"

#include <cstdlib>
#include <cstring>

#include "engine/Bitmap/bitmap_driver.h"
#include "engine/Driver/drv_driver.h"
#include "engine/Engine/containers.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/ram.h"

namespace {

kvDraw_State g_state{};
// Exists only while at least one state is saved; its lifetime also brackets the List_Start and
// List_Stop pair.
PtrStack* g_stack = nullptr;

// A vertex with its ride-along pair, so clipping treats both alike.
struct ClipVertex {
    kvDraw_Vertex V;
    float P[2];
};

// ClipFrom walks these in numeric order up to PlaneCount. Bottom is handled by the default
// branches of Outside and Intersect, so a further plane needs its own case in both.
enum Plane { Near, Left, Right, Top, Bottom, PlaneCount };

// The comparisons are strict, so a vertex exactly on a plane is inside. Intersect relies on this:
// with A inside and B outside, their coordinates differ and its divisor is not zero.
bool Outside(const ClipVertex& c, int plane) {
    const kvDraw_Vertex& v = c.V;
    switch (plane) {
        case Near: return v.z < g_state.ClipZ;
        case Left: return v.x < g_state.ClipLeft;
        case Right: return v.x > g_state.ClipRight;
        case Top: return v.y < g_state.ClipTop;
        default: return v.y > g_state.ClipBottom;
    }
}

// The outside end comes first: t = 0 gives b, t = 1 gives a.
float Lerp(float b, float a, float t) { return b + t * (a - b); }

// The point on edge A (inside) .. B (outside) that lies on the plane; t runs from 0 at B to 1 at A.
// Attributes are interpolated perspective-correct; a zero depth (or a zero near plane) falls
// back to linear interpolation, as the reciprocals would be infinite.
ClipVertex Intersect(const ClipVertex& a, const ClipVertex& b, int plane) {
    const kvDraw_Vertex& A = a.V;
    const kvDraw_Vertex& B = b.V;
    const bool linear = A.z == 0.0f || B.z == 0.0f || (plane == Near && g_state.ClipZ == 0.0f);
    const float ia = linear ? 0.0f : 1.0f / A.z;
    const float ib = linear ? 0.0f : 1.0f / B.z;
    float t = 0.0f;
    ClipVertex n = a;
    kvDraw_Vertex& N = n.V;
    switch (plane) {
        case Near:
            // Screen positions are linear in 1/z, not in z. With A.z = 4, B.z = 1 and ClipZ = 2, t
            // = (0.5 - 1) / (0.25 - 1) = 2/3, where plain z would give 1/3.
            t = linear ? (g_state.ClipZ - B.z) / (A.z - B.z) : (1.0f / g_state.ClipZ - ib) / (ia - ib);
            N.x = Lerp(B.x, A.x, t);
            N.y = Lerp(B.y, A.y, t);
            N.z = g_state.ClipZ;
            break;
        case Left:
        case Right: {
            const float edge = plane == Left ? g_state.ClipLeft : g_state.ClipRight;
            t = (edge - B.x) / (A.x - B.x);
            N.x = edge;
            N.y = Lerp(B.y, A.y, t);
            N.z = linear ? Lerp(B.z, A.z, t) : 1.0f / (ib + t * (ia - ib));
            break;
        }
        default: {
            const float edge = plane == Top ? g_state.ClipTop : g_state.ClipBottom;
            t = (edge - B.y) / (A.y - B.y);
            N.y = edge;
            N.x = Lerp(B.x, A.x, t);
            N.z = linear ? Lerp(B.z, A.z, t) : 1.0f / (ib + t * (ia - ib));
            break;
        }
    }
    // Needs t and N.z from the switch above. It interpolates value/z and multiplies by the new
    // depth: for A.z = 4, B.z = 1, N.z = 2 and t = 2/3, the values 30 at A and 0 at B give 2 *
    // (2/3 * 0.25 * 30) = 10.
    auto attribute = [&](float av, float bv) {
        if (linear) return Lerp(bv, av, t);
        return N.z * (t * ia * av + (1.0f - t) * ib * bv);
    };
    N.u = attribute(A.u, B.u);
    N.v = attribute(A.v, B.v);
    N.r = attribute(A.r, B.r);
    N.g = attribute(A.g, B.g);
    N.b = attribute(A.b, B.b);
    N.a = attribute(A.a, B.a);
    n.P[0] = attribute(a.P[0], b.P[0]);
    n.P[1] = attribute(a.P[1], b.P[1]);
    N.Flags = A.Flags;
    return n;
}

void Emit(const ClipVertex (&t)[3]) {
    DRV_Driver* driver = g_state.Driver;
    if (!driver) return;
    kvDraw_Vertex vertices[3];
    kvDraw_Pairs pairs{};
    for (int i = 0; i < 3; ++i) {
        vertices[i] = t[i].V;
        pairs.Pair[i][0] = t[i].P[0];
        pairs.Pair[i][1] = t[i].P[1];
    }
    // With a bitmap set but no textured entry point in the driver, nothing is drawn; there is no
    // fallback to the plain call.
    if (g_state.Bitmap) {
        if (driver->RenderScreenTexturePoly)
            driver->RenderScreenTexturePoly(vertices, &pairs, 3, g_state.THandle, g_state.PolyFlags);
    } else if (driver->RenderScreenPoly) {
        driver->RenderScreenPoly(vertices, &pairs, 3, g_state.PolyFlags);
    }
}

// Cut pieces continue at plane + 1, since cutting between inside points does not leave the planes
// already passed. Each plane at most doubles the pieces, so one triangle yields at most 32.
void ClipFrom(const ClipVertex (&t)[3], int plane) {
    for (; plane < PlaneCount; ++plane) {
        const bool out[3] = {Outside(t[0], plane), Outside(t[1], plane), Outside(t[2], plane)};
        const int count = out[0] + out[1] + out[2];
        if (count == 0) continue;
        if (count == 3) return;
        if (count == 1) {
            // i outside: the quad N(i,j) j k N(k,i), in the input's winding, as two triangles.
            const int i = out[0] ? 0 : out[1] ? 1 : 2;
            const int j = (i + 1) % 3, k = (i + 2) % 3;
            const ClipVertex nij = Intersect(t[j], t[i], plane);
            const ClipVertex nki = Intersect(t[k], t[i], plane);
            const ClipVertex first[3] = {nij, t[j], t[k]};
            const ClipVertex second[3] = {nij, t[k], nki};
            ClipFrom(first, plane + 1);
            ClipFrom(second, plane + 1);
        } else {
            // i inside: the triangle i N(i,j) N(k,i).
            const int i = !out[0] ? 0 : !out[1] ? 1 : 2;
            const int j = (i + 1) % 3, k = (i + 2) % 3;
            const ClipVertex part[3] = {t[i], Intersect(t[i], t[j], plane), Intersect(t[i], t[k], plane)};
            ClipFrom(part, plane + 1);
        }
        return;
    }
    Emit(t);
}

}  // namespace

kvDraw_State* kvDraw_GetState() { return &g_state; }

std::uint32_t kvDraw_SetState(kvEngine* Engine, float Left, float Right, float Top, float Bottom, float Z,
                              std::uint32_t Flags) {
    // Clears the bitmap and its handle too, so kvDraw_SetBitmap has to come after this call.
    g_state = kvDraw_State{};
    // One pixel to the left of the given edge still counts as inside.
    g_state.ClipLeft = Left - 1.0f;
    g_state.ClipRight = Right;
    g_state.ClipTop = Top;
    g_state.ClipBottom = Bottom;
    g_state.ClipZ = Z;
    g_state.Engine = Engine;
    g_state.Driver = Engine ? Engine->Driver : nullptr;
    g_state.PolyFlags = kvDraw_DriverPolyFlags(Flags);
    return g_state.PolyFlags;
}

bool kvDraw_PushState() {
    if (!g_stack) {
        if (!List_Start()) return false;
        g_stack = PtrStack_Create();
        if (!g_stack) {
            List_Stop();
            return false;
        }
    }
    auto* copy = static_cast<kvDraw_State*>(Ram_Alloc(sizeof(kvDraw_State)));
    if (!copy) {
        // An empty stack here was created by this very call, so it is undone to keep List_Start
        // and List_Stop balanced.
        if (!PtrStack_Peek(g_stack)) {
            PtrStack_Destroy(g_stack);
            g_stack = nullptr;
            List_Stop();
        }
        return false;
    }
    // The copy is shallow: bitmap, handle and driver are saved as pointers, and a pop brings back
    // the old handle without asking the bitmap again.
    std::memcpy(copy, &g_state, sizeof(kvDraw_State));
    PtrStack_Push(g_stack, copy);
    return true;
}

bool kvDraw_PopState() {
    // With nothing saved, the current state stays untouched.
    if (!g_stack || !PtrStack_Peek(g_stack)) return false;
    auto* copy = static_cast<kvDraw_State*>(PtrStack_Pop(g_stack));
    std::memcpy(&g_state, copy, sizeof(kvDraw_State));
    std::free(copy);
    if (!PtrStack_Peek(g_stack)) {
        PtrStack_Destroy(g_stack);
        g_stack = nullptr;
        List_Stop();
    }
    return true;
}

// Null selects plain drawing and counts as success. The handle is fetched only here, so a bitmap
// whose handle changes must be set again.
bool kvDraw_SetBitmap(kvBitmap* Bitmap) {
    g_state.Bitmap = Bitmap;
    g_state.THandle = Bitmap ? kvBitmap_GetTHandle(Bitmap) : nullptr;
    return !Bitmap || g_state.THandle;
}

// Works on copies, leaving the caller's vertices unchanged. Without Pairs the ride-along values
// are zero.
void kvDraw_Triangle(const kvDraw_Vertex* Vertices, const kvDraw_Pairs* Pairs) {
    if (!Vertices) return;
    ClipVertex t[3];
    for (int i = 0; i < 3; ++i) {
        t[i].V = Vertices[i];
        t[i].P[0] = Pairs ? Pairs->Pair[i][0] : 0.0f;
        t[i].P[1] = Pairs ? Pairs->Pair[i][1] : 0.0f;
    }
    ClipFrom(t, Near);
}

namespace {

struct FlagMove {
    std::uint32_t From, To;
};

// Engine poly flag bits and the driver bits they become; 0x4 and 0x400..0x8000 are dropped.
constexpr FlagMove kFlagMoves[] = {
    {0x1, 0x8},         {0x2, 0x4},         {0x8, 0x2},         {0x200, 0x1},       {0x100, 0x200},
    {0x10, 0x10},       {0x20, 0x20},       {0x40, 0x40},       {0x80, 0x80},       {0x10000, 0x10000},
    {0x20000, 0x20000}, {0x40000, 0x40000}, {0x80000, 0x80000},
};

}  // namespace

// Builds the result separately because source and target bits overlap: 0x1 becomes 0x8, while an
// incoming 0x8 becomes 0x2. For example, 0x203 turns into 0x8 | 0x4 | 0x1 = 0xD.
std::uint32_t kvDraw_DriverPolyFlags(std::uint32_t Flags) {
    std::uint32_t out = 0;
    for (const FlagMove& move : kFlagMoves)
        if (Flags & move.From) out |= move.To;
    return out;
}

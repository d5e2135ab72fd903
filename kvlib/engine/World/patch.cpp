// Curved patches: the grid a patch is cut into at its distance from the camera, and its
// quads clipped to the view and handed to the driver as screen polygons.
#include "engine/World/patch.h"

#include <algorithm>
#include <cmath>

#include "engine/Bitmap/bitmap_driver.h"
#include "engine/Driver/drv_driver.h"
#include "engine/Engine/camera.h"
#include "engine/Engine/frustum.h"
#include "engine/World/world.h"

namespace {

// One grid for every patch: the render pass draws on one thread, and a fixed grid keeps
// tessellation free of allocation.
Patch_GridVertex g_patchGrid[Patch_MaxLevel * Patch_MaxLevel];

// Each plane a quad is cut against can add one vertex.
constexpr std::int32_t kPatchClipVertices = 4 + kvFrustum_MaxPlanes + 1;

float PatchLerp(float a, float b, float t) { return a + (b - a) * t; }

kvVector3 PatchLerp3(const kvVector3& a, const kvVector3& b, float t) {
    return {PatchLerp(a.X, b.X, t), PatchLerp(a.Y, b.Y, t), PatchLerp(a.Z, b.Z, t)};
}

// A quadratic Bezier curve by repeated interpolation: it starts at a, ends at b and is pulled
// towards c without generally touching it. At t = 0.5 it gives a/4 + c/2 + b/4, so 0, 10, 0 yields
// 5.
kvVector3 PatchBezier(const kvVector3& a, const kvVector3& c, const kvVector3& b, float t) {
    return PatchLerp3(PatchLerp3(a, c, t), PatchLerp3(c, b, t), t);
}

kvVector3 PatchPosition(const kvUserVertex& v) { return {v.X, v.Y, v.Z}; }

void PatchStore(const kvUserVertex& v, Patch_GridVertex& out) {
    out.Position = PatchPosition(v);
    out.U = v.U;
    out.V = v.V;
    out.Red = v.Red;
    out.Green = v.Green;
    out.Blue = v.Blue;
    out.Alpha = v.Alpha;
}

// The curve parameter of point k of count: the inner points at k / count, the last at 1.
float PatchStep(std::int32_t k, std::int32_t count) {
    // Five points get 0, 0.2, 0.4, 0.6 and 1, so the last interval is wider than the others.
    return k >= count - 1 ? 1.0f : static_cast<float>(k) / static_cast<float>(count);
}

std::int32_t PatchClampLevel(std::int32_t n) { return std::clamp(n, Patch_MinLevel, Patch_MaxLevel); }

}  // namespace

std::int32_t Patch_Level(float Distance) {
    struct Step {
        float Below;
        std::int32_t Level;
    };
    static constexpr Step kSteps[] = {{50, 14},  {100, 12},  {200, 10},  {400, 8},  {800, 6},
                                      {1600, 5}, {2000, 4},  {3000, 3}};
    // The first match wins, so the steps must stay in rising order. The limits are exclusive: 49
    // gives 14 points a side, 50 gives 12. From 3000 on, the minimum applies.
    for (const Step& s : kSteps)
        if (Distance < s.Below) return s.Level;
    return Patch_MinLevel;
}

void Patch_InterpolateVertex(const kvUserVertex* A, const kvVector3* Control, const kvUserVertex* B, float T,
                             kvUserVertex* Out) {
    if (!A || !Control || !B || !Out) return;
    const kvVector3 p = PatchBezier(PatchPosition(*A), *Control, PatchPosition(*B), T);
    // Starting from a copy of A carries over the fields not blended below. Working in a local also
    // lets Out be the same vertex as A or B.
    kvUserVertex v = *A;
    v.X = p.X;
    v.Y = p.Y;
    v.Z = p.Z;
    v.U = PatchLerp(A->U, B->U, T);
    v.V = PatchLerp(A->V, B->V, T);
    v.Red = PatchLerp(A->Red, B->Red, T);
    v.Green = PatchLerp(A->Green, B->Green, T);
    v.Blue = PatchLerp(A->Blue, B->Blue, T);
    // Only the position follows the curve; texture coordinates and colour run straight from A to
    // B, and alpha is A's for the whole curve.
    v.Alpha = A->Alpha;
    *Out = v;
}

void Patch_TessellateRow(const kvUserVertex* Start, const kvVector3* Control, const kvUserVertex* End,
                         std::int32_t Count, std::int32_t First) {
    if (!Start || !Control || !End || Count < 2 || First < 0) return;
    constexpr std::int32_t size = Patch_MaxLevel * Patch_MaxLevel;
    // Comparing with size - Count avoids the overflow that First + Count could cause for a large
    // First.
    if (Count > size || First > size - Count) return;
    PatchStore(*Start, g_patchGrid[First]);
    for (std::int32_t k = 1; k < Count - 1; ++k) {
        kvUserVertex v;
        Patch_InterpolateVertex(Start, Control, End, PatchStep(k, Count), &v);
        PatchStore(v, g_patchGrid[First + k]);
    }
    // Both ends are stored as given rather than computed, so the row meets its end vertices
    // without rounding error.
    PatchStore(*End, g_patchGrid[First + Count - 1]);
}

void Patch_Tessellate(const Patch_Block* Block, std::int32_t Rows, std::int32_t Columns) {
    if (!Block) return;
    const std::int32_t rows = PatchClampLevel(Rows);
    const std::int32_t columns = PatchClampLevel(Columns);
    const kvUserVertex* v = Block->Corners;
    const kvVector3* c = Block->Controls;
    // The corners go round the patch: 0 and 1 end the first row, 3 and 2 the last. Controls 0 to 3
    // bend the edges 0-1, 1-2, 3-2 and 0-3, and control 4 is the middle.
    Patch_TessellateRow(&v[0], &c[0], &v[1], columns, 0);
    for (std::int32_t k = 1; k < rows - 1; ++k) {
        const float t = PatchStep(k, rows);
        kvUserVertex start, end;
        Patch_InterpolateVertex(&v[0], &c[3], &v[3], t, &start);
        Patch_InterpolateVertex(&v[1], &c[1], &v[2], t, &end);
        // An inner row is itself a curve: its ends slide along the two side edges, and its control
        // point slides along the curve through controls 0, 4 and 2.
        const kvVector3 middle = PatchBezier(c[0], c[4], c[2], t);
        // Rows are packed with a stride of columns, not Patch_MaxLevel, so a reader of the grid
        // needs the clamped column count.
        Patch_TessellateRow(&start, &middle, &end, columns, k * columns);
    }
    Patch_TessellateRow(&v[3], &c[2], &v[2], columns, (rows - 1) * columns);
}

// The grid is shared, so its contents last only until the next patch is tessellated.
const Patch_GridVertex* Patch_Grid() { return g_patchGrid; }

std::int32_t Patch_Render(DRV_Driver* Driver, Patch_Block* Block, const kvFrustum* WorldFrustum, kvCamera* Camera) {
    if (!Driver || !Block || !WorldFrustum || !Camera || !Driver->RenderScreenTexturePoly) return 1;
    const kvVector3 centre = Block->Poly ? PatchPosition(Block->Poly->Vertices[0]) : Block->Controls[4];
    const kvVector3& eye = Camera->Position;
    // The sum of the axis distances needs no square root but overstates slanted ones: offsets of
    // 30 and 30 count as 60 and give 12 points, though the straight distance is about 42.
    const float distance = std::fabs(centre.X - eye.X) + std::fabs(centre.Y - eye.Y) + std::fabs(centre.Z - eye.Z);
    const std::int32_t n = Patch_Level(distance);
    // n also serves as the row stride below, so the levels in Patch_Level must stay within the
    // clamp limits or the indices would no longer match the grid.
    Patch_Tessellate(Block, n, n);

    const float alpha = Block->Corners[0].Alpha;
    std::uint32_t flags = User_DriverFlags(Block->Poly ? Block->Poly->Flags : 0);
    if (alpha != 255.0f) flags |= 0x01;
    DRV_THandle* texture = kvBitmap_GetTHandle(Block->Bitmap);
    // The clamp keeps the clipped polygon within kPatchClipVertices, which allows one added vertex
    // per plane.
    const std::int32_t planes = std::clamp(WorldFrustum->NumPlanes, 0, kvFrustum_MaxPlanes);

    kvVector3 positions[2][kPatchClipVertices];
    kvClipAttributes attributes[2][kPatchClipVertices];
    kvDraw_Vertex screen[kPatchClipVertices];
    for (std::int32_t r = 0; r + 1 < n; ++r) {
        for (std::int32_t c = 0; c + 1 < n; ++c) {
            // The corners go round the quad so that it is a proper outline for clipping. With n =
            // 4, r = 1 and c = 2 they are 6, 7, 11 and 10.
            const std::int32_t corners[4] = {r * n + c, r * n + c + 1, (r + 1) * n + c + 1, (r + 1) * n + c};
            for (int k = 0; k < 4; ++k) {
                const Patch_GridVertex& g = g_patchGrid[corners[k]];
                positions[0][k] = g.Position;
                attributes[0][k] = {g.U, g.V, g.Red, g.Green, g.Blue, 0.0f};
            }
            std::int32_t count = 4;
            int side = 0;
            bool kept = true;
            for (std::int32_t p = 0; p < planes && kept; ++p) {
                std::int32_t out = 0;
                // Each plane reads one buffer and writes the other; side then names the one with
                // the latest polygon, also when there are no planes.
                kept = kvFrustum_ClipToPlaneUVRGB(&WorldFrustum->Planes[p], positions[side], positions[1 - side],
                                                  attributes[side], attributes[1 - side], count, &out);
                count = out;
                side = 1 - side;
            }
            if (!kept || count < 3) continue;
            // Clipping must come before this step, since it works on the untransformed grid
            // positions and this overwrites them in place.
            for (std::int32_t k = 0; k < count; ++k) kvCamera_TransformPoint(Camera, &positions[side][k], &positions[side][k]);
            kvCamera_TransformVertsUVRGB(positions[side], attributes[side], screen, count, Camera);
            for (std::int32_t k = 0; k < count; ++k) {
                // The clip attributes carry no patch alpha, so it is set here, after the vertices
                // are converted.
                screen[k].a = alpha;
                screen[k].Flags = 0;
            }
            Driver->RenderScreenTexturePoly(screen, nullptr, count, texture, flags);
        }
    }
    return 1;
}

// The patch polygons own their blocks, while the polygons themselves stay in the leaf's list.
// Clearing Data makes a second call harmless, as deleting null does nothing. The type test matters
// because the cast would be wrong for other polygons' data.
void World_FreePatches(kvWorld* World) {
    if (!World || !World->BSP) return;
    for (WorldLeafRecord& leaf : World->BSP->Leafs) {
        for (kvUserPoly* poly = leaf.UserPolygons; poly; poly = poly->Next) {
            if (poly->Type != kvUserPoly_Patch) continue;
            delete static_cast<Patch_Block*>(poly->Data);
            poly->Data = nullptr;
        }
    }
}

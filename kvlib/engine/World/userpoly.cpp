// User polygons: the persistent ones kept in the BSP leaves, the per-frame sort queue and
// the fast sorter that draws the queue back to front after the world.
#include "engine/World/userpoly.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/kvdraw.h"
#include "engine/Driver/drv_driver.h"
#include "engine/Engine/camera.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/frustum.h"
#include "engine/Engine/kverrorlog.h"
#include "engine/Engine/vecmath.h"
#include "engine/World/patch.h"
#include "engine/World/surface.h"
#include "engine/World/vis.h"
#include "engine/World/world.h"
#include "platform/win32/kernel.h"

namespace {

constexpr const char* UserPolySource = "engine/World/User";
// Minus one marks a missing child because 0 is a real slot: it holds the root of the sort tree.
constexpr std::int32_t UserPolyNoSlot = -1;
constexpr std::int32_t UserPolySourceEmpty = 0;
constexpr std::int32_t UserPolySourceUser = 1;
constexpr std::int32_t UserPolySourceFace = 3;
constexpr std::int32_t UserPolyMaxFaceVerts = 32;
constexpr float UserPolyUnfoggedDistance = 100000.0f;
// A sorted user polygon with more vertices than this is drawn with its first ones.
constexpr std::int32_t UserPolyMaxDrawVerts = 256;
// Four corners cut by at most every plane of a frustum.
constexpr std::int32_t UserPolyMaxClipVerts = 4 + kvFrustum_MaxPlanes + 1;

// Leads each queued polygon. The queueing calls fill everything except Depth, Nearer and Farther,
// which User_RenderSortedPolys works out when it turns the queue into a binary tree. The links are
// slot numbers in UserPolyQueue, not pointers.
struct UserPolyHeader {
    std::int32_t Source;
    kvBitmap* Bitmap;
    // Set for world faces only; it stays null for user polygons.
    WorldSurface* Lightmap;
    std::int32_t Count;
    std::int32_t Type;
    std::int32_t Flags;
    // Its meaning depends on the type. For a sorted point it is the size of one bitmap pixel, or
    // the whole side when there is no bitmap; for a sorted beam it is half the width.
    float Scale;
    float Depth;
    std::int32_t Nearer;
    std::int32_t Farther;
};

// Camera space, the way the driver's user-polygon word takes it.
using UserPolyDriverVertex = DRV_PolyVertex;

// One array holds both headers and vertices. A polygon of n vertices takes n + 1 slots in a row,
// header first, so one with 4 vertices at slot 0 fills slots 0 to 4 and the next header sits at 5.
// The header's Source tells which vertex member is valid in the slots behind it.
union UserPolySlot {
    UserPolyHeader Header;
    kvUserVertex User;
    UserPolyDriverVertex Driver;
};

// Shared by every world of the engine; never allocated per frame.
UserPolySlot UserPolyQueue[MAX_FAST_SORT_POLY_VERTS];
// Counts the slots in use and so is also the index of the next header. Slots at or beyond it hold
// stale data and must not be read.
std::int32_t UserPolyFill = 0;
// Stays set after a polygon is refused, until the sorter reports it or the queue is reset.
std::int32_t UserPolyOverflow = 0;
// The in-order walk's explicit stack: a tree of n headers never nests deeper than n.
std::int32_t UserPolyWalkStack[MAX_FAST_SORT_POLY_VERTS];

// What the immediate drawing functions read instead of taking parameters. The pointers are
// borrowed, so the shutdown calls clear them when their world or engine goes away. Frustum is kept
// in world space, because flat polygons are clipped before they are moved to the camera.
struct UserPolyContext {
    kvEngine* Engine = nullptr;
    kvWorld* World = nullptr;
    kvCamera* Camera = nullptr;
    kvFrustum Frustum{};
};
UserPolyContext UserPolyCurrent;

void UserPolyLog(int line, const char* message) {
    kvErrorLog_Record(-1, UserPolySource, "RELEASE", line, message, nullptr);
}

// Only slot 0 is wiped, as the fill count already makes the others unreachable. Slot 0 gets
// special care because the tree walk starts there.
void UserPolyResetQueue() {
    UserPolyFill = 0;
    UserPolyOverflow = 0;
    UserPolyHeader& root = UserPolyQueue[0].Header;
    root = UserPolyHeader{};
    root.Source = UserPolySourceEmpty;
    root.Nearer = root.Farther = UserPolyNoSlot;
}

// The header slot for a polygon of Count vertices, or null (overflow flag set) when full.
UserPolyHeader* UserPolyReserve(std::int32_t Count) {
    // A negative count is refused without raising the overflow flag, which is meant for a full
    // queue only.
    if (Count < 0) return nullptr;
    // The extra one is the header's slot. With 81920 slots and 81916 in use, a polygon of 3
    // vertices still fits exactly and one of 4 does not.
    if (UserPolyFill + Count + 1 > MAX_FAST_SORT_POLY_VERTS) {
        UserPolyOverflow = 1;
        return nullptr;
    }
    // The fill count is not advanced here. The caller must write its vertices to the slots after
    // this header and then add Count + 1, or the next polygon will overwrite this one.
    UserPolyHeader* header = &UserPolyQueue[UserPolyFill].Header;
    *header = UserPolyHeader{};
    header->Count = Count;
    header->Nearer = header->Farther = UserPolyNoSlot;
    return header;
}

std::int32_t UserPolyQueueUser(const kvUserVertex* Vertices, std::int32_t Count, kvBitmap* Bitmap, std::int32_t Type,
                               std::int32_t Flags, float Scale) {
    if (Count > 0 && !Vertices) return 0;
    UserPolyHeader* header = UserPolyReserve(Count);
    if (!header) return 0;
    header->Source = UserPolySourceUser;
    header->Bitmap = Bitmap;
    header->Type = Type;
    // Both bits are forced on for anything that is queued. User_DriverFlags turns 0x09 into 0x0A
    // for the driver.
    header->Flags = Flags | 0x09;
    header->Scale = Scale;
    // The vertices are copied, so the sorter can later move them into camera space in place
    // without touching the caller's array or a persistent polygon.
    for (std::int32_t i = 0; i < Count; ++i) UserPolyQueue[UserPolyFill + 1 + i].User = Vertices[i];
    UserPolyFill += Count + 1;
    return 1;
}

std::uint32_t UserPolyChannel(float Value) {
    // Written as a negated test so that a NaN also gives 0; converting a NaN or an out-of-range
    // float to an integer is undefined.
    if (!(Value > 0.0f)) return 0;
    if (Value >= 255.0f) return 255;
    return static_cast<std::uint32_t>(Value);
}

// Packs alpha, red, green and blue from the top byte down, dropping fractions. Alpha 255, red 255,
// green 128, blue 0 gives 0xFFFF8000.
std::uint32_t UserPolyPack(const kvUserVertex& Vertex) {
    return UserPolyChannel(Vertex.Alpha) << 24 | UserPolyChannel(Vertex.Red) << 16 |
           UserPolyChannel(Vertex.Green) << 8 | UserPolyChannel(Vertex.Blue);
}

DRV_THandle* UserPolyHandle(kvBitmap* Bitmap) { return Bitmap ? Bitmap->THandle : nullptr; }

kvVector3 UserPolyPosition(const kvUserVertex& Vertex) { return {Vertex.X, Vertex.Y, Vertex.Z}; }

float UserPolyLength(float X, float Y, float Z) { return std::sqrt(X * X + Y * Y + Z * Z); }

// Leaf lists ---------------------------------------------------------------------------

void UserPolyUnlink(kvUserPoly* Poly) {
    // Without a previous polygon this may be the head of its leaf's list, so the leaf has to be
    // moved on to the next one. Leaf is therefore read here before it is cleared below. A polygon
    // that is in no list has null links and passes through unchanged.
    if (Poly->Prev) Poly->Prev->Next = Poly->Next;
    else if (Poly->Leaf && Poly->Leaf->UserPolygons == Poly) Poly->Leaf->UserPolygons = Poly->Next;
    if (Poly->Next) Poly->Next->Prev = Poly->Prev;
    Poly->Prev = Poly->Next = nullptr;
    Poly->Leaf = nullptr;
}

// Hangs the polygon in the leaf that holds the average of its vertices. It overwrites Prev and
// Next, so a polygon that is already linked must go through UserPolyUnlink first. On each early
// return it stays in no list, and the per-leaf rendering does not reach it.
void UserPolyLink(kvUserPoly* Poly) {
    kvWorld* world = Poly->World;
    if (!world || !world->BSP || Poly->NumVertices <= 0) return;
    kvVector3 centre{0, 0, 0};
    for (std::int32_t i = 0; i < Poly->NumVertices; ++i) {
        centre.X += Poly->Vertices[i].X;
        centre.Y += Poly->Vertices[i].Y;
        centre.Z += Poly->Vertices[i].Z;
    }
    const float n = static_cast<float>(Poly->NumVertices);
    centre = {centre.X / n, centre.Y / n, centre.Z / n};
    // A leaf of the world's own tree, which the render pass walks for these polygons: in a
    // terrain world too, whose leaves are otherwise the terrain's cells.
    const KBSP_Data* data = world->BSPData;
    const std::int32_t leaf = data && data->GFXModels && data->NumGFXModels > 0
                                  ? Vis_FindLeaf(world, data->GFXModels[0].RootNode, &centre)
                                  : -1;
    std::vector<WorldLeafRecord>& leafs = world->BSP->Leafs;
    if (leaf < 0 || static_cast<std::size_t>(leaf) >= leafs.size()) return;
    // Points straight into the Leafs vector, so that vector must not be resized while polygons are
    // linked.
    WorldLeafRecord* record = &leafs[static_cast<std::size_t>(leaf)];
    Poly->Leaf = record;
    Poly->Prev = nullptr;
    // New polygons go to the front, so a leaf's list runs from the latest linked to the earliest.
    Poly->Next = record->UserPolygons;
    if (Poly->Next) Poly->Next->Prev = Poly;
    record->UserPolygons = Poly;
}

// Immediate drawing ----------------------------------------------------------------------

void UserPolyToScreen(const kvVector3* Positions, const kvClipAttributes* Attributes, std::int32_t Count,
                      float Alpha, kvDraw_Vertex* Out) {
    const kvCamera* camera = UserPolyCurrent.Camera;
    kvVector3 cameraSpace[UserPolyMaxClipVerts];
    // The projection below takes camera-space points, so every corner is transformed first. Count
    // must not exceed UserPolyMaxClipVerts, the size of the local array.
    for (std::int32_t i = 0; i < Count; ++i) kvCamera_TransformPoint(camera, &Positions[i], &cameraSpace[i]);
    kvCamera_TransformVertsUVRGB(cameraSpace, Attributes, Out, Count, camera);
    // Alpha is one value for the whole polygon and is not among the clipped attributes, so it is
    // filled in after the projection.
    for (std::int32_t i = 0; i < Count; ++i) {
        Out[i].a = Alpha;
        Out[i].Flags = 0;
    }
}

// Clips the polygon in world space against one plane after another, then projects what is left and
// hands it to the driver. Fewer than three vertices, or a driver without the needed entry point,
// draws nothing.
void UserPolyDrawImmediateFlat(DRV_Driver* Driver, const kvUserPoly* Poly, bool Textured) {
    if (Poly->NumVertices < 3) return;
    if (Textured ? !Driver->RenderScreenTexturePoly : !Driver->RenderScreenPoly) return;
    // Two buffers take turns as input and output of the clipper. Cutting a convex polygon by a
    // plane adds at most one vertex, which is what sizes them.
    kvVector3 positions[2][UserPolyMaxClipVerts];
    kvClipAttributes attributes[2][UserPolyMaxClipVerts];
    std::int32_t count = std::min(Poly->NumVertices, 4);
    for (std::int32_t i = 0; i < count; ++i) {
        const kvUserVertex& v = Poly->Vertices[i];
        positions[0][i] = UserPolyPosition(v);
        attributes[0][i] = {v.U, v.V, v.Red, v.Green, v.Blue, 0.0f};
    }
    const kvFrustum& frustum = UserPolyCurrent.Frustum;
    const std::int32_t planes = Textured ? frustum.NumPlanes : std::min(frustum.NumPlanes, 4);
    int from = 0;
    for (std::int32_t p = 0; p < planes; ++p) {
        const int to = 1 - from;
        std::int32_t out = 0;
        const bool kept =
            Textured ? kvFrustum_ClipToPlaneUVRGB(&frustum.Planes[p], positions[from], positions[to], attributes[from],
                                                  attributes[to], count, &out)
                     : kvFrustum_ClipToPlaneRGB(&frustum.Planes[p], positions[from], positions[to], attributes[from],
                                                attributes[to], count, &out);
        // With fewer than three vertices left there is no area to draw, and the later planes
        // cannot bring any back.
        if (!kept || out < 3) return;
        count = out;
        // The output just written becomes the input for the next plane, so after the loop "from"
        // names the buffer with the final polygon, even when there were no planes.
        from = to;
    }
    // The first vertex's alpha stands for the whole polygon; the alpha of the others is ignored
    // here. The exact comparison with 255 below means that even 254.9 counts as translucent.
    const float alpha = Poly->Vertices[0].Alpha;
    kvDraw_Vertex screen[UserPolyMaxClipVerts];
    UserPolyToScreen(positions[from], attributes[from], count, alpha, screen);
    if (Textured) {
        const std::uint32_t flags = User_DriverFlags(Poly->Flags) | (alpha != 255.0f ? 0x01u : 0u);
        Driver->RenderScreenTexturePoly(screen, nullptr, count, UserPolyHandle(static_cast<kvBitmap*>(Poly->Data)),
                                        flags);
    } else {
        Driver->RenderScreenPoly(screen, nullptr, count, alpha != 255.0f ? 1u : 0u);
    }
}

// Draws one vertex as a screen-aligned quad, centred on its projected position and shrinking with
// distance.
void UserPolyDrawImmediateSprite(DRV_Driver* Driver, const kvUserPoly* Poly) {
    kvBitmap* bitmap = static_cast<kvBitmap*>(Poly->Data);
    if (!bitmap || Poly->NumVertices < 1 || !Driver->RenderScreenTexturePoly) return;
    const kvUserVertex& v = Poly->Vertices[0];
    const kvVector3 world = UserPolyPosition(v);
    kvVector3 point{};
    kvCamera_TransformPoint(UserPolyCurrent.Camera, &world, &point);
    // The camera looks along negative Z, so a point in front of it has a positive depth. Rejecting
    // depths below one also keeps the division below away from zero.
    const float depth = -point.Z;
    if (depth < 1.0f) return;
    kvVector3 screen{};
    kvCamera_Project(UserPolyCurrent.Camera, &point, &screen);
    // Screen pixels per bitmap pixel. With a projection scale of 320, a depth of 160 and Scale 0.5
    // this is 1, so a 64 by 32 bitmap gets half sizes of 32 and 16.
    const float size = kvCamera_GetProjectionScale(UserPolyCurrent.Camera) / depth * Poly->Scale;
    const float hx = static_cast<float>(kvBitmap_Width(bitmap)) * size / 2.0f;
    const float hy = static_cast<float>(kvBitmap_Height(bitmap)) * size / 2.0f;
    const float xs[4] = {screen.X - hx, screen.X + hx, screen.X + hx, screen.X - hx};
    const float ys[4] = {screen.Y - hy, screen.Y - hy, screen.Y + hy, screen.Y + hy};
    // The quad spans one full texture repeat, shifted by the vertex's own U and V.
    const float us[4] = {v.U, v.U + 1.0f, v.U + 1.0f, v.U};
    const float vs[4] = {v.V, v.V, v.V + 1.0f, v.V + 1.0f};
    kvDraw_Vertex quad[4];
    for (int i = 0; i < 4; ++i) quad[i] = {xs[i], ys[i], screen.Z, us[i], vs[i], v.Red, v.Green, v.Blue, v.Alpha, 0};
    Driver->RenderScreenTexturePoly(quad, nullptr, 4, UserPolyHandle(bitmap), User_DriverFlags(Poly->Flags));
}

void UserPolyDrawImmediateBeam(const kvUserPoly* Poly) {
    if (Poly->NumVertices < 2) return;
    const kvCamera* camera = UserPolyCurrent.Camera;
    kvVector3 ends[2];
    for (int i = 0; i < 2; ++i) {
        const kvVector3 world = UserPolyPosition(Poly->Vertices[i]);
        kvCamera_TransformPoint(camera, &world, &ends[i]);
    }
    // An end counts as behind when it is less than one unit in front of the camera. Such a point
    // would project to a huge or mirrored position.
    const bool behind0 = ends[0].Z > -1.0f, behind1 = ends[1].Z > -1.0f;
    if (behind0 && behind1) return;
    if (behind0 || behind1) {
        kvVector3& nearEnd = behind0 ? ends[0] : ends[1];
        const kvVector3& farEnd = behind0 ? ends[1] : ends[0];
        // Exactly one end is behind here, so the two Z values differ and the division is valid.
        // With the far end at Z -5 and the near end at 3, t is (-1 + 5) / (3 + 5) = 0.5, which
        // lands at Z -1.
        const float t = (-1.0f - farEnd.Z) / (nearEnd.Z - farEnd.Z);
        nearEnd = {farEnd.X + (nearEnd.X - farEnd.X) * t, farEnd.Y + (nearEnd.Y - farEnd.Y) * t, -1.0f};
    }
    kvVector3 screen[2];
    for (int i = 0; i < 2; ++i) kvCamera_Project(camera, &ends[i], &screen[i]);
    const float projection = kvCamera_GetProjectionScale(camera);
    const float dx = screen[1].X - screen[0].X;
    // Screen Y is negated so that (dy, dx) is perpendicular to the projected beam, and the corner
    // offsets below use it that way.
    float dy = -(screen[1].Y - screen[0].Y);
    float length = std::sqrt(dx * dx + dy * dy);
    // A beam seen end-on has almost no length on screen. A fixed length and a dy of 1 avoid
    // dividing by nearly zero and spread the corners sideways.
    if (length < 0.1f) {
        length = 1.0f;
        dy = 1.0f;
    }
    float ox[2], oy[2];
    for (int i = 0; i < 2; ++i) {
        // Each end has its own offset, divided by its own depth, so an end at depth 2 is drawn
        // twice as wide as one at depth 4.
        const float k = Poly->Scale * Poly->Scale / (length * length * projection * -ends[i].Z);
        ox[i] = k * dy;
        oy[i] = k * dx;
    }
    const kvUserVertex& c = Poly->Vertices[0];
    auto corner = [&](int end, float sign) {
        return kvDraw_Vertex{screen[end].X + sign * ox[end], screen[end].Y + sign * oy[end], screen[end].Z, 0.0f, 0.0f,
                             c.Red, c.Green, c.Blue, c.Alpha, 0};
    };
    // The corners run around the outline, which lets the two triangles below share the diagonal
    // from corner 0 to corner 2.
    const kvDraw_Vertex corners[4] = {corner(0, 1.0f), corner(0, -1.0f), corner(1, -1.0f), corner(1, 1.0f)};
    // The 2D clipper treats its depth as a near plane: the ends are already cut at one unit,
    // so a plane behind the camera keeps the whole beam.
    kvDraw_SetState(UserPolyCurrent.Engine, camera->Left, camera->Right + 1.0f, camera->Top, camera->Bottom + 1.0f,
                    -1.0f, static_cast<std::uint32_t>(Poly->Flags));
    kvDraw_SetBitmap(static_cast<kvBitmap*>(Poly->Data));
    const kvDraw_Vertex first[3] = {corners[0], corners[1], corners[2]};
    const kvDraw_Vertex second[3] = {corners[0], corners[2], corners[3]};
    kvDraw_Triangle(first, nullptr);
    kvDraw_Triangle(second, nullptr);
}

DRV_Driver* UserPolyDriver() {
    kvEngine* engine = UserPolyCurrent.Engine;
    return engine ? engine->Driver : nullptr;
}

// Picks the drawing function by type, using the engine, camera and frustum in UserPolyCurrent.
// User_SetupWorld or User_RenderPolyInContext must have set these. A screen triangle or an unknown
// type draws nothing, as does a missing driver or camera.
void UserPolyDrawImmediate(kvUserPoly* Poly) {
    DRV_Driver* driver = UserPolyDriver();
    if (!driver || !UserPolyCurrent.Camera) return;
    switch (Poly->Type) {
        case kvUserPoly_Textured:
            UserPolyDrawImmediateFlat(driver, Poly, true);
            break;
        case kvUserPoly_Gouraud:
            UserPolyDrawImmediateFlat(driver, Poly, false);
            break;
        case kvUserPoly_Point:
            UserPolyDrawImmediateSprite(driver, Poly);
            break;
        case kvUserPoly_Patch:
            if (Poly->Data)
                Patch_Render(driver, static_cast<Patch_Block*>(Poly->Data), &UserPolyCurrent.Frustum,
                             UserPolyCurrent.Camera);
            break;
        case kvUserPoly_Beam:
            UserPolyDrawImmediateBeam(Poly);
            break;
        default:
            break;
    }
}

// Sorted drawing -------------------------------------------------------------------------

void UserPolyDrawSortedUser(kvEngine* Engine, DRV_Driver* Driver, kvCamera* Camera, std::int32_t Slot) {
    const UserPolyHeader& h = UserPolyQueue[Slot].Header;
    // Slots are wider than a vertex: gather the polygon's into an array of its own.
    const std::int32_t stored = std::min(h.Count, UserPolyMaxDrawVerts);
    kvUserVertex in[UserPolyMaxDrawVerts];
    for (std::int32_t i = 0; i < stored; ++i) in[i] = UserPolyQueue[Slot + 1 + i].User;
    // Sorted user polygons are sent with bit 0x01 whatever their alpha, unlike the immediate path,
    // which adds it to textured polygons only when alpha is not 255. Together with the bits forced
    // at queueing, the driver gets at least 0x0B.
    std::uint32_t flags = 0x01u | User_DriverFlags(h.Flags);
    DRV_THandle* handle = UserPolyHandle(h.Bitmap);
    UserPolyDriverVertex out[UserPolyMaxDrawVerts];
    switch (h.Type) {
        case kvUserPoly_Textured:
        case kvUserPoly_Gouraud: {
            const std::int32_t count = stored;
            float stretch = 1.0f;
            if (h.Bitmap) {
                const std::int32_t width = kvBitmap_Width(h.Bitmap), height = kvBitmap_Height(h.Bitmap);
                // For a bitmap that is not square, V is scaled by width over height: 64 by 32
                // gives a stretch of 2, so a V of 1 is sent as 2. The zero check guards the
                // division.
                if (width != height && height > 0) {
                    stretch = static_cast<float>(width) / static_cast<float>(height);
                    flags |= 0x2010u;
                }
            }
            for (std::int32_t i = 0; i < count; ++i)
                out[i] = {in[i].X, in[i].Y, in[i].Z, UserPolyPack(in[i]), in[i].U, in[i].V * stretch, 0.0f, 0.0f};
            if (Driver->RenderUserPoly) Driver->RenderUserPoly(out, count, handle, nullptr, flags);
            break;
        }
        case kvUserPoly_Point: {
            const kvUserVertex& p = in[0];
            // The vertex is already in camera space here, so this drops sprites behind the camera
            // or nearer than one unit.
            if (-p.Z < 1.0f) break;
            float hx = h.Scale / 2.0f, hy = h.Scale / 2.0f;
            if (h.Bitmap) {
                // With a bitmap, Scale is world units per pixel: 64 pixels at Scale 0.5 give a
                // sprite 32 units wide, 16 to each side.
                hx = static_cast<float>(kvBitmap_Width(h.Bitmap)) * h.Scale / 2.0f;
                hy = static_cast<float>(kvBitmap_Height(h.Bitmap)) * h.Scale / 2.0f;
            }
            const std::uint32_t colour = UserPolyPack(p);
            out[0] = {p.X - hx, p.Y - hy, p.Z, colour, p.U, p.V, 0.0f, 0.0f};
            out[1] = {p.X + hx, p.Y - hy, p.Z, colour, p.U + 1.0f, p.V, 0.0f, 0.0f};
            out[2] = {p.X + hx, p.Y + hy, p.Z, colour, p.U + 1.0f, p.V + 1.0f, 0.0f, 0.0f};
            out[3] = {p.X - hx, p.Y + hy, p.Z, colour, p.U, p.V + 1.0f, 0.0f, 0.0f};
            if (Driver->RenderUserPoly) Driver->RenderUserPoly(out, 4, handle, nullptr, flags);
            break;
        }
        case kvUserPoly_Beam: {
            const kvVector3 p0 = UserPolyPosition(in[0]), p1 = UserPolyPosition(in[1]);
            const kvVector3 d{p1.X - p0.X, p1.Y - p0.Y, p1.Z - p0.Z};
            // The cross product of the first end and the beam's direction is perpendicular to both
            // the beam and the line of sight, so the strip faces the camera. For ends (0, 0, -10)
            // and (10, 0, -10) it is (0, -100, 0); Scale 2 shortens it to (0, -2, 0), which makes
            // the strip 4 units wide.
            kvVector3 n{p0.Y * d.Z - p0.Z * d.Y, p0.Z * d.X - p0.X * d.Z, p0.X * d.Y - p0.Y * d.X};
            const float length = UserPolyLength(n.X, n.Y, n.Z);
            // The length is zero when both ends coincide or the beam's line passes through the
            // camera. The strip then collapses onto the beam instead of dividing by zero.
            const float k = length > 0.0f ? h.Scale / length : 0.0f;
            n = {n.X * k, n.Y * k, n.Z * k};
            const std::uint32_t colour = UserPolyPack(in[0]);
            out[0] = {p0.X + n.X, p0.Y + n.Y, p0.Z + n.Z, colour, 0.0f, 0.0f, 0.0f, 0.0f};
            out[1] = {p0.X - n.X, p0.Y - n.Y, p0.Z - n.Z, colour, 1.0f, 0.0f, 0.0f, 0.0f};
            out[2] = {p1.X - n.X, p1.Y - n.Y, p1.Z - n.Z, colour, 1.0f, 1.0f, 0.0f, 0.0f};
            out[3] = {p1.X + n.X, p1.Y + n.Y, p1.Z + n.Z, colour, 0.0f, 1.0f, 0.0f, 0.0f};
            if (Driver->RenderUserPoly) Driver->RenderUserPoly(out, 4, handle, nullptr, flags);
            break;
        }
        case kvUserPoly_ScreenTriangle: {
            // This type goes through the 2D drawing code, which takes the user flags as stored,
            // not the driver flags worked out above. Its vertices are already screen coordinates
            // and were never transformed.
            kvDraw_SetState(Engine, Camera->Left, Camera->Right, Camera->Top, Camera->Bottom, 1.0f,
                            static_cast<std::uint32_t>(h.Flags));
            kvDraw_SetBitmap(h.Bitmap);
            kvDraw_Vertex triangle[3];
            for (int i = 0; i < 3; ++i)
                triangle[i] = {in[i].X, in[i].Y, in[i].Z, in[i].U, in[i].V,
                               in[i].Red, in[i].Green, in[i].Blue, in[i].Alpha, 0};
            kvDraw_Triangle(triangle, nullptr);
            break;
        }
        default:
            break;
    }
}

void UserPolyDrawSorted(kvEngine* Engine, DRV_Driver* Driver, kvCamera* Camera, std::int32_t Slot) {
    const UserPolyHeader& h = UserPolyQueue[Slot].Header;
    if (h.Source == UserPolySourceFace) {
        if (!Driver->RenderUserPoly) return;
        // A face with more than 32 vertices is drawn with its first 32, which keeps the local
        // array from overflowing.
        const std::int32_t count = std::min(h.Count, UserPolyMaxFaceVerts);
        UserPolyDriverVertex vertices[UserPolyMaxFaceVerts];
        for (std::int32_t i = 0; i < count; ++i) vertices[i] = UserPolyQueue[Slot + 1 + i].Driver;
        Driver->RenderUserPoly(vertices, count, UserPolyHandle(h.Bitmap),
                               h.Lightmap ? &h.Lightmap->Lightmap : nullptr, static_cast<std::uint32_t>(h.Flags));
        return;
    }
    UserPolyDrawSortedUser(Engine, Driver, Camera, Slot);
}

// The fewest vertices a queued type needs before it can be drawn.
std::int32_t UserPolyMinimumVertices(std::int32_t Type) {
    switch (Type) {
        case kvUserPoly_Point:
            return 1;
        case kvUserPoly_Beam:
            return 2;
        case kvUserPoly_ScreenTriangle:
            return 3;
        default:
            return 1;
    }
}

// Moves a user polygon into camera space where its type asks for it and gives its depth;
// false for a type the sorter does not know.
bool UserPolyDepth(kvCamera* Camera, std::int32_t Slot, float* Depth) {
    // World-space types are overwritten with their camera-space positions, so this must run
    // exactly once per queued polygon; a second call would transform them again. The depth is the
    // distance to the farthest vertex, not its Z: a vertex at (0, 3, -4) counts as 5.
    UserPolyHeader& h = UserPolyQueue[Slot].Header;
    auto vertex = [Slot](std::int32_t i) -> kvUserVertex& { return UserPolyQueue[Slot + 1 + i].User; };
    float depth = 0.0f;
    bool first = true;
    switch (h.Type) {
        case kvUserPoly_Textured:
        case kvUserPoly_Gouraud:
        case kvUserPoly_Point:
        case kvUserPoly_Beam:
            for (std::int32_t i = 0; i < h.Count; ++i) {
                kvUserVertex& v = vertex(i);
                const kvVector3 world = UserPolyPosition(v);
                kvVector3 camera{};
                kvCamera_TransformPoint(Camera, &world, &camera);
                v.X = camera.X;
                v.Y = camera.Y;
                v.Z = camera.Z;
                const float distance = UserPolyLength(camera.X, camera.Y, camera.Z);
                if (first || distance > depth) depth = distance;
                first = false;
            }
            break;
        // Screen triangles sort by their largest Z as given. The "first" flag makes the result
        // right even when every Z is negative.
        case kvUserPoly_ScreenTriangle:
            for (std::int32_t i = 0; i < h.Count; ++i) {
                if (first || vertex(i).Z > depth) depth = vertex(i).Z;
                first = false;
            }
            break;
        default:
            return false;
    }
    *Depth = depth;
    return true;
}

// Face vertices arrive in camera space, so only their farthest distance is taken. It is the same
// measure as for world-space user polygons, which lets both kinds share one tree.
float UserPolyFaceDepth(std::int32_t Slot) {
    const UserPolyHeader& h = UserPolyQueue[Slot].Header;
    float depth = 0.0f;
    for (std::int32_t i = 0; i < h.Count; ++i) {
        const UserPolyDriverVertex& v = UserPolyQueue[Slot + 1 + i].Driver;
        depth = std::max(depth, UserPolyLength(v.X, v.Y, v.Z));
    }
    return depth;
}

// Walks down from slot 0 and hangs the polygon on the first free side. Slot 0 must already have
// its depth, and the new slot's links must be empty. Inserting 10, 20 and 5 puts 20 on the farther
// side of the root and 5 on the nearer, so they draw as 20, 10, 5.
void UserPolyInsert(std::int32_t Slot) {
    const float depth = UserPolyQueue[Slot].Header.Depth;
    std::int32_t node = 0;
    for (;;) {
        UserPolyHeader& n = UserPolyQueue[node].Header;
        // Equal depths take the farther side. The tree is never balanced, so polygons queued in
        // depth order form one long chain; that is why the walk uses its own stack rather than
        // recursion.
        std::int32_t& child = n.Depth > depth ? n.Nearer : n.Farther;
        if (child == UserPolyNoSlot) {
            child = Slot;
            return;
        }
        node = child;
    }
}

// Farther subtree, node, nearer subtree: the greatest depth first, and among equal depths
// the later polygon, which the insert hung on the farther side.
void UserPolyDrawTree(kvEngine* Engine, DRV_Driver* Driver, kvCamera* Camera) {
    // Counts entries on the walk stack; it has nothing to do with a polygon's depth.
    std::int32_t depth = 0;
    std::int32_t node = 0;
    while (node != UserPolyNoSlot || depth > 0) {
        while (node != UserPolyNoSlot) {
            UserPolyWalkStack[depth++] = node;
            node = UserPolyQueue[node].Header.Farther;
        }
        node = UserPolyWalkStack[--depth];
        UserPolyDrawSorted(Engine, Driver, Camera, node);
        node = UserPolyQueue[node].Header.Nearer;
    }
}

}  // namespace

// Moves the user bits to where the driver expects them: 0x01 becomes 0x08, 0x02 becomes 0x04, 0x08
// becomes 0x02 and 0x100 becomes 0x200, while 0x10 to 0x80 pass unchanged. So 0x109 gives 0x20A.
// Bits not listed here are dropped.
std::uint32_t User_DriverFlags(std::int32_t Flags) {
    const std::uint32_t f = static_cast<std::uint32_t>(Flags);
    std::uint32_t out = f & 0xF0u;
    if (f & 0x01u) out |= 0x08u;
    if (f & 0x02u) out |= 0x04u;
    if (f & 0x08u) out |= 0x02u;
    if (f & 0x100u) out |= 0x200u;
    return out;
}

// The world is ignored because all worlds share one queue.
std::int32_t kvWorld_QueueUserPoly(kvWorld*, const kvUserVertex* Vertices, std::int32_t Count, kvBitmap* Bitmap,
                                   std::int32_t Type, std::int32_t Flags, float Scale) {
    return UserPolyQueueUser(Vertices, Count, Bitmap, Type, Flags, Scale);
}

std::int32_t User_QueueWorldFace(kvWorld*, const void* Vertices, std::int32_t Count, kvBitmap* Bitmap,
                                 WorldSurface* Lightmap, std::int32_t Flags) {
    if (Count > 0 && !Vertices) return 0;
    UserPolyHeader* header = UserPolyReserve(Count);
    if (!header) return 0;
    header->Source = UserPolySourceFace;
    header->Bitmap = Bitmap;
    header->Lightmap = Lightmap;
    // Face flags reach the driver exactly as stored here, without passing through
    // User_DriverFlags.
    header->Flags = Flags | 0x09;
    const auto* in = static_cast<const UserPolyDriverVertex*>(Vertices);
    for (std::int32_t i = 0; i < Count; ++i) UserPolyQueue[UserPolyFill + 1 + i].Driver = in[i];
    UserPolyFill += Count + 1;
    return 1;
}

// The polygon is freed by kvWorld_RemoveUserPoly or User_FreeLeafPolys. Neither frees Data, so the
// bitmap or patch block stays the caller's and must outlive the polygon.
kvUserPoly* kvWorld_AddUserPoly(kvWorld* World, const kvUserVertex* Vertices, std::int32_t Count, void* Data,
                                std::int32_t Type, std::int32_t Flags, float Scale) {
    if (!World || !World->BSP) {
        UserPolyLog(__LINE__, "kvWorld_AddUserPoly:  the world has no BSP tree.");
        return nullptr;
    }
    if (Count < 1 || Count > 4 || !Vertices) {
        UserPolyLog(__LINE__, "kvWorld_AddUserPoly:  a polygon takes one to four vertices.");
        return nullptr;
    }
    kvUserPoly* poly = new (std::nothrow) kvUserPoly{};
    if (!poly) {
        UserPolyLog(__LINE__, "kvWorld_AddUserPoly:  out of memory.");
        return nullptr;
    }
    poly->World = World;
    for (std::int32_t i = 0; i < Count; ++i) poly->Vertices[i] = Vertices[i];
    poly->NumVertices = Count;
    poly->Data = Data;
    poly->Type = Type;
    poly->Flags = Flags;
    poly->Scale = Scale;
    // Finding no leaf is not an error: the polygon is still counted and returned, and a later
    // kvWorld_SetUserPolyVertex tries to link it again.
    UserPolyLink(poly);
    ++World->NumUserPolys;
    return poly;
}

void kvWorld_SetUserPolyVertex(kvUserPoly* Poly, std::int32_t Index, const kvUserVertex* Vertex) {
    if (!Poly || !Vertex || Index < 0 || Index >= 4) return;
    // The nine values; the unused word stays.
    std::memcpy(&Poly->Vertices[Index], Vertex, 36);
    // Moving a vertex moves the centre, perhaps into another leaf, so the polygon is taken out and
    // linked afresh. This puts it at the front of the list even when the leaf is the same.
    UserPolyUnlink(Poly);
    UserPolyLink(Poly);
}

void kvWorld_RemoveUserPoly(kvWorld* World, kvUserPoly* Poly) {
    if (!Poly) return;
    // The world stored in the polygon wins over the argument, so the count that was raised on
    // adding is the one lowered here.
    kvWorld* owner = Poly->World ? Poly->World : World;
    UserPolyUnlink(Poly);
    if (owner && owner->NumUserPolys > 0) --owner->NumUserPolys;
    delete Poly;
}

void User_FreeLeafPolys(kvWorld* World, kvUserPoly* Head) {
    // The leaf's head is cleared before anything is deleted, so it never points at freed memory.
    // The neighbours' links need no repair because the whole list goes.
    if (Head && Head->Leaf && Head->Leaf->UserPolygons == Head) Head->Leaf->UserPolygons = nullptr;
    while (Head) {
        // The link must be read before the polygon that holds it is deleted.
        kvUserPoly* next = Head->Next;
        kvWorld* owner = Head->World ? Head->World : World;
        if (owner && owner->NumUserPolys > 0) --owner->NumUserPolys;
        delete Head;
        Head = next;
    }
}

std::int32_t User_WorldInit(kvWorld* World) {
    if (!World) return 0;
    UserPolyResetQueue();
    return 1;
}

// The shared queue is emptied whichever world shuts down, so polygons queued for another world are
// dropped too.
void User_WorldShutdown(kvWorld* World) {
    // Queued faces point at the world's bitmaps and surfaces.
    UserPolyResetQueue();
    if (UserPolyCurrent.World == World) UserPolyCurrent = UserPolyContext{};
}

std::int32_t User_EngineInit(kvEngine*) {
    // The queue is a static array, so there is nothing to allocate and this cannot fail.
    UserPolyResetQueue();
    return 1;
}

void User_EngineShutdown(kvEngine* Engine) {
    UserPolyResetQueue();
    if (UserPolyCurrent.Engine == Engine) UserPolyCurrent = UserPolyContext{};
}

// Must run before User_RenderLeafPolys, which takes its camera and frustum from here. The pointers
// are kept, not copied, so the engine, world and camera have to stay alive while polygons are
// drawn.
std::int32_t User_SetupWorld(kvEngine* Engine, kvWorld* World, kvCamera* Camera, const kvFrustum* Frustum) {
    UserPolyCurrent.Engine = Engine;
    UserPolyCurrent.World = World;
    UserPolyCurrent.Camera = Camera;
    if (Frustum && Camera) kvFrustum_TransformToWorldSpace(Frustum, Camera, &UserPolyCurrent.Frustum);
    else UserPolyCurrent.Frustum = kvFrustum{};
    return 1;
}

std::int32_t User_RenderLeafPolys(kvUserPoly* Head) {
    // Patches are drawn in a pass of their own, ahead of every other polygon in the leaf, wherever
    // they stand in the list.
    for (kvUserPoly* p = Head; p; p = p->Next)
        if (p->Type == kvUserPoly_Patch) UserPolyDrawImmediate(p);
    for (kvUserPoly* p = Head; p; p = p->Next) {
        if (p->Type == kvUserPoly_Patch) continue;
        // Bit 0x08 asks for sorting: such a polygon waits in the queue until
        // User_RenderSortedPolys, while the others are drawn at once. A full queue drops it for
        // this frame only, as the persistent polygon itself is unchanged.
        if (p->Flags & 0x08)
            UserPolyQueueUser(p->Vertices, p->NumVertices, static_cast<kvBitmap*>(p->Data), p->Type, p->Flags,
                              p->Scale);
        else
            UserPolyDrawImmediate(p);
    }
    return 1;
}

void User_RenderPolyInContext(kvEngine* Engine, kvWorld* World, kvCamera* Camera, const kvFrustum* WorldFrustum,
                              kvUserPoly* Poly) {
    if (!Poly) return;
    // The current context is saved and put back, so this can be called in the middle of a frame.
    // Unlike User_SetupWorld it takes a frustum already in world space and copies it as is. The
    // polygon is drawn at once, even if its flags ask for sorting.
    const UserPolyContext saved = UserPolyCurrent;
    UserPolyCurrent.Engine = Engine;
    UserPolyCurrent.World = World;
    UserPolyCurrent.Camera = Camera;
    UserPolyCurrent.Frustum = WorldFrustum ? *WorldFrustum : kvFrustum{};
    UserPolyDrawImmediate(Poly);
    UserPolyCurrent = saved;
}

// Walks the queue in slot order, gives each polygon its depth and its place in the tree, then
// draws the tree and empties the queue. It must be called with the same camera the queued world
// faces were transformed for, as their positions are already relative to it.
std::int32_t User_RenderSortedPolys(kvEngine* Engine, DRV_Driver* Driver, kvCamera* Camera) {
    if (UserPolyOverflow) {
        OutputDebugStringA("MAX_FAST_SORT_POLY_VERTS overflow, skipping poly\n");
        UserPolyOverflow = 0;
    }
    if (!Driver || !Camera) {
        UserPolyResetQueue();
        return 1;
    }
    std::int32_t inserted = 0;
    for (std::int32_t slot = 0; slot < UserPolyFill;) {
        UserPolyHeader& h = UserPolyQueue[slot].Header;
        const bool known = h.Source == UserPolySourceUser || h.Source == UserPolySourceFace;
        // The next header is found through this one's count, so a bad header ends the scan instead
        // of being skipped. Polygons before it are still drawn; it and everything behind it are
        // dropped.
        if (!known || h.Count <= 0 || slot + h.Count + 1 > UserPolyFill ||
            (h.Source == UserPolySourceUser && h.Count < UserPolyMinimumVertices(h.Type) &&
             h.Type >= kvUserPoly_Textured && h.Type <= kvUserPoly_ScreenTriangle)) {
            UserPolyLog(__LINE__, "Invalid SortPoly detected, dropping!");
            break;
        }
        if (h.Source == UserPolySourceFace) {
            h.Depth = UserPolyFaceDepth(slot);
        } else if (!UserPolyDepth(Camera, slot, &h.Depth)) {
            OutputDebugStringA("unknown/unsupported poly type, don't know how to calculate sort-depth, aborting\n");
            // The polygons scanned so far are already in camera space, so the queue cannot be kept
            // for another try. A queued patch ends up here, as it has no sort depth.
            UserPolyResetQueue();
            return 0;
        }
        h.Nearer = h.Farther = UserPolyNoSlot;
        // The first polygon is the root itself; inserting it would make it its own child and the
        // walk would never end.
        if (slot > 0) UserPolyInsert(slot);
        ++inserted;
        slot += h.Count + 1;
    }
    if (inserted > 0) UserPolyDrawTree(Engine, Driver, Camera);
    UserPolyResetQueue();
    return 1;
}

void kvEngine_FillRect(kvEngine* Engine, const kvRect* Rect, const float* Colour) {
    if (!Engine || !Rect || !Colour || !Engine->Driver || !Engine->Driver->RenderScreenPoly) return;
    const float left = static_cast<float>(Rect->Left), right = static_cast<float>(Rect->Right);
    const float top = static_cast<float>(Rect->Top), bottom = static_cast<float>(Rect->Bottom);
    // Just inside the far end of the view; without fog (an end of -1) that is the camera's
    // unfogged distance, as a depth below one would put the fill behind the far plane.
    const float fogEnd = kvEngine_GetCurrentFogEnd();
    // A fog end of 5000 gives a depth of 4999, and a fog end of -1 gives 99999.
    const float depth = (fogEnd > 1.0f ? fogEnd : UserPolyUnfoggedDistance) - 1.0f;
    const float r = Colour[0], g = Colour[1], b = Colour[2], a = Colour[3];
    const kvDraw_Vertex vertices[4] = {
        {left, top, depth, 0, 0, r, g, b, a, 0},
        {right, top, depth, 0, 0, r, g, b, a, 0},
        {right, bottom, depth, 0, 0, r, g, b, a, 0},
        {left, bottom, depth, 0, 0, r, g, b, a, 0},
    };
    Engine->Driver->RenderScreenPoly(vertices, nullptr, 4, a == 255.0f ? 3u : 2u);
}

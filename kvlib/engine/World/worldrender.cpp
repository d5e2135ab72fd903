// The world render pass: visibility, the front-to-back walk of the BSP tree, the moving
// models, the actors and the leaves' user polygons, with the driver's camera matrices.
#include "engine/World/worldrender.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <vector>

#include "engine/Actor/actor.h"
#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/bitmap_driver.h"
#include "engine/Driver/driverng.h"
#include "engine/Driver/drv_driver.h"
#include "engine/Engine/camera.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/frustum.h"
#include "engine/Engine/kverrorlog.h"
#include "engine/Terrain/terrain.h"
#include "engine/World/cellmap.h"
#include "engine/World/kbsp.h"
#include "engine/World/light.h"
#include "engine/World/surface.h"
#include "engine/World/texturepool.h"
#include "engine/World/userpoly.h"
#include "engine/World/vis.h"
#include "engine/World/world.h"
#include "engine/World/worldrender_internal.h"

namespace {
// Turns one kvWorld into driver calls for a frame. kvWorld_Render advances the frame counters,
// fills the shared g_renderWorld context, updates visibility and lights, and hands over to
// World_RenderBSP, which draws the static tree, then the models, the actors and last the user
// polygons. The tree walk sends opaque faces to the driver at once, queues translucent ones, and
// notes each leaf with user polygons in a list drawn after everything else. The helpers read the
// context instead of taking parameters, so World_BeginRenderContext has to run before any of them.
kvRenderView g_renderView{};

constexpr const char* RenderWorldSource = "engine/World/World";
constexpr std::int32_t RenderWorldMaxLeafs = 1024;
// Size of g_renderWorldVerts; World_RenderFace skips a face with more vertices than this.
constexpr std::int32_t RenderWorldMaxFaceVerts = 256;
// The engine's statistics slots the pass advances.
constexpr int RenderWorldFacesConsidered = 0;
constexpr int RenderWorldFacesDrawn = 1;
constexpr int RenderWorldModelsDrawn = 3;
// The world's render statistics.
constexpr int RenderWorldNodes = 0, RenderWorldUserNodes = 1, RenderWorldLeafs = 2, RenderWorldUserLeafs = 3,
              RenderWorldPolyLeafs = 4;

using RenderWorldVertex = DRV_PolyVertex;

// Entry of the leaf list. RenderWorldAddLeaf stores Kind 1, the only kind World_RenderBSP draws,
// and Polys is borrowed from the leaf record, not owned.
struct RenderWorldLeafEntry {
    std::uint8_t Kind;
    kvUserPoly* Polys;
};

// The world being drawn: one at a time, the pass is not re-entrant.
struct RenderWorldContext {
    kvEngine* Engine = nullptr;
    kvWorld* World = nullptr;
    WorldBSP* BSP = nullptr;
    KBSP_Data* Data = nullptr;
    DRV_Driver* Driver = nullptr;
    kvCamera* Camera = nullptr;
    // Built from the camera once per frame and kept unchanged, so it can be carried into each
    // model's space anew.
    kvFrustum CameraFrustum{};
    // The same frustum in the space being walked; it is overwritten whenever the camera enters a
    // model.
    kvFrustum WorldFrustum{};
    kvVector3 Eye{};  // the camera position in the space of the model being walked
    // These two flags collect over the whole walk, models included, and decide TerrainNeeded in
    // World_RenderBSP.
    bool SawNoDrawFace = false;
    bool DrewDirectly = false;
    RenderWorldLeafEntry Leafs[RenderWorldMaxLeafs]{};
    std::int32_t NumLeafs = 0;
};
RenderWorldContext g_renderWorld;
// One buffer for every face: its contents last only until the next World_RenderFace call.
RenderWorldVertex g_renderWorldVerts[RenderWorldMaxFaceVerts];
void (*g_renderWorldActorQueryHook)(kvWorld*) = nullptr;

void RenderWorldError(int number) {
    kvErrorLog_Record(number, RenderWorldSource, "RELEASE", number, "", nullptr);
}

// A missing bracket word has nothing to refuse.
bool RenderWorldBracket(DRV_Word word, int number) {
    if (!word || word()) return true;
    // The number tells which bracket refused: 22 and 23 for the world's begin and end, 24 and 25
    // for the models, 26 and 27 for the actors.
    RenderWorldError(number);
    return false;
}

void RenderWorldAddLeaf(kvUserPoly* polys) {
    // Counted before the capacity test, so the statistic includes leaves the full list drops.
    ++g_renderWorld.World->RenderStatistics[RenderWorldPolyLeafs];
    if (g_renderWorld.NumLeafs >= RenderWorldMaxLeafs) return;  // a full list drops further leaves
    g_renderWorld.Leafs[g_renderWorld.NumLeafs++] = {1, polys};
}

kvUserPoly* RenderWorldLeafPolys(std::int32_t node) {
    // A negative child number names a leaf: -1 is leaf 0 and -5 is leaf 4. Callers must pass a
    // negative number, which their loops ensure by running until Node drops below 0.
    const std::int32_t leaf = -node - 1;
    const std::vector<WorldLeafRecord>& leafs = g_renderWorld.BSP->Leafs;
    return leaf < static_cast<std::int32_t>(leafs.size()) ? leafs[static_cast<std::size_t>(leaf)].UserPolygons : nullptr;
}

const GFX_Node* RenderWorldNodeAt(std::int32_t node) {
    const KBSP_Data& data = *g_renderWorld.Data;
    // Only the upper bound is tested because the walks call this with Node at 0 or above. Null
    // makes them give up that subtree.
    return node < data.NumGFXNodes && data.GFXNodes ? &data.GFXNodes[node] : nullptr;
}

// Near side of the node for the camera: 0 in front of (or on) its plane, 1 behind; -1 when
// the node's plane is missing.
int RenderWorldNearSide(const GFX_Node& node, float* distance) {
    const KBSP_Data& data = *g_renderWorld.Data;
    if (node.PlaneNum < 0 || node.PlaneNum >= data.NumGFXPlanes || !data.GFXPlanes) return -1;
    *distance = kvBspPlane_PointDistance(&data.GFXPlanes[node.PlaneNum], &g_renderWorld.Eye);
    // The result doubles as the index of the near child; side ^ 1 is then the far one.
    return *distance < 0.0f ? 1 : 0;
}

bool RenderWorldNodeVisible(std::int32_t node) {
    const kvWorld* world = g_renderWorld.World;
    const std::vector<std::int32_t>& frames = g_renderWorld.BSP->NodeVisFrames;
    // With visibility off every node passes; World_RenderModels relies on this. Otherwise a node
    // is visible only if its stamp equals the current VisFrame, so old stamps never need clearing,
    // and a node without a stamp entry is hidden.
    if (!world->HasVisibility) return true;
    return node < static_cast<std::int32_t>(frames.size()) && frames[static_cast<std::size_t>(node)] == world->VisFrame;
}

// The camera moved into a model's space: its transform about the pivot undone.
void RenderWorldCameraIntoModel(kvCamera* camera, const kvWorld_Model& model, const kvTransform& cameraToWorld) {
    kvTransform moved = cameraToWorld;
    // The model turns about its pivot, so the pivot must be the origin while the inverse is
    // applied and is added back afterwards. With pivot X 10, a model moved by 5 without rotation
    // and a camera at X 20: 20 - 10 = 10, less 5 is 5, plus 10 puts the camera at 15.
    kvVector3_Subtract(&moved.Translation, &model.Pivot, &moved.Translation);
    kvTransform inverse;
    kvTransform_InvertOrthonormal(&model.Transform, &inverse);
    kvTransform_Multiply(&inverse, &moved, &moved);
    kvVector3_Add(&moved.Translation, &model.Pivot, &moved.Translation);
    kvCamera_SetTransform(camera, &moved);
}

// Overwrites the shared camera, so callers keep cameraToWorld and put it back themselves. The
// camera has to move first: the frustum, the render view, the driver matrices and Eye are all
// derived from it.
void RenderWorldEnterModelSpace(const kvWorld_Model& model, const kvTransform& cameraToWorld) {
    kvCamera* camera = g_renderWorld.Camera;
    RenderWorldCameraIntoModel(camera, model, cameraToWorld);
    kvFrustum_TransformToWorldSpace(&g_renderWorld.CameraFrustum, camera, &g_renderWorld.WorldFrustum);
    kvCamera_SetRenderView(camera);
    // No flush on the way in; World_RenderModels flushes on the way out of each model.
    World_SetDriverCamera(g_renderWorld.Driver, camera, 0);
    g_renderWorld.Eye = *kvCamera_GetPosition(camera);
}

std::uint32_t RenderWorldAllPlanes(const kvFrustum& frustum) {
    const int planes = std::clamp(frustum.NumPlanes, 0, kvFrustum_MaxPlanes);
    // One bit per plane: 5 planes give 31. Shifting a 32-bit value by 32 is undefined, hence the
    // separate case.
    return planes >= 32 ? 0xFFFFFFFFu : (1u << planes) - 1u;
}

// The driver multiplies row vectors from the left: the rotation goes in transposed and the
// translation in the fourth row.
Kv::DriverNG::Matrix4 WorldRenderMatrixOf(const kvTransform& T) {
    return Kv::DriverNG::Matrix4{{{T.AX, T.BX, T.CX, 0.0f},
                                  {T.AY, T.BY, T.CY, 0.0f},
                                  {T.AZ, T.BZ, T.CZ, 0.0f},
                                  {T.Translation.X, T.Translation.Y, T.Translation.Z, 1.0f}}};
}
}  // namespace

kvRenderView* World_GetRenderView() { return &g_renderView; }

// Signed distance, positive in front of the plane. Types 0 to 2 are planes across the X, Y or Z
// axis, where one subtraction is enough and Normal is not read: type 2 with Dist 64 and a point at
// Z 100 gives 36.
float kvBspPlane_PointDistance(const GFX_Plane* Plane, const kvVector3* Point) {
    switch (Plane->Type) {
        case 0: return Point->X - Plane->Dist;
        case 1: return Point->Y - Plane->Dist;
        case 2: return Point->Z - Plane->Dist;
        default:
            return Plane->Normal.X * Point->X + Plane->Normal.Y * Point->Y + Plane->Normal.Z * Point->Z - Plane->Dist;
    }
}

void World_SetDriverCamera(DRV_Driver* Driver, kvCamera* Camera, std::int32_t Flush) {
    if (!Driver || !Camera) return;
    // Polygons already batched belong to the old matrices, so they must go out before new ones are
    // set.
    if (Flush && Driver->FlushBatch) Driver->FlushBatch();
    auto* system = static_cast<Kv::DriverNG::System*>(Driver->System);
    if (!system) return;
    Kv::DriverNG::RenderPass* world = system->getRenderPass(0);
    float aspect = 1.0f;
    // A target without height (no device yet) keeps the square aspect rather than dividing by 0.
    if (world && world->getTargetHeight() > 0)
        aspect = static_cast<float>(world->getTargetWidth()) / static_cast<float>(world->getTargetHeight());
    // Scale from the half angle: a field of view of 90 degrees gives 1, and a narrower one gives
    // more.
    const float f = 1.0f / std::tan(kvCamera_GetMaxFovAngle(Camera) * 0.5f);

    const Kv::DriverNG::Matrix4 view = WorldRenderMatrixOf(*kvCamera_GetViewTransform(Camera));
    const Kv::DriverNG::Matrix4 inverse = WorldRenderMatrixOf(*kvCamera_GetTransform(Camera));
    // The angle is horizontal, so the vertical scale is multiplied by the aspect. The camera looks
    // down -Z: Z -1 comes out at depth -1, Z -4 at (4 - 2) / 4 = 0.5, and depth nears 1 with
    // distance, so the near plane lies at 1 and there is no far plane.
    const Kv::DriverNG::Matrix4 projection{{{f, 0, 0, 0}, {0, f * aspect, 0, 0}, {0, 0, -1, -1}, {0, 0, -2, 0}}};
    // Leaves X and Y alone and stretches depth from 0..1 to -1..1.
    const Kv::DriverNG::Matrix4 screen{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 2, 0}, {0, 0, -1, 1}}};
    const Kv::DriverNG::Matrix4 identity = Kv::DriverNG::IdentityMatrix4();

    if (world) world->setTransforms(view, projection, inverse);
    // An identity view means this pass expects vertices already in camera space, while passes 0
    // and 2 take them in the space of the current camera.
    if (Kv::DriverNG::RenderPass* pass = system->getRenderPass(1)) pass->setTransforms(identity, projection, identity);
    if (Kv::DriverNG::RenderPass* pass = system->getRenderPass(2)) pass->setTransforms(view, projection, inverse);
    if (Kv::DriverNG::RenderPass* pass = system->getRenderPass(3)) pass->setTransforms(identity, screen, identity);
}

// Walks a subtree whose box failed the frustum test: no faces are drawn, but its visible leaves
// still put their user polygons in the list. It recurses into the near child and loops on to the
// far one, so the list stays in near-to-far order.
void World_CollectUserPolyLeaves(std::int32_t Node) {
    kvWorld* world = g_renderWorld.World;
    while (Node >= 0) {
        const GFX_Node* node = RenderWorldNodeAt(Node);
        if (!node || !RenderWorldNodeVisible(Node)) return;
        ++world->RenderStatistics[RenderWorldUserNodes];
        float d = 0.0f;
        const int side = RenderWorldNearSide(*node, &d);
        if (side < 0) return;
        World_CollectUserPolyLeaves(node->Children[side]);
        Node = node->Children[side ^ 1];
    }
    // The loop ends only on a negative Node, which is a leaf.
    if (kvUserPoly* polys = RenderWorldLeafPolys(Node)) RenderWorldAddLeaf(polys);
    ++world->RenderStatistics[RenderWorldUserLeafs];
}

// Checks the face's ranges, builds its vertices, then takes one of three ways: a no-draw face is
// only noted, an opaque one goes to the driver at once, and a translucent one is moved to camera
// space and queued. Bad data or a missing texture drops the face silently.
void World_RenderFace(std::int32_t Face) {
    kvWorld* world = g_renderWorld.World;
    const KBSP_Data& data = *g_renderWorld.Data;
    DRV_Driver* driver = g_renderWorld.Driver;
    if (!driver || Face < 0 || Face >= data.NumGFXFaces || Face >= static_cast<std::int32_t>(world->Surfaces.size()))
        return;
    const GFX_Face& face = data.GFXFaces[Face];
    if (face.TexInfo < 0 || face.TexInfo >= data.NumGFXTexInfo) return;
    const GFX_TexInfo& tex = data.GFXTexInfo[face.TexInfo];
    WorldSurface& surface = world->Surfaces[static_cast<std::size_t>(Face)];
    const std::int32_t count = face.NumVerts;
    // The count is subtracted from the list size rather than added to FirstVert, so a huge
    // FirstVert cannot overflow the test. Corners runs parallel to the vertex index list and needs
    // the same range.
    if (count < 3 || count > RenderWorldMaxFaceVerts || face.FirstVert < 0 ||
        face.FirstVert > data.NumGFXVertIndexList - count ||
        face.FirstVert > static_cast<std::int32_t>(world->Corners.size()) - count)
        return;

    const bool lightmap = !(tex.Flags & 0x8000) && (surface.Flags & WorldSurface_HasLightmap) && driver->THandle_GetAtlasRect;
    float uOffset = 0.0f, vOffset = 0.0f, uScale = 1.0f, vScale = 1.0f, k = 1.0f, uBase = 0.0f, vBase = 0.0f;
    if (lightmap) {
        std::int32_t shift = 0;
        driver->THandle_GetAtlasRect(&surface, &uOffset, &vOffset, &uScale, &vScale, &shift);
        // A lightmap texel covers 16 texture units at shift 0 and twice as many for each further
        // shift.
        k = 1.0f / (16.0f * std::ldexp(1.0f, shift));
        // The 8 is half of 16, so a corner lying on the lightmap's origin lands in the middle of
        // the first texel. At shift 0 with OriginU 32, a corner at U 40 gives (8 - 32 + 40) / 16 =
        // 1 texel, before the atlas scale and offset.
        uBase = 8.0f - static_cast<float>(surface.Lightmap.OriginU);
        vBase = 8.0f - static_cast<float>(surface.Lightmap.OriginV);
    }

    WBitmapPool_Entry* entry = WBitmapPool::getEntry(world->BitmapPool, tex.Texture);
    if (!entry) return;
    // Stamped before the bitmap is checked, so a face given up further down still marks its
    // texture as used this frame.
    entry->LastDrawnFrame = world->CurrentFrame;
    // AnimationTime runs at 15360 ticks a second, so the shift by 10 yields 15 animation frames a
    // second: 2 seconds are 30720 ticks, or frame 30.
    kvBitmap* bitmap = WBitmapPool::getFrameBitmap(entry, world->AnimationTime >> 10);
    DRV_THandle* handle = bitmap ? kvBitmap_GetTHandle(bitmap) : nullptr;
    if (!handle || !driver->THandle_GetInfo) return;
    DRV_THandleInfo info{};
    // The width is a divisor below, so a width of 0 must not get past here.
    if (!driver->THandle_GetInfo(handle, 0, &info) || info.Width <= 0) return;
    const float width = static_cast<float>(info.Width);
    // A zero scale would put every texel at infinity; such a face is drawn unscaled.
    const float scaleU = tex.DrawScale[0] != 0.0f ? tex.DrawScale[0] : 1.0f;
    const float scaleV = tex.DrawScale[1] != 0.0f ? tex.DrawScale[1] : 1.0f;

    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t index = data.GFXVertIndexList[face.FirstVert + i];
        // One bad index gives up the whole face; nothing has reached the driver yet.
        if (index < 0 || index >= data.NumGFXVerts) return;
        const kvVector3& p = data.GFXVerts[index];
        const WorldCorner& corner = world->Corners[static_cast<std::size_t>(face.FirstVert + i)];
        RenderWorldVertex& v = g_renderWorldVerts[i];
        v.X = p.X;
        v.Y = p.Y;
        v.Z = p.Z;
        v.Colour = 0x00FFFFFFu;
        v.U = (corner.U / scaleU + surface.TexOffsetU) / width;
        v.V = (corner.V / scaleV + surface.TexOffsetV) / width;
        v.LightU = (uBase + corner.U) * k * uScale + uOffset;
        v.LightV = (vBase + corner.V) * k * vScale + vOffset;
    }

    // Tested after the texture lookup, so a no-draw face counts here only if its texture was
    // found. It does not add to the drawn statistic.
    if (tex.Flags & 0x4) {
        g_renderWorld.SawNoDrawFace = true;
        return;
    }
    if (kvEngine* engine = g_renderWorld.Engine) ++engine->Statistics[RenderWorldFacesDrawn];
    const std::uint32_t flags = (tex.Flags & 0x10000) ? 0x2000u : 0u;

    // Flag 0x1 forces the direct way even for a translucent surface.
    if (!(surface.Flags & WorldSurface_Translucent) || (tex.Flags & 0x1)) {
        // Only the first vertex carries alpha, in the top byte; the others keep 0 there.
        g_renderWorldVerts[0].Colour |= 0xFF000000u;
        g_renderWorld.DrewDirectly = true;
        // The record is shared and is not an argument of RenderPolyEx, so it must be filled before
        // that call, and for every face, or values of the previous face would remain.
        LightmapFaceRecord* record = World_GetLightmapFaceRecord();
        const bool useLightmap = lightmap && !World_GetVertexLighting();
        for (int a = 0; a < 3; ++a) {
            // Reads X, Y and Z as an array of three, which relies on the vector's floats lying
            // next to each other in that order.
            const float* u = &tex.Vecs[0].X;
            const float* w = &tex.Vecs[1].X;
            record->UAxis[a] = u[a];
            record->VAxis[a] = w[a];
        }
        record->UShift = tex.Shift[0];
        record->VShift = tex.Shift[1];
        record->LightmapMinU = useLightmap ? surface.Lightmap.OriginU : 0;
        record->LightmapMinV = useLightmap ? surface.Lightmap.OriginV : 0;
        // Lightmap sizes are stored in texture units, 16 per texel: a width of 4 becomes 64.
        // Without a lightmap all four fields are 0.
        record->LightmapWidth16 = useLightmap ? surface.Lightmap.Width * 16 : 0;
        record->LightmapHeight16 = useLightmap ? surface.Lightmap.Height * 16 : 0;
        if (driver->RenderPolyEx)
            driver->RenderPolyEx(g_renderWorldVerts, count, handle, useLightmap ? &surface : nullptr, flags);
        return;
    }

    const float alpha = std::clamp(tex.Alpha, 0.0f, 255.0f);
    // An Alpha of 128 makes the first colour 0x80FFFFFF; the clamp keeps the value within the top
    // byte.
    g_renderWorldVerts[0].Colour |= static_cast<std::uint32_t>(alpha) << 24;
    for (std::int32_t i = 0; i < count; ++i) {
        RenderWorldVertex& v = g_renderWorldVerts[i];
        const kvVector3 in{v.X, v.Y, v.Z};
        kvVector3 out;
        // During a model's walk the camera is in that model's space, so this brings faces of all
        // models and of the static world into one common camera space, and they can be queued
        // together.
        kvCamera_TransformPoint(g_renderWorld.Camera, &in, &out);
        v.X = out.X;
        v.Y = out.Y;
        v.Z = out.Z;
    }
    // Flags 0x100 and 0x10000 together give 3 | 0x20 | 0x2000 = 0x2023.
    const std::int32_t queued = 3 | ((tex.Flags & 0x100) ? 0x20 : 0) | static_cast<std::int32_t>(flags);
    User_QueueWorldFace(world, g_renderWorldVerts, count, bitmap, (tex.Flags & 0x8000) ? nullptr : &surface, queued);
}

// Draws a subtree near side first, then the node's own faces, then the far side. A set bit in
// ClipMask means that frustum plane must still be tested. Child boxes lie inside their parent's,
// so a plane the box is wholly in front of is cleared for everything below, and at mask 0 the box
// tests stop.
void World_RenderNode(std::int32_t Node, std::uint32_t ClipMask) {
    kvWorld* world = g_renderWorld.World;
    const KBSP_Data& data = *g_renderWorld.Data;
    const kvFrustum& frustum = g_renderWorld.WorldFrustum;
    while (Node >= 0) {
        const GFX_Node* node = RenderWorldNodeAt(Node);
        if (!node || !RenderWorldNodeVisible(Node)) return;
        ++world->RenderStatistics[RenderWorldNodes];
        if (ClipMask) {
            const float box[6] = {node->Mins.X, node->Mins.Y, node->Mins.Z, node->Maxs.X, node->Maxs.Y, node->Maxs.Z};
            const int planes = std::clamp(frustum.NumPlanes, 0, kvFrustum_MaxPlanes);
            for (int i = 0; i < planes; ++i) {
                if (!(ClipMask & (1u << i))) continue;
                const kvFrustumPlane& plane = frustum.Planes[i];
                const std::int32_t* c = frustum.CornerIndexes[i];
                // CornerIndexes picks the box corner lying furthest along the plane's normal, and
                // its last three entries the nearest. For a normal along +X at distance 10, a box
                // from X -5 to 8 has its furthest corner at -2 and is outside; one from 12 to 20
                // has its nearest at 2, so the plane is dropped from the mask.
                const kvVector3 furthest{box[c[0]], box[c[1]], box[c[2]]};
                // Touching the plane is not inside it.
                if (kvVector3_DotProduct(&plane.Normal, &furthest) - plane.Distance <= 0.0f) {
                    World_CollectUserPolyLeaves(Node);
                    return;
                }
                const kvVector3 nearest{box[c[3]], box[c[4]], box[c[5]]};
                if (kvVector3_DotProduct(&plane.Normal, &nearest) - plane.Distance >= 0.0f) ClipMask &= ~(1u << i);
            }
        }
        float d = 0.0f;
        const int side = RenderWorldNearSide(*node, &d);
        if (side < 0) return;
        World_RenderNode(node->Children[side], ClipMask);

        // Faces on the node's plane lie between its two sides, so they come between the near and
        // the far child.
        if (node->FirstFace >= 0 && node->NumFaces > 0 && node->FirstFace <= data.NumGFXFaces - node->NumFaces) {
            const std::int32_t surfaces = static_cast<std::int32_t>(world->Surfaces.size());
            for (std::int32_t f = node->FirstFace; f < node->FirstFace + node->NumFaces; ++f) {
                if (f >= surfaces) break;
                // Same stamp scheme as the nodes, one level finer: a visible node may still hold
                // faces that are not.
                if (world->HasVisibility && world->Surfaces[static_cast<std::size_t>(f)].VisFrame != world->VisFrame)
                    continue;
                if ((data.GFXFaces[f].PlaneSide != 0) != (side == 1)) continue;  // facing away
                // Counts faces that reach World_RenderFace; those it rejects never enter the drawn
                // count.
                if (kvEngine* engine = g_renderWorld.Engine) ++engine->Statistics[RenderWorldFacesConsidered];
                World_RenderFace(f);
            }
        }
        // The far child is handled by looping, so only near children deepen the recursion.
        Node = node->Children[side ^ 1];
    }
    if (kvUserPoly* polys = RenderWorldLeafPolys(Node)) RenderWorldAddLeaf(polys);
    ++world->RenderStatistics[RenderWorldLeafs];
}

bool World_RenderModels(kvCamera* Camera) {
    kvWorld* world = g_renderWorld.World;
    DRV_Driver* driver = g_renderWorld.Driver;
    if (!RenderWorldBracket(driver->BeginModels, 24)) return false;
    // Saved only after BeginModels succeeded and restored before EndModels, so no return leaves
    // visibility switched off.
    const std::int32_t hadVisibility = world->HasVisibility;
    world->HasVisibility = 0;  // models are not culled by the visible set
    const kvTransform cameraToWorld = *kvCamera_GetTransform(Camera);
    const std::int32_t models = std::min(g_renderWorld.Data->NumGFXModels, kvWorld_MaxModels);
    // Model 0 is the static world, already drawn by World_RenderBSP.
    for (std::int32_t m = 1; m < models; ++m) {
        const kvWorld_Model& model = g_renderWorld.BSP->Models[m];
        // Only a model stamped with this frame's number is drawn.
        if (model.LastVisibleFrame != world->CurrentFrame) continue;
        if (kvEngine* engine = g_renderWorld.Engine) ++engine->Statistics[RenderWorldModelsDrawn];
        RenderWorldEnterModelSpace(model, cameraToWorld);
        // All planes are tested here, the near one included, unlike for the static world.
        World_RenderNode(g_renderWorld.Data->GFXModels[m].RootNode, RenderWorldAllPlanes(g_renderWorld.WorldFrustum));
        kvCamera_SetTransform(Camera, &cameraToWorld);
        // The flush sends out this model's batched polygons while its matrices are still set.
        World_SetDriverCamera(driver, Camera, 1);
    }
    world->HasVisibility = hadVisibility;
    return RenderWorldBracket(driver->EndModels, 25);
}

namespace {
// Only an actor with an enabled render-hint box is tested: its centre's leaf must be in the
// visible set. A terrain world's leaves are its patches, seen by the latest terrain pass.
bool RenderWorldActorLeafVisible(kvActor* actor) {
    kvExtBox hint;
    std::int32_t enabled = 0;
    // No hint box, or a disabled one, counts as visible.
    if (!kvActor_GetRenderHintExtBox(actor, &hint, &enabled) || !enabled) return true;
    const kvWorld* world = g_renderWorld.World;
    const kvVector3 centre{(hint.Mins.X + hint.Maxs.X) * 0.5f, (hint.Mins.Y + hint.Maxs.Y) * 0.5f,
                           (hint.Mins.Z + hint.Maxs.Z) * 0.5f};
    if (world->UsesTerrain)
        return kvTerrain_IsLeafVisible(world->Terrain, kvTerrain_GetLeafAtPoint(world->Terrain, &centre)) != 0;
    if (g_renderWorld.Data->NumGFXModels <= 0) return false;
    // A centre that falls in no valid leaf hides the actor.
    const std::int32_t leaf = Vis_FindLeaf(world, g_renderWorld.Data->GFXModels[0].RootNode, &centre);
    const std::vector<WorldLeafRecord>& leafs = g_renderWorld.BSP->Leafs;
    return leaf >= 0 && leaf < static_cast<std::int32_t>(leafs.size()) &&
           leafs[static_cast<std::size_t>(leaf)].VisFrame == world->VisFrame;
}
}  // namespace

void World_RenderActors(kvCamera* Camera) {
    kvWorld* world = g_renderWorld.World;
    // Copy of what the sort and the flag tests need, so the actor array is not read again once the
    // lock is released.
    struct Drawn {
        kvActor* Actor;
        const kvActor_Def* Def;
        std::uint32_t Flags;
    };
    std::vector<Drawn> actors;
    kvVector3 min, max;
    // Without cells or frustum bounds the list stays empty and no actor is drawn.
    if (world->ActorCells && kvCamera_GetFrustumBounds(Camera, &min, &max)) {
        // Other threads add and move actors: the array and the cells are read under the lock,
        // the drawing happens outside it.
        if (world->LockMade) EnterCriticalSection(&world->Lock);
        // The hook runs with the world's lock held.
        if (g_renderWorldActorQueryHook) g_renderWorldActorQueryHook(world);
        CellMap_Query query;
        CellMap_BeginQuery(&query, world->ActorCells, &min, &max);
        for (std::int32_t index = CellMap_NextActor(&query); index >= 0; index = CellMap_NextActor(&query)) {
            if (index >= world->NumActors) break;
            const kvWorld_ActorEntry& entry = world->Actors[index];
            if (!entry.Actor) continue;
            actors.push_back({entry.Actor, entry.Actor->Def, entry.Flags});
        }
        if (world->LockMade) LeaveCriticalSection(&world->Lock);
    }
    // Actors of one definition one after another.
    std::stable_sort(actors.begin(), actors.end(),
                     [](const Drawn& a, const Drawn& b) { return std::less<const kvActor_Def*>()(a.Def, b.Def); });
    for (const Drawn& drawn : actors) {
        // An actor with neither flag is skipped. Flag 0x4 draws it without the leaf test, while
        // 0x1 alone makes it pass that test first.
        if (!(drawn.Flags & (0x1 | 0x4))) continue;
        if (!(drawn.Flags & 0x4) && !RenderWorldActorLeafVisible(drawn.Actor)) continue;
        kvActor_SetRenderFlags(drawn.Actor, (drawn.Flags & 0x10) ? 32 : 0);
        kvActor_Render(drawn.Actor, g_renderWorld.Engine, world, Camera);
    }
}

bool World_RenderBSP(kvEngine* Engine, kvWorld* World, kvCamera* Camera, kvFrustum* Frustum) {
    (void)Engine;
    (void)Frustum;
    DRV_Driver* driver = g_renderWorld.Driver;
    const KBSP_Data& data = *g_renderWorld.Data;
    if (!RenderWorldBracket(driver->BeginWorld, 22)) return false;
    // Kept because entering model space overwrites the camera.
    const kvTransform cameraToWorld = *kvCamera_GetTransform(Camera);
    RenderWorldEnterModelSpace(g_renderWorld.BSP->Models[0], cameraToWorld);
    // The near plane (plane 0) is left to the driver for the static world.
    World_RenderNode(data.GFXModels[0].RootNode, RenderWorldAllPlanes(g_renderWorld.WorldFrustum) & ~1u);
    const bool ended = RenderWorldBracket(driver->EndWorld, 23);
    // Restored before the result is looked at, so a refused EndWorld also leaves the camera in
    // world space.
    kvCamera_SetTransform(Camera, &cameraToWorld);
    if (!ended) return false;
    if (!World_RenderModels(Camera)) return false;

    if (driver->SetPassState) driver->SetPassState(0, 3, 128);  // the actors' alpha reference
    // The walks left WorldFrustum in the space of the last model entered, so it is set back to
    // world space before the actors.
    kvFrustum_TransformToWorldSpace(&g_renderWorld.CameraFrustum, Camera, &g_renderWorld.WorldFrustum);
    if (!RenderWorldBracket(driver->BeginActors, 26)) return false;
    World_RenderActors(Camera);
    if (!RenderWorldBracket(driver->EndActors, 27)) return false;
    if (driver->SetPassState) driver->SetPassState(0, 3, 64);

    // A world with terrain needs it when a no-draw face was met or when no face went straight to
    // the driver.
    if (World->Terrain) World->TerrainNeeded = (g_renderWorld.SawNoDrawFace || !g_renderWorld.DrewDirectly) ? 1 : 0;

    kvCamera_SetRenderView(Camera);
    World_SetDriverCamera(driver, Camera, 1);
    User_SetupWorld(g_renderWorld.Engine, World, Camera, &g_renderWorld.CameraFrustum);
    // Leaves were added near first, so going backwards draws the far ones first, as blending
    // needs.
    for (std::int32_t i = g_renderWorld.NumLeafs - 1; i >= 0; --i)
        if (g_renderWorld.Leafs[i].Kind == 1) User_RenderLeafPolys(g_renderWorld.Leafs[i].Polys);
    g_renderWorld.NumLeafs = 0;
    return true;
}

// Resets what the last frame collected and points the context at this world. Engine and World must
// not be null, but BSP, Data and Driver may be; kvWorld_Render checks those afterwards.
void World_BeginRenderContext(kvEngine* Engine, kvWorld* World, kvCamera* Camera) {
    RenderWorldContext& context = g_renderWorld;
    context.SawNoDrawFace = false;
    context.DrewDirectly = false;
    context.NumLeafs = 0;
    context.Engine = Engine;
    context.World = World;
    context.BSP = World->BSP;
    context.Data = World->BSPData;
    context.Driver = Engine->Driver;
    context.Camera = Camera;
    World_SetRenderEngine(Engine);
    World_SetRenderWorld(World);
    World_SetRenderBSP(World->BSPData);
    kvFrustum_SetFromCamera(&context.CameraFrustum, Camera);
    kvFrustum_TransformToWorldSpace(&context.CameraFrustum, Camera, &context.WorldFrustum);
    context.Eye = *kvCamera_GetPosition(Camera);
}

// Points into the live context, so the contents change as the pass moves between model spaces.
kvFrustum* World_GetRenderFrustum() { return &g_renderWorld.WorldFrustum; }
// Zero again after a frame, whether it finished or failed.
std::int32_t World_GetLeafListCount() { return g_renderWorld.NumLeafs; }

// Returns false for null arguments, a failed light setup or a refused bracket; a world with no
// tree to walk still counts as a drawn frame.
bool kvWorld_Render(kvEngine* Engine, kvWorld* World, kvCamera* Camera, float Seconds) {
    if (!Engine || !World || !Camera) return false;
    // Must come first: models and texture entries are stamped and compared with this number during
    // the frame.
    ++World->CurrentFrame;
    World->RenderTime = Seconds;
    // A long run wraps the animation clock instead of overflowing it.
    const double ticks = std::isfinite(Seconds) ? std::trunc(static_cast<double>(Seconds) * 15360.0) : 0.0;
    // 1.5 seconds are 23040 ticks. The limit keeps the conversion to 64 bits defined, and cutting
    // to 32 bits then wraps the clock after about 139810 seconds. Non-finite or larger times give
    // 0.
    World->AnimationTime = std::fabs(ticks) < 9.0e18 ? static_cast<std::int32_t>(static_cast<std::int64_t>(ticks)) : 0;
    World_BeginRenderContext(Engine, World, Camera);
    RenderWorldContext& context = g_renderWorld;
    // Nothing to walk without a tree or a driver; the frame itself is no failure.
    if (!context.BSP || !context.Data || context.Data->NumGFXModels <= 0 || !context.Data->GFXModels ||
        !context.Driver) {
        World->LastWorldToCamera = *kvCamera_GetViewTransform(Camera);
        return true;
    }

    // Comes before the walk, which compares node and face stamps with VisFrame.
    Vis_UpdateWorld(Engine, World, Camera, &context.CameraFrustum);
    if (!Light_SetupFrame(World)) return false;
    if (World->UsesTerrain || !World->Terrain)
        kvWorld_ApplyFog(World, Camera, context.Driver);
    else
        Light_LoadShared(World);  // a world inside a terrain is lit by the terrain world's lights
    if (!World_RenderBSP(Engine, World, Camera, &context.CameraFrustum)) {
        // Leaves gathered before the failure are dropped, since their polygons were not drawn.
        context.NumLeafs = 0;
        return false;
    }
    // An empty model bracket after the pass; its results are ignored and cannot fail the frame.
    if (context.Driver->BeginModels) context.Driver->BeginModels();
    if (context.Driver->EndModels) context.Driver->EndModels();
    World->LastWorldToCamera = *kvCamera_GetViewTransform(Camera);
    return true;
}

// One hook for all worlds; null removes it.
void World_SetActorQueryHook(void (*Hook)(kvWorld* World)) { g_renderWorldActorQueryHook = Hook; }

// The terrain pass: the quadtree culled against the camera frustum and walked back to front,
// node content drawn once per frame, visible patches drawn as one skinned mesh each with
// their tile and the detail texture, then vegetation and the water over low patches.
#include "engine/Terrain/terrain.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/Bitmap/bitmap_driver.h"
#include "engine/Driver/d3d9mesh.h"
#include "engine/Driver/d3d9skinned.h"
#include "engine/Driver/driverng.h"
#include "engine/Driver/drv_driver.h"
#include "engine/Engine/camera.h"
#include "engine/Engine/engine.h"
#include "engine/World/world.h"

namespace {

// The pass numbers are handed to the driver's getRenderPass, so the mesh draw and the water draw
// each set the camera on their own pass.
constexpr std::int32_t TerrainRenderMeshPass = 2;
constexpr std::int32_t TerrainRenderWaterPass = 4;
constexpr std::int32_t TerrainRenderSecondPass = 0x40;
constexpr std::int32_t TerrainRenderMaxDepth = 32;  // far deeper than any grid's tree
constexpr float TerrainRenderWaterColour[4] = {100.0f, 100.0f, 140.0f, 130.0f};

// What one kvTerrain_Render call hands down the tree walk. The pointers are borrowed for that
// call. Driver may be null, in which case the walk still collects the water and vegetation lists
// but draws no patch mesh. Frustum and Eye are in world space.
struct TerrainRenderFrame {
    kvTerrain* Terrain;
    kvTerrain_QuadTree* Tree;
    kvCamera* Camera;
    DRV_Driver* Driver;
    kvFrustum Frustum;
    kvVector3 Eye;
};

// The driver multiplies row vectors from the left: rotation transposed, translation in row 4.
Kv::DriverNG::Matrix4 TerrainRenderMatrixOf(const kvTransform& T) {
    // A row vector (x, y, z, 1) times this gives AX*x + AY*y + AZ*z + Translation.X as its first
    // component, which is why the A axis runs down the first column.
    return Kv::DriverNG::Matrix4{{{T.AX, T.BX, T.CX, 0.0f},
                                  {T.AY, T.BY, T.CY, 0.0f},
                                  {T.AZ, T.BZ, T.CZ, 0.0f},
                                  {T.Translation.X, T.Translation.Y, T.Translation.Z, 1.0f}}};
}

// With row vectors the product applies A first and B second, so a local matrix belongs on the left
// of the view.
Kv::DriverNG::Matrix4 TerrainRenderMultiply(const Kv::DriverNG::Matrix4& A, const Kv::DriverNG::Matrix4& B) {
    // The sums below accumulate into the elements, so the matrix has to start at zero.
    Kv::DriverNG::Matrix4 out{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 4; ++k) out.m[r][c] += A.m[r][k] * B.m[k][c];
    return out;
}

// The camera's view and projection for a pass; Local (null for none) goes before the view.
void TerrainRenderSetPassCamera(DRV_Driver* Driver, kvCamera* Camera, std::int32_t Pass,
                                const Kv::DriverNG::Matrix4* Local = nullptr) {
    auto* system = Driver ? static_cast<Kv::DriverNG::System*>(Driver->System) : nullptr;
    Kv::DriverNG::RenderPass* pass = system ? system->getRenderPass(Pass) : nullptr;
    if (!pass) return;
    float aspect = 1.0f;
    // A target without height (no device yet) keeps the square aspect.
    if (pass->getTargetHeight() > 0)
        aspect = static_cast<float>(pass->getTargetWidth()) / static_cast<float>(pass->getTargetHeight());
    // The angle is taken across the width: x is scaled by f alone and y by f times the aspect. A
    // 90 degree angle gives f = 1, and on an 800 x 600 target y is then scaled by 1.33.
    const float f = 1.0f / std::tan(kvCamera_GetMaxFovAngle(Camera) * 0.5f);
    // The camera looks down -z. For a point at distance d in front, w becomes d and depth (d - 2)
    // / d: 0 at d = 2, 0.99 at d = 200, approaching 1 without a far plane. Changing the -2 moves
    // the near limit.
    const Kv::DriverNG::Matrix4 projection{{{f, 0, 0, 0}, {0, f * aspect, 0, 0}, {0, 0, -1, -1}, {0, 0, -2, 0}}};
    const Kv::DriverNG::Matrix4 view = TerrainRenderMatrixOf(*kvCamera_GetViewTransform(Camera));
    pass->setTransforms(Local ? TerrainRenderMultiply(*Local, view) : view, projection,
                        TerrainRenderMatrixOf(*kvCamera_GetTransform(Camera)));
}

// False when the box lies wholly behind a plane of the mask; planes it lies wholly in front of
// leave the mask for the subtree.
bool TerrainRenderCull(const kvFrustum& Frustum, const kvVector3& Mins, const kvVector3& Maxs, std::uint32_t* Mask) {
    // An empty mask means an ancestor's box was already in front of all the planes, so the whole
    // subtree is accepted without arithmetic.
    if (*Mask == 0) return true;
    // Flattened so that the corner indexes can pick a side for each axis: 0 to 2 are the minimums,
    // 3 to 5 the maximums.
    const float box[6] = {Mins.X, Mins.Y, Mins.Z, Maxs.X, Maxs.Y, Maxs.Z};
    const std::int32_t planes = std::clamp(Frustum.NumPlanes, 0, kvFrustum_MaxPlanes);
    for (std::int32_t i = 0; i < planes; ++i) {
        const std::uint32_t bit = 1u << i;
        if (!(*Mask & bit)) continue;
        const kvFrustumPlane& plane = Frustum.Planes[i];
        const std::int32_t* c = Frustum.CornerIndexes[i];
        // The first three indexes must name the corner farthest along the plane's normal. If even
        // that corner is not in front, no part of the box is. With normal (1, 0, 0) and distance
        // 10, a box from x = 5 to 10 gives 0 and is culled.
        const float far = plane.Normal.X * box[c[0]] + plane.Normal.Y * box[c[1]] + plane.Normal.Z * box[c[2]] -
                          plane.Distance;
        if (far <= 0.0f) return false;
        // The last three indexes name the opposite corner. With the same plane, a box from x = 12
        // to 20 gives 2 here and drops the bit, while one from 5 to 20 gives -5 and is tested
        // again at its children.
        const float near = plane.Normal.X * box[c[3]] + plane.Normal.Y * box[c[4]] + plane.Normal.Z * box[c[5]] -
                           plane.Distance;
        if (near >= 0.0f) *Mask &= ~bit;
    }
    return true;
}

// Children back to front: far in x and z, near x far z, far x near z, near in both.
void TerrainRenderChildOrder(const kvTerrain_Node& Node, const kvVector3& Eye, std::int32_t Out[4]) {
    // Children: (low x, low z), (low x, high z), (high x, low z), (high x, high z).
    const std::int32_t farX = Node.Split.X > Eye.X ? 1 : 0, farZ = Node.Split.Z > Eye.Z ? 1 : 0;
    auto child = [&Node](std::int32_t highX, std::int32_t highZ) { return Node.Children[highX * 2 + highZ]; };
    Out[0] = child(farX, farZ);
    Out[1] = child(1 - farX, farZ);
    Out[2] = child(farX, 1 - farZ);
    Out[3] = child(1 - farX, 1 - farZ);
}

// A leaf keeps its patch in the first child slot as -1 - patch: patch 0 is stored as -1 and patch
// 7 as -8. An inner node's first child must therefore not be negative.
bool TerrainRenderIsLeaf(const kvTerrain_Node& Node) { return Node.Children[0] < 0; }

// A child index that can be walked: inside the node list and after its parent (depth first),
// so that a damaged tree can neither read outside it nor loop.
bool TerrainRenderChildOk(const kvTerrain_QuadTree& Tree, std::int32_t Parent, std::int32_t Child) {
    return Child > Parent && Child < static_cast<std::int32_t>(Tree.Nodes.size());
}

// Uses the bitmap already held in the tile slot and asks kvTerrain_GetTile when the slot is empty.
// A tile number out of range yields null, and the patch is then drawn with a null tile texture.
kvBitmap* TerrainRenderTile(kvTerrain* Terrain, std::int32_t Tile) {
    if (Tile < 0 || Tile >= kvTerrain_NumTiles) return nullptr;
    if (Terrain->Tiles[Tile]) return Terrain->Tiles[Tile];
    return kvTerrain_GetTile(Terrain, Tile);
}

// The level-0 mesh in the driver's skinned-mesh layout; false when the lists are unusable.
bool TerrainRenderBuildVertices(const kvTerrain* Terrain, const kvTerrain_Patch& Patch,
                                std::vector<SHADER_SkinnedMeshVertex>* Vertices,
                                std::vector<std::uint16_t>* Indices) {
    const std::vector<std::uint16_t>& ids = Patch.Vertices[0];
    const std::vector<std::uint16_t>& stored = Patch.Indices[0];
    // The counts stored in the patch are not relied on beyond the real length of the lists, and
    // the index count is cut to whole triangles: 20 indexes become 18.
    const std::size_t count = std::min<std::size_t>(ids.size(), Patch.VertexCount[0]);
    const std::size_t indexCount = std::min<std::size_t>(stored.size(), Patch.IndexCount[0]) / 3 * 3;
    Vertices->assign(count, SHADER_SkinnedMeshVertex{});
    Indices->clear();
    std::vector<kvTerrainNormalVertex> normals(count);
    for (std::size_t i = 0; i < count; ++i) {
        // A vertex id packs the row in the high byte and the column in the low byte: 0x0503 is row
        // 5, column 3. Both may equal kvTerrain_PatchCells, since a patch has one more sample than
        // cells along each side.
        const std::int32_t column = ids[i] & 0xFF, row = ids[i] >> 8;
        if (column > kvTerrain_PatchCells || row > kvTerrain_PatchCells) return false;
        const std::int32_t x = Patch.X0 + column, z = Patch.Z0 + row;
        // Patch coordinates are centred on the world origin while samples count from the grid's
        // corner. In a grid 64 wide, x = -32 reads sample column 0.
        const std::uint16_t sample = kvTerrain_SampleAt(Terrain, x + Terrain->Width / 2, z + Terrain->Height / 2);
        SHADER_SkinnedMeshVertex& v = (*Vertices)[i];
        v.x = static_cast<float>(x) * Terrain->CellSizeX;
        // Heights are stored in quarter units, so a sample of 100 stands 25 units high. The
        // vegetation code uses the same factor, and the two must agree for actors to stand on the
        // ground.
        v.y = static_cast<float>(sample) * 0.25f;
        v.z = static_cast<float>(z) * Terrain->CellSizeZ;
        v.colour = 0xFFFFFFFFu;
        v.u0 = static_cast<float>(column) * Patch.UScale + Patch.UOffset;
        v.v0 = static_cast<float>(row) * Patch.VScale + Patch.VOffset;
        normals[i].Position = {v.x, v.y, v.z};
        // The normal starts at zero because each triangle sharing the vertex adds its own share
        // below.
        normals[i].Normal = {0.0f, 0.0f, 0.0f};
    }
    Indices->reserve(indexCount);
    for (std::size_t t = 0; t + 3 <= indexCount; t += 3) {
        // Stored apex, second end, first end: handed over first end, second end, apex.
        const std::uint16_t a = stored[t + 2], b = stored[t + 1], c = stored[t];
        // An index past the vertex list would write outside the normals, so one bad index rejects
        // the whole mesh.
        if (a >= count || b >= count || c >= count) return false;
        Indices->push_back(a);
        Indices->push_back(b);
        Indices->push_back(c);
        // Each corner c of the rotations of (a, b, c) takes (b - c) x (a - c): upwards.
        kvVector3_AddAngleWeightedNormal(&normals[b].Position, &normals[a].Position, &normals[c]);
        kvVector3_AddAngleWeightedNormal(&normals[c].Position, &normals[b].Position, &normals[a]);
        kvVector3_AddAngleWeightedNormal(&normals[a].Position, &normals[c].Position, &normals[b]);
    }
    // The sums are brought to unit length. A vertex that no triangle uses still has a zero sum,
    // and it gets the straight-up normal instead of a division by zero.
    for (std::size_t i = 0; i < count; ++i) {
        kvVector3 n = normals[i].Normal;
        const float length = kvVector3_Length(&n);
        if (length > 0.0f && std::isfinite(length))
            kvVector3_Scale(&n, 1.0f / length, &n);
        else
            n = {0.0f, 1.0f, 0.0f};
        (*Vertices)[i].nx = n.X;
        (*Vertices)[i].ny = n.Y;
        (*Vertices)[i].nz = n.Z;
    }
    return true;
}

// Brings a patch's driver mesh to a drawable state in two steps: the mesh is created once, then
// filled while Uploaded is 0. A failed fill leaves the empty mesh in place, so the next draw
// retries the fill alone. False means the patch must not be drawn now.
bool TerrainRenderUpload(const TerrainRenderFrame& F, const kvTerrain_Patch& Patch, kvTerrain_PatchGPU& Gpu) {
    DRV_Driver* driver = F.Driver;
    if (!Gpu.Mesh) {
        // Destroy is required up front as well, because a failed allocation below has to give the
        // new mesh back.
        if (!driver->SkinnedMesh_Create || !driver->SkinnedMesh_Destroy || !driver->SkinnedMesh_Alloc) return false;
        void* mesh = driver->SkinnedMesh_Create(2);
        if (!mesh) return false;
        // Room is reserved from the patch's own counts. The lists built later are clamped to those
        // counts and so cannot outgrow it.
        if (!driver->SkinnedMesh_Alloc(mesh, Patch.VertexCount[0], Patch.IndexCount[0], 0, 1, 1)) {
            driver->SkinnedMesh_Destroy(mesh);
            return false;
        }
        // The vertices are already in world space, so the single bone the section refers to must
        // leave them where they are.
        static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        if (driver->SkinnedMesh_SetBones) driver->SkinnedMesh_SetBones(mesh, 0, 1, identity);
        Gpu.Mesh = mesh;
        Gpu.Uploaded = 0;
    }
    // While Uploaded stays set the samples are not read again, so changed heights reach the screen
    // only after it has been cleared.
    if (Gpu.Uploaded) return true;
    std::vector<SHADER_SkinnedMeshVertex> vertices;
    std::vector<std::uint16_t> indices;
    if (!TerrainRenderBuildVertices(F.Terrain, Patch, &vertices, &indices)) return false;
    if (!driver->SkinnedMesh_SetVertices || !driver->SkinnedMesh_SetIndices) return false;
    driver->SkinnedMesh_SetVertices(Gpu.Mesh, static_cast<std::int32_t>(vertices.size()), vertices.data());
    // One section with one sub-batch covers the complete index list, since a patch has a single
    // texture set.
    SkinnedMeshSection section{};
    section.startIndex = 0;
    section.indexCount = static_cast<std::uint16_t>(indices.size());
    section.boneCount = 1;
    section.part = 0;
    section.subBatchCount = 1;
    section.subBatches[0] = {0, 1, 0, section.indexCount};
    driver->SkinnedMesh_SetIndices(Gpu.Mesh, static_cast<std::int32_t>(indices.size()), indices.data(), 0, nullptr,
                                   1, &section, nullptr);
    // Set last, so that any return above leaves the patch marked as still to be filled.
    Gpu.Uploaded = 1;
    return true;
}

void TerrainRenderDrawMesh(const TerrainRenderFrame& F, const kvTerrain_Patch& Patch, kvTerrain_PatchGPU& Gpu) {
    if (Patch.IndexCount[0] == 0 || Patch.VertexCount[0] == 0) return;  // all holes
    DRV_Driver* driver = F.Driver;
    if (!driver || !TerrainRenderUpload(F, Patch, Gpu)) return;
    if (!driver->SkinnedMesh_SetParts || !driver->SkinnedMesh_Render) return;
    kvTerrain* terrain = F.Terrain;
    // The camera is set on the pass before the mesh is submitted to it, so the patch is seen from
    // this frame's view.
    TerrainRenderSetPassCamera(driver, F.Camera, TerrainRenderMeshPass);

    SkinnedMeshDraw draw{};
    kvBitmap* detail = terrain->Details[0];
    // The 1024 bit goes together with the detail texture in the part below: both are present or
    // both are absent.
    draw.flags = 16u | (detail ? 1024u : 0u);
    const kvWorld* world = terrain->World;
    // Full light level 255 gives 0.5, the same as having no world; 128 gives about 0.25, and a
    // negative level counts as 0.
    const float ambient = world ? static_cast<float>(std::max(world->LightLevel, 0)) / 255.0f * 0.5f : 0.5f;
    draw.ambient[0] = draw.ambient[1] = draw.ambient[2] = ambient;
    draw.ambient[3] = 1.0f;
    // Without a world the sun colour and direction keep the values the draw record was initialised
    // with.
    if (world) {
        std::copy(world->LightColour, world->LightColour + 4, draw.sun);
        draw.lightDirection[0] = world->LightDirection.X;
        draw.lightDirection[1] = world->LightDirection.Y;
        draw.lightDirection[2] = world->LightDirection.Z;
    }
    kvBitmap* tile = TerrainRenderTile(terrain, Patch.Tile);
    SkinnedMeshPart part{tile ? kvBitmap_GetTHandle(tile) : nullptr, detail ? kvBitmap_GetTHandle(detail) : nullptr,
                         {1.0f, 1.0f, 1.0f, 1.0f}};
    driver->SkinnedMesh_SetParts(Gpu.Mesh, 0, 1, &part);
    // The state is switched on for this one draw and switched back right after it, so that later
    // draws in the pass do not inherit it.
    if (driver->SetPassState) driver->SetPassState(2, 2, 1);
    driver->SkinnedMesh_Render(Gpu.Mesh, &draw);
    if (driver->SetPassState) driver->SetPassState(2, 2, 0);
}

// Handles one visible patch: draws its mesh, then notes it for the water and vegetation that
// kvTerrain_RenderVegetation draws later. The lists are filled even if the mesh could not be
// drawn.
void TerrainRenderPatch(const TerrainRenderFrame& F, std::int32_t PatchIndex) {
    kvTerrain_QuadTree& tree = *F.Tree;
    // The number comes from a leaf of the tree, and it must be valid for the patches and their
    // driver data alike, as both are indexed with it.
    if (PatchIndex < 0 || PatchIndex >= static_cast<std::int32_t>(tree.Patches.size()) ||
        PatchIndex >= static_cast<std::int32_t>(tree.PatchGPU.size()))
        return;
    const kvTerrain_Patch& patch = tree.Patches[static_cast<std::size_t>(PatchIndex)];
    TerrainRenderDrawMesh(F, patch, tree.PatchGPU[static_cast<std::size_t>(PatchIndex)]);

    // More water patches than the list holds in one frame: the farthest ones go without.
    if ((patch.Flags & kvTerrain_PatchUnderWater) && tree.WaterList.size() < kvTerrain_WaterListSize)
        tree.WaterList.push_back(PatchIndex);
    // The middle of the patch in world units: X0 = 0 and X1 = 32 with cells of 64 give 1024.
    const float cx = (static_cast<float>(patch.X0) + static_cast<float>(patch.X1)) * tree.CellSizeX * 0.5f;
    const float cz = (static_cast<float>(patch.Z0) + static_cast<float>(patch.Z1)) * tree.CellSizeZ * 0.5f;
    // Sixteen cells from the middle of the patch to its edge, plus the 1400 units at which
    // terrainveg_DrawActors has faded actors out. With cells of 64 that is 2424. A longer fade
    // distance there needs a larger reach here.
    const float reach = 16.0f * tree.CellSizeX + 1400.0f;
    const kvTerrain_VegetationList* list = static_cast<std::size_t>(PatchIndex) < tree.VegetationLists.size()
                                               ? tree.VegetationLists[static_cast<std::size_t>(PatchIndex)]
                                               : nullptr;
    // Tested per axis, so the reach is a square around the eye. Patches are appended in walk
    // order, far to near, and the vegetation pass relies on that order for its blending.
    if (list && list->Count > 0 && std::fabs(cx - F.Eye.X) < reach && std::fabs(cz - F.Eye.Z) < reach &&
        tree.VisibleVegetation.size() < kvTerrain_VisibleVegetationSize)
        tree.VisibleVegetation.push_back(PatchIndex);
}

// The first pass: leaves mark their patches seen, nodes draw their content after their
// children, all against the box raised to the sky so that tall content is not culled.
void TerrainRenderFirstPass(TerrainRenderFrame& F, std::int32_t NodeIndex, std::uint32_t Mask, std::int32_t Depth) {
    // Mask is this call's own copy: bits cleared by the cull hold for the children below but not
    // for the node's siblings.
    kvTerrain_QuadTree& tree = *F.Tree;
    if (Depth > TerrainRenderMaxDepth) return;
    kvTerrain_Node& node = tree.Nodes[static_cast<std::size_t>(NodeIndex)];
    kvVector3 mins = node.Mins, maxs = node.Maxs;
    mins.Y = 0.0f;
    maxs.Y = 99000.0f;
    if (!TerrainRenderCull(F.Frustum, mins, maxs, &Mask)) return;
    if (TerrainRenderIsLeaf(node)) {
        // Undoes the leaf encoding: a stored -8 gives patch 7. The result cannot be negative, so
        // the upper bound is the one left to check.
        const std::int32_t patch = -1 - node.Children[0];
        if (patch < static_cast<std::int32_t>(tree.PatchGPU.size()))
            tree.PatchGPU[static_cast<std::size_t>(patch)].Frame = tree.Frame;
    } else {
        std::int32_t order[4];
        TerrainRenderChildOrder(node, F.Eye, order);
        for (std::int32_t child : order)
            if (TerrainRenderChildOk(tree, NodeIndex, child)) TerrainRenderFirstPass(F, child, Mask, Depth + 1);
    }
    kvTerrain_Node& self = tree.Nodes[static_cast<std::size_t>(NodeIndex)];
    kvTerrain_RenderNodeContent(F.Terrain, &self, F.Camera, &F.Frustum);
    // Tells the second pass that this node's content is done. A node culled above keeps 0 and can
    // still get its content there.
    self.Drawn = 1;
}

// The second pass draws the patches; content only of nodes the first pass did not reach.
void TerrainRenderSecondPassWalk(TerrainRenderFrame& F, std::int32_t NodeIndex, std::uint32_t Mask,
                                 std::int32_t Flags, std::int32_t Depth) {
    kvTerrain_QuadTree& tree = *F.Tree;
    if (Depth > TerrainRenderMaxDepth) return;
    kvTerrain_Node& node = tree.Nodes[static_cast<std::size_t>(NodeIndex)];
    // The real box is used here, tighter than the raised one, so a patch marked as seen by the
    // first pass may still not be drawn. A box reaching outside 0 to 99000 in height can pass here
    // after failing there.
    if (!TerrainRenderCull(F.Frustum, node.Mins, node.Maxs, &Mask)) return;
    const bool drawnBefore = node.Drawn != 0;
    if (!drawnBefore) Flags &= ~TerrainRenderSecondPass;
    if (TerrainRenderIsLeaf(node)) {
        TerrainRenderPatch(F, -1 - node.Children[0]);
    } else {
        std::int32_t order[4];
        TerrainRenderChildOrder(node, F.Eye, order);
        for (std::int32_t child : order)
            if (TerrainRenderChildOk(tree, NodeIndex, child))
                TerrainRenderSecondPassWalk(F, child, Mask, Flags, Depth + 1);
    }
    // Content follows the children, so a leaf's patch is drawn before the content standing on it.
    kvTerrain_Node& self = tree.Nodes[static_cast<std::size_t>(NodeIndex)];
    if (!drawnBefore) {
        kvTerrain_RenderNodeContent(F.Terrain, &self, F.Camera, &F.Frustum);
        self.Drawn = 1;
    }
}

// Draws one water quad for each patch noted by the last kvTerrain_Render. It depends on that call
// for the list and for the time.
void TerrainRenderWater(kvTerrain* Terrain, kvCamera* Camera) {
    kvTerrain_QuadTree* tree = Terrain->QuadTree;
    if (!tree) return;
    DRV_Driver* driver = Terrain->Engine ? Terrain->Engine->Driver : nullptr;
    if (driver && driver->RenderWater && !tree->WaterList.empty()) {
        const kvVector3 eye = *kvCamera_GetPosition(Camera);
        // The time wraps each minute, which keeps the number small: 125.5 seconds becomes 5.5. A
        // negative time counts as 0.
        const float seconds = std::fmod(std::max(Terrain->LastRenderTime, 0.0f), 60.0f);
        for (std::int32_t index : tree->WaterList) {
            if (index < 0 || index >= static_cast<std::int32_t>(tree->Patches.size())) continue;
            const kvTerrain_Patch& patch = tree->Patches[static_cast<std::size_t>(index)];
            // Sixteen cells in from the low edge is the middle of a quad 32 cells wide, matching
            // the size given below.
            const float cx = static_cast<float>(patch.X0 + 16) * tree->CellSizeX;
            const float cz = static_cast<float>(patch.Z0 + 16) * tree->CellSizeZ;
            // The driver's water quad spans -1 ... 1 in its x and y with its height in z, and
            // the record gives the camera in that space: x, z and y about the patch centre
            // on the water. The quad is put there, on the water plane over the patch.
            const Kv::DriverNG::Matrix4 onWater{
                {{1, 0, 0, 0}, {0, 0, 1, 0}, {0, 1, 0, 0}, {cx, Terrain->WaterLevel, cz, 1}}};
            // The placement travels in the pass's transform and not in the record, so it has to be
            // set again before each patch's draw.
            TerrainRenderSetPassCamera(driver, Camera, TerrainRenderWaterPass, &onWater);
            const float size = 32.0f * tree->CellSizeX;
            const D3D9_WaterRecord water{eye.X - cx,
                                         eye.Y - Terrain->WaterLevel,
                                         eye.Z - cz,
                                         size,
                                         size,
                                         TerrainRenderWaterColour[0],
                                         TerrainRenderWaterColour[1],
                                         TerrainRenderWaterColour[2],
                                         TerrainRenderWaterColour[3],
                                         seconds,
                                         0.36f,
                                         0.48f};
            driver->RenderWater(&water);
        }
    }
    // Emptied even when there is no driver function to draw with, so a second call in the same
    // frame draws no water twice.
    tree->WaterList.clear();
}

}  // namespace

// Runs the terrain part of a frame and leaves the water and vegetation lists for
// kvTerrain_RenderVegetation, which has to be called after it. False means a null argument; a
// terrain without a tree or without nodes counts as done.
bool kvTerrain_Render(kvTerrain* Terrain, kvCamera* Camera, float Seconds, std::int32_t Flags) {
    if (!Terrain || !Camera) return false;
    TerrainRenderFrame frame{};
    frame.Terrain = Terrain;
    frame.Camera = Camera;
    kvFrustum cameraSpace{};
    // The order matters: the planes are taken in camera space, moved to world space, and only then
    // get their corner indexes, because TerrainRenderCull compares them with boxes in world space.
    kvFrustum_SetFromCamera(&cameraSpace, Camera);
    kvFrustum_TransformToWorldSpace(&cameraSpace, Camera, &frame.Frustum);
    kvFrustum_SetCornerIndexes(&frame.Frustum);
    Terrain->LastRenderTime = Seconds;
    kvTerrain_QuadTree* tree = Terrain->QuadTree;
    if (!tree) return true;
    frame.Tree = tree;
    frame.Driver = Terrain->Engine ? Terrain->Engine->Driver : nullptr;
    frame.Eye = *kvCamera_GetPosition(Camera);

    const std::int32_t planes = std::clamp(frame.Frustum.NumPlanes, 0, kvFrustum_MaxPlanes);
    // One bit for each plane: 6 planes give 0x3F, and no planes give 0, which culls nothing.
    // Shifting a 32-bit value by 32 is undefined, hence the separate case.
    const std::uint32_t mask = planes >= 32 ? 0xFFFFFFFFu : (1u << planes) - 1u;
    // Both lists belong to one frame. Without clearing them, patches seen earlier would be drawn
    // again and the size limits would soon be reached.
    tree->WaterList.clear();
    tree->VisibleVegetation.clear();
    // Advanced before the walk, so that a patch stamped with this number can be told from one seen
    // in the previous frame.
    ++tree->Frame;
    // Content is drawn once a frame: the drawn flags start clear in every pass.
    for (kvTerrain_Node& node : tree->Nodes) node.Drawn = 0;
    // The walk starts at node 0 without a check of its own, so an empty tree has to stop here.
    if (tree->Nodes.empty()) return true;

    // The first walk must be finished before the second begins, since the drawn flags it leaves
    // decide which nodes still need content. Both start from the root with the full mask.
    TerrainRenderFirstPass(frame, 0, mask, 0);
    TerrainRenderSecondPassWalk(frame, 0, mask, Flags | TerrainRenderSecondPass, 0);

    // An empty light set is left with the driver, so that whatever is drawn next does not pick up
    // lights from the node content.
    if (frame.Driver && frame.Driver->SetLights) {
        const D3D9_LightSetRecord none{};
        frame.Driver->SetLights(&none);
    }
    return true;
}

// The blended part of the frame, drawn from the lists the last kvTerrain_Render left. Vegetation
// comes first and the water is laid over it.
bool kvTerrain_RenderVegetation(kvTerrain* Terrain, kvCamera* Camera) {
    if (!Terrain || !Camera) return false;
    kvTerrain_VegetationPass(Terrain, Camera);
    TerrainRenderWater(Terrain, Camera);
    return true;
}

// Gives up what the driver holds for the terrain but keeps the patches and vegetation records. The
// next draw finds no mesh and creates and fills it again, so this can be called whenever the
// driver's data has to go.
void kvTerrain_ReleaseDriverData(kvTerrain* Terrain) {
    if (!Terrain || !Terrain->QuadTree) return;
    kvTerrain_QuadTree& tree = *Terrain->QuadTree;
    DRV_Driver* driver = Terrain->Engine ? Terrain->Engine->Driver : nullptr;
    for (kvTerrain_PatchGPU& gpu : tree.PatchGPU) {
        if (gpu.Mesh && driver && driver->SkinnedMesh_Destroy) driver->SkinnedMesh_Destroy(gpu.Mesh);
        // Both fields are reset together: a null mesh makes TerrainRenderUpload create a new one,
        // and the cleared flag makes it send the vertices.
        gpu.Mesh = nullptr;
        gpu.Uploaded = 0;
    }
    for (kvTerrain_Patch& patch : tree.Patches) {
        patch.Byte104 = 255;
        patch.Byte105 = patch.Byte106 = 0;
        patch.Word108 = 0;
        patch.Word112 = 0;
    }
    kvTerrain_VegetationReleaseDriverData(Terrain, &tree);
}

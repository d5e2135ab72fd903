// Vegetation areas: grass clumps built once per area into one driver buffer, and actors
// scattered per block from random numbers re-seeded per block, so that every frame shows
// the same clumps and the same actors without storing them.
#include <algorithm>
#include <cmath>
#include <new>

#include "engine/Actor/actor.h"
#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/bitmap_driver.h"
#include "engine/Driver/d3d9mesh.h"
#include "engine/Driver/drv_driver.h"
#include "engine/Engine/camera.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/vecmath.h"
#include "engine/Terrain/terrain.h"
#include "engine/World/light.h"
#include "engine/World/world.h"
#include "platform/crt/crt.h"

namespace {

// Radius of the pieces a large grass area is cut into, and also the spacing of their lattice, so
// neighbouring pieces overlap.
constexpr float terrainveg_PieceRadius = 500.0f;
// Slightly above the piece radius, so that an area of radius 500 stays in one piece despite
// rounding.
constexpr float terrainveg_SplitRadius = 500.1f;
// Vegetation is decided for blocks of 4 x 4 cells; a patch side of 32 cells has 8 of them.
constexpr std::int32_t terrainveg_BlockCells = 4;
constexpr std::int32_t terrainveg_VertexKind = 25;
// Position, an upward normal and a texture coordinate: 3 + 3 + 2 floats. The vertex loop in
// terrainveg_BuildGrass writes exactly this many.
constexpr std::int32_t terrainveg_FloatsPerVertex = 8;
// 8 vertices and 12 indices a clump; the driver counts both in 16 bits.
constexpr std::int32_t terrainveg_MaxClumps = 65535 / 12;
constexpr std::uint32_t terrainveg_DrawFlags = 9;  // keep alpha, no depth write
constexpr float terrainveg_Pi = 3.14159265358979f;

DRV_Driver* terrainveg_Driver(const kvTerrain* Terrain) {
    return Terrain->Engine ? Terrain->Engine->Driver : nullptr;
}

// The integer part of a value the caller knows is not negative, held to a range that
// cannot overflow.
std::int32_t terrainveg_Int(float Value) { return static_cast<std::int32_t>(std::min(Value, 1.0e9f)); }

// Patches per row of the square patch grid. When the tree does not give it, the smallest power of
// two whose square holds all patches is used: 16 patches give 4, and 17 give 8.
std::int32_t terrainveg_PatchSide(const kvTerrain_QuadTree& Tree) {
    if (Tree.PatchSide > 0) return Tree.PatchSide;
    std::int32_t side = 1;
    while (side * side < Tree.NumPatches) side *= 2;
    return side;
}

// A fixed seed per record index, spread so that neighbouring records do not share sequences.
std::uint32_t terrainveg_Identity(std::size_t Index) {
    // Adding 1 keeps record 0 from a seed of zero. The product wraps in 32 bits, and as the
    // multiplier is odd, different indexes still get different seeds.
    return static_cast<std::uint32_t>(Index + 1) * 0x9E3779B1u;
}

// Adds a record number to a patch's list, creating the list on first use and updating the caller's
// slot through the reference. Room grows 4, 8, 16 and so on. When memory runs out it returns false
// and the earlier entries stay intact. kvTerrain_VegetationDestroy frees both the array and the
// list.
bool terrainveg_ListAppend(kvTerrain_VegetationList*& List, std::int32_t Record) {
    if (!List) {
        List = new (std::nothrow) kvTerrain_VegetationList{0, 0, nullptr};
        if (!List) return false;
    }
    if (List->Count == List->Capacity) {
        const std::int32_t capacity = std::max(4, List->Capacity * 2);
        auto* records = new (std::nothrow) std::int32_t[static_cast<std::size_t>(capacity)];
        if (!records) return false;
        std::copy(List->Records, List->Records + List->Count, records);
        delete[] List->Records;
        List->Records = records;
        List->Capacity = capacity;
    }
    List->Records[List->Count++] = Record;
    return true;
}

// Lists the record in every patch the circle's square reaches. Columns and rows are
// counted in the tree's patches per row, so a grid that is not 32 x 2^k wide still maps
// each patch to its own list, and nothing beyond the last patch is listed.
bool terrainveg_ListInPatches(kvTerrain* Terrain, kvTerrain_QuadTree& Tree, std::int32_t Record) {
    const kvTerrain_Vegetation& v = Tree.Vegetation[static_cast<std::size_t>(Record)];
    const std::int32_t side = terrainveg_PatchSide(Tree);
    // The table only grows, and new slots are null, which readers take as no vegetation.
    if (Tree.VegetationLists.size() < static_cast<std::size_t>(side) * static_cast<std::size_t>(side))
        Tree.VegetationLists.resize(static_cast<std::size_t>(side) * static_cast<std::size_t>(side), nullptr);
    // Turns the circle's extent on one axis into patch numbers, the first included and the last
    // excluded. Centre 0, radius 500, cells of 64 and 64 samples span cells 24 to 39, which with
    // 32-cell patches are patches 0 and 1. A circle entirely below the grid gives last = 0 and so
    // an empty range.
    auto range = [&](float centre, float cell, std::int32_t samples, std::int32_t* first, std::int32_t* last) {
        const float half = static_cast<float>(samples / 2);
        const float low = (centre - v.Radius) / cell + half;
        const float high = (centre + v.Radius) / cell + half;
        *first = low > 0.0f ? terrainveg_Int(low) / kvTerrain_PatchCells : 0;
        *last = high >= 0.0f ? std::min(side, terrainveg_Int(high) / kvTerrain_PatchCells + 1) : 0;
    };
    // Checked before the range is used, as it divides by the cell size. The record then exists but
    // is listed in no patch and is not drawn.
    if (Terrain->CellSizeX <= 0.0f || Terrain->CellSizeZ <= 0.0f) return true;
    std::int32_t c0, c1, r0, r1;
    range(v.Centre.X, Terrain->CellSizeX, Terrain->Width, &c0, &c1);
    range(v.Centre.Z, Terrain->CellSizeZ, Terrain->Height, &r0, &r1);
    c1 = std::min(c1, side);
    r1 = std::min(r1, side);
    // A record can end up in several lists. Grass guards against repeated drawing with its Pass
    // number, while actors are placed patch by patch and need none.
    for (std::int32_t row = r0; row < r1; ++row)
        for (std::int32_t column = c0; column < c1; ++column)
            if (!terrainveg_ListAppend(Tree.VegetationLists[static_cast<std::size_t>(row * side + column)], Record))
                return false;
    return true;
}

// Stores one area and lists it in the patches it touches. The caller must have checked that the
// tree exists. Returns the record's index, or -1 when memory runs out.
std::int32_t terrainveg_AddArea(kvTerrain* Terrain, const kvVector3& Centre, float Radius, float Height,
                                float Density, kvBitmap* Bitmap, kvActor* Actor, const float* Colour) {
    kvTerrain_QuadTree& tree = *Terrain->QuadTree;
    std::int32_t index = -1;
    // A record with neither bitmap nor actor counts as free and is reused, searching from the end,
    // before the list is made longer.
    for (std::size_t i = tree.Vegetation.size(); i-- > 0;)
        if (!tree.Vegetation[i].Bitmap && !tree.Vegetation[i].Actor) {
            index = static_cast<std::int32_t>(i);
            break;
        }
    if (index < 0) {
        try {
            // Growth can move the records, so references into the list do not survive this call;
            // the patch lists hold indexes for that reason.
            if (tree.Vegetation.size() == tree.Vegetation.capacity())
                tree.Vegetation.reserve(std::max<std::size_t>(16, tree.Vegetation.capacity() * 2));
            tree.Vegetation.emplace_back();
        } catch (const std::bad_alloc&) {
            return -1;
        }
        index = static_cast<std::int32_t>(tree.Vegetation.size() - 1);
    }
    kvTerrain_Vegetation& v = tree.Vegetation[static_cast<std::size_t>(index)];
    // Clears what a reused slot still held, such as old counts, before the new values go in.
    v = kvTerrain_Vegetation{};
    v.Centre = Centre;
    v.Radius = Radius;
    v.RadiusSquared = Radius * Radius;
    v.Height = Height;
    v.Density = Density;
    v.Bitmap = Bitmap;
    v.Actor = Actor;
    // Three components are read from Colour, and white stands in when it is null. The fourth is
    // fixed, as the fade is worked out at draw time.
    for (int i = 0; i < 3; ++i) v.Colour[i] = Colour ? Colour[i] : 255.0f;
    v.Colour[3] = 255.0f;
    // Pass numbers count from 0 upwards, so -1 matches none and the area is free to be drawn in
    // the next pass.
    v.Pass = -1;
    v.Identity = terrainveg_Identity(static_cast<std::size_t>(index));
    if (Bitmap) {
        // For grass the density becomes the number of clumps in the area: density 10 with radius
        // 500 gives 18 * 5 * 0.5 = 45. Actor records keep the density as given.
        v.Density = (Density + 8.0f) * Radius / 100.0f * 0.5f;
        kvBitmap_SetColorKey(Bitmap, 1, 255, 0);
        kvBitmap_SetMipCount(Bitmap, 4);
    }
    if (!terrainveg_ListInPatches(Terrain, tree, index)) return -1;
    return index;
}

// Height at a grid point in patch coordinates, which are centred on the origin; half the grid size
// turns them into sample numbers, and samples are quarter units.
float terrainveg_Sample(const kvTerrain* Terrain, std::int32_t Column, std::int32_t Row) {
    return static_cast<float>(kvTerrain_SampleAt(Terrain, Column + Terrain->Width / 2, Row + Terrain->Height / 2)) *
           0.25f;
}

// Returns a grass record to its unbuilt state. The null buffer is what makes terrainveg_DrawRecord
// build it again. Driver may be null, and the lists are then freed all the same.
void terrainveg_ReleaseGrass(DRV_Driver* Driver, kvTerrain_Vegetation& V) {
    if (V.VertexBuffer && Driver && Driver->DestroyVertexBuffer) Driver->DestroyVertexBuffer(V.VertexBuffer);
    V.VertexBuffer = nullptr;
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    for (auto& list : V.IndexLists) std::vector<std::uint16_t>().swap(list);
    std::vector<float>().swap(V.VertexList);
    V.VertexCount = 0;
    V.IndexCount = 0;
}

// Handed to CreateVertexBuffer as a bare address, so the order and width of these fields must
// match what the driver reads.
struct terrainveg_BufferDescription {
    std::uint16_t VertexCount;
    std::uint16_t Kind;
};

// Creates the clumps of one area, fills its driver buffer and prepares four index orders for
// drawing. False leaves the record without a buffer, and nothing needs undoing.
bool terrainveg_BuildGrass(kvTerrain* Terrain, kvTerrain_Vegetation& V) {
    DRV_Driver* driver = terrainveg_Driver(Terrain);
    if (!driver || !driver->CreateVertexBuffer || !driver->FillVertexBuffer) return false;
    // A density below 1 gives no clumps and ends here, before a buffer is created. Higher values
    // are cut to whole clumps and capped.
    const std::int32_t clumps = V.Density >= 1.0f ? std::min(terrainveg_Int(V.Density), terrainveg_MaxClumps) : 0;
    if (clumps == 0) return false;
    const terrainveg_BufferDescription description{static_cast<std::uint16_t>(clumps * 8),
                                                   static_cast<std::uint16_t>(terrainveg_VertexKind)};
    void* buffer = driver->CreateVertexBuffer(&description, 1);
    if (!buffer) return false;
    V.VertexBuffer = buffer;
    V.Pass = -1;

    std::vector<float>& vertices = V.VertexList;
    std::vector<std::uint16_t> indices;
    vertices.assign(static_cast<std::size_t>(clumps) * 8 * terrainveg_FloatsPerVertex, 0.0f);
    indices.reserve(static_cast<std::size_t>(clumps) * 12);
    // A whole number for the remainder operation below; it is 0 for a radius under 1, where the
    // remainder would divide by zero.
    const std::int32_t spread = V.Radius >= 1.0f ? terrainveg_Int(V.Radius) : 0;
    const float degrees = terrainveg_Pi / 180.0f;
    // Seeding from the record's identity makes a rebuild after a driver release produce the same
    // clumps. The order and number of rand calls below are part of that result.
    crt::srand(V.Identity);
    for (std::int32_t k = 0; k < clumps; ++k) {
        // Below a radius of 1 there is no room to spread: the clumps stand at the centre.
        const int rx = crt::rand(), rz = crt::rand();
        // Steps of 2 over the square around the centre: radius 500 gives offsets from -500 to 498.
        const float x = spread >= 1 ? V.Centre.X - V.Radius + static_cast<float>(rx % spread) * 2.0f : V.Centre.X;
        const float z = spread >= 1 ? V.Centre.Z - V.Radius + static_cast<float>(rz % spread) * 2.0f : V.Centre.Z;
        const float a = static_cast<float>(crt::rand() % 360);
        // The second quad stands 75 to 104 degrees from the first, so a clump forms an irregular
        // cross and is not seen edge-on from both quads at once.
        const float b = a + static_cast<float>(crt::rand() % 30 + 75);
        // Each quad gets its own width factor, from 0.95 to 1.85 in steps of 0.1. With 24 units to
        // either side, that makes quads about 46 to 89 units wide.
        const float s1 = static_cast<float>(crt::rand() % 10) * 0.1f + 0.95f;
        const float s2 = static_cast<float>(crt::rand() % 10) * 0.1f + 0.95f;
        const float d[2][2] = {{std::sin(a * degrees) * s1, std::cos(a * degrees) * s1},
                               {std::sin(b * degrees) * s2, std::cos(b * degrees) * s2}};
        float jitter[4];
        // Up to 15 units of extra height for each of the four upper corners, so that the top edges
        // are uneven.
        for (float& j : jitter) j = static_cast<float>(crt::rand() % 16);
        float* out = vertices.data() + static_cast<std::size_t>(k) * 8 * terrainveg_FloatsPerVertex;
        for (int q = 0; q < 2; ++q) {
            const float lx = x - 24.0f * d[q][0], lz = z - 24.0f * d[q][1];
            const float rxp = x + 24.0f * d[q][0], rzp = z + 24.0f * d[q][1];
            // Each end takes the ground height at its own position, so the quad follows a slope.
            // The 8 units sink the lower edge into the ground and hide gaps.
            const float lowLeft = kvTerrain_GetHeight(Terrain, lx, lz) - 8.0f;
            const float lowRight = kvTerrain_GetHeight(Terrain, rxp, rzp) - 8.0f;
            // Low left, low right, high right, high left, the order the index pattern below
            // expects. The texture runs twice across the width, with 1 at the root and 0 at the
            // tip.
            const float corners[4][5] = {
                {lx, lowLeft, lz, 0.0f, 1.0f},
                {rxp, lowRight, rzp, 2.0f, 1.0f},
                {rxp, lowRight + V.Height + jitter[q * 2], rzp, 2.0f, 0.0f},
                {lx, lowLeft + V.Height + jitter[q * 2 + 1], lz, 0.0f, 0.0f},
            };
            for (const auto& c : corners) {
                out[0] = c[0];
                out[1] = c[1];
                out[2] = c[2];
                // The normal points straight up whatever way the quad faces, so both quads of a
                // clump are lit alike.
                out[3] = 0.0f;
                out[4] = 1.0f;
                out[5] = 0.0f;
                out[6] = c[3];
                out[7] = c[4];
                out += terrainveg_FloatsPerVertex;
            }
        }
        const auto v = static_cast<std::uint16_t>(k * 8);
        // Two triangles for each quad: 0, 1, 2 and 0, 2, 3 for the first, and the same pattern
        // from 4 for the second. Clump 3 starts at vertex 24.
        for (std::uint16_t i : {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}) indices.push_back(static_cast<std::uint16_t>(v + i));
    }

    // Four orders of the clumps, by the midpoint of each clump's first two vertices.
    std::vector<std::int32_t> order(static_cast<std::size_t>(clumps));
    // The first two vertices are the lower ends of the first quad, at equal distance from the
    // clump's position, so their midpoint is that position on the chosen axis.
    auto key = [&](std::int32_t k, int axis) {
        const float* first = vertices.data() + static_cast<std::size_t>(k) * 8 * terrainveg_FloatsPerVertex;
        return (first[axis] + first[terrainveg_FloatsPerVertex + axis]) * 0.5f;
    };
    // The orders are 0 rising x, 1 falling x, 2 rising z and 3 falling z. terrainveg_DrawGrass
    // chooses by these numbers, so the two have to change together.
    for (int list = 0; list < 4; ++list) {
        const int axis = list < 2 ? 0 : 2;
        const bool rising = list % 2 == 0;
        for (std::int32_t k = 0; k < clumps; ++k) order[static_cast<std::size_t>(k)] = k;
        // A stable sort keeps clumps with equal positions in build order, so a rebuild gives the
        // same lists.
        std::stable_sort(order.begin(), order.end(), [&](std::int32_t l, std::int32_t r) {
            return rising ? key(l, axis) < key(r, axis) : key(l, axis) > key(r, axis);
        });
        std::vector<std::uint16_t>& sorted = V.IndexLists[list];
        sorted.clear();
        sorted.reserve(indices.size());
        // Clumps move as blocks of 12 indices; the vertices stay where they are, so one buffer
        // serves all four orders.
        for (std::int32_t k : order)
            sorted.insert(sorted.end(), indices.begin() + k * 12, indices.begin() + k * 12 + 12);
    }
    V.VertexCount = static_cast<std::uint16_t>(clumps * 8);
    V.IndexCount = static_cast<std::uint16_t>(clumps * 12);
    driver->FillVertexBuffer(buffer, vertices.data(), terrainveg_VertexKind);
    return true;
}

// The camera as the vegetation needs it: a position for distances and a direction for the
// back-to-front order.
struct terrainveg_View {
    kvVector3 Position;
    kvVector3 Forward;
};

// Draws a whole grass area with one call, faded by distance. Distance2 is the squared distance
// from the camera to the block that triggered the draw, not to the area's centre.
void terrainveg_DrawGrass(kvTerrain* Terrain, kvTerrain_QuadTree& Tree, kvTerrain_Vegetation& V, float Distance2,
                          const terrainveg_View& View) {
    DRV_Driver* driver = terrainveg_Driver(Terrain);
    if (!driver) return;
    // Set before the distance checks, so an area found too far or too faint is not tried again
    // from its other blocks in this pass.
    V.Pass = Tree.VegetationPass;  // drawn once a frame, from its first qualifying block
    const float distance = std::sqrt(Distance2);
    if (distance > 1300.0f) return;
    float alpha = 255.0f;
    if (distance > 600.0f) {
        // Fades in a straight line from 600 to 1300 units: 255 at 600, 127.5 at 950 and 0 at 1300.
        alpha = (1.0f - (distance - 600.0f) / 700.0f) * 255.0f;
        if (alpha <= 0.01f) return;
    }
    const float level = static_cast<float>(std::max(0, Terrain->World ? Terrain->World->LightLevel : 0)) * 0.5f;
    float ambient[3] = {level, level, level};
    if (Terrain->World) {
        // The vegetation bounds are never widened, so no dynamic light reaches grass.
        const kvExtBox& b = Tree.VegetationBounds;
        const kvVector3 centre{(b.Mins.X + b.Maxs.X) * 0.5f, (b.Mins.Y + b.Maxs.Y) * 0.5f, (b.Mins.Z + b.Maxs.Z) * 0.5f};
        kvWorld_GatheredLights gathered{};
        kvWorld_GatherLights(Terrain->World, &centre, (b.Maxs.X - b.Mins.X) * 0.5f, 4, ambient, &gathered);
    }
    // The clump vertices are stored in world space, so no placement may be left over from an
    // earlier draw.
    if (driver->SetMatrix) {
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        driver->SetMatrix(identity, 1);
    }
    const D3D9_LightEntry entry{kvBitmap_GetTHandle(V.Bitmap), 1};
    D3D9_LightSetRecord lights{};
    for (int i = 0; i < 3; ++i) {
        // A carries the area's colour with the fade as its fourth value. B is a quarter of the
        // world's light level: level 200 gives 50.
        lights.A[i] = V.Colour[i];
        lights.B[i] = level * 0.5f;
    }
    lights.A[3] = alpha;
    lights.B[3] = 255.0f;
    lights.EntryCount = 1;
    lights.Entries = &entry;
    if (driver->SetLights) driver->SetLights(&lights);
    const kvVector3& f = View.Forward;
    // Picks the clump order that runs from far to near along the stronger horizontal axis of the
    // view. Looking mostly towards +x takes list 1, falling x, so the clumps with the highest x
    // are drawn first.
    const int list = std::fabs(f.X) > std::fabs(f.Z) ? (f.X > 0.0f ? 1 : 0) : (f.Z > 0.0f ? 3 : 2);
    if (driver->DrawVertexBuffer)
        driver->DrawVertexBuffer(V.VertexBuffer, V.IndexLists[list].data(), V.IndexCount, terrainveg_DrawFlags);
}

// Scatters actors over one block. The caller seeds the random numbers just before, so the
// placements depend on the order of the rand calls here: adding or moving one shifts all later
// ones.
void terrainveg_DrawActors(kvTerrain* Terrain, kvTerrain_Vegetation& V, std::int32_t BlockColumn,
                           std::int32_t BlockRow, float Falloff, float Distance2, kvCamera* Camera) {
    // Opaque up to about 990 units, where the bracket reaches one half, then falling to 0 at 1400.
    // kvTerrain_Render's patch selection uses the same 1400.
    const float alpha = std::min(255.0f, (1.0f - Distance2 / (1400.0f * 1400.0f)) * 510.0f);
    // A low density thins out the blocks: the remainder runs from 0 to 14, so density 5 keeps
    // about one block in three, and 15 or more keeps them all.
    if (V.Density < 16.0f && static_cast<float>(crt::rand() % 15) >= V.Density) return;
    if (alpha <= 0.0f) return;
    kvActor_SetScale(V.Actor, V.Height, V.Height, V.Height);
    // One actor for each started 16 of falloff: 40 gives three, 16 gives one. Blocks near the
    // centre of the area are therefore fuller than those at its edge.
    for (std::int32_t n = 0; static_cast<float>(n) < Falloff / 16.0f; ++n) {
        kvTransform t;
        kvTransform_SetIdentity(&t);
        kvTransform_RotateY(&t, static_cast<float>(crt::rand() & 255) / terrainveg_Pi);
        // A grid point within the 4 x 4 block, then moved by -24 to 23 units on each axis so that
        // the actors do not stand in rows.
        const std::int32_t i = crt::rand() % 4;
        const std::int32_t j = crt::rand() % 4;
        const float x = static_cast<float>(BlockColumn + i) * Terrain->CellSizeX +
                        static_cast<float>(crt::rand() % 48) - 24.0f;
        const float z =
            static_cast<float>(BlockRow + j) * Terrain->CellSizeZ + static_cast<float>(crt::rand() % 48) - 24.0f;
        // The height is that of the grid point itself, before the shift.
        t.Translation = {x, terrainveg_Sample(Terrain, BlockColumn + i, BlockRow + j), z};
        // A single actor serves all placements: it is posed, faded and rendered, then moved on.
        // Its pose, scale and alpha after the pass are those of the last placement.
        kvActor_ClearPose(V.Actor, &t);
        kvActor_SetAlpha(V.Actor, std::min(255.0f, alpha));
        kvActor_Render(V.Actor, Terrain->Engine, Terrain->World, Camera);
    }
}

// One record over one patch, block by block from back to front.
void terrainveg_DrawRecord(kvTerrain* Terrain, kvTerrain_QuadTree& Tree, std::int32_t Patch, kvTerrain_Vegetation& V,
                           const terrainveg_View& View, kvCamera* Camera) {
    const kvTerrain_Patch& patch = Tree.Patches[static_cast<std::size_t>(Patch)];
    const bool grass = V.Bitmap != nullptr;
    // The step of the last block, 28 for a 32-cell patch. Subtracting from it walks the patch from
    // its high end.
    const std::int32_t last = kvTerrain_PatchCells - terrainveg_BlockCells;
    for (std::int32_t rowStep = 0; rowStep <= last; rowStep += terrainveg_BlockCells) {
        // Looking towards +z, high rows are the far ones and come first. The columns follow the
        // same rule with x.
        const std::int32_t row = patch.Z0 + (View.Forward.Z > 0.0f ? last - rowStep : rowStep);
        for (std::int32_t columnStep = 0; columnStep <= last; columnStep += terrainveg_BlockCells) {
            // The area was already handled in this pass, perhaps from another patch, and its
            // buffer covers all of it.
            if (grass && V.Pass == Tree.VegetationPass) return;
            const std::int32_t column = patch.X0 + (View.Forward.X > 0.0f ? last - columnStep : columnStep);
            // The middle of the block is two cells in on each axis; the height is read at the
            // block's low corner.
            const kvVector3 p{static_cast<float>(column + 2) * Terrain->CellSizeX, terrainveg_Sample(Terrain, column, row),
                              static_cast<float>(row + 2) * Terrain->CellSizeZ};
            const float dx = p.X - V.Centre.X, dz = p.Z - V.Centre.Z;
            const float d = dx * dx + dz * dz;
            // Blocks centred outside the circle get nothing. A radius of zero also ends here,
            // which keeps the division below from dividing by zero.
            if (d >= V.RadiusSquared) continue;
            // Full density at the centre and none at the edge: halfway out, d is a quarter of the
            // squared radius and 75 percent remains.
            const float falloff = (1.0f - d / V.RadiusSquared) * V.Density;
            const float cx = p.X - View.Position.X, cy = p.Y - View.Position.Y, cz = p.Z - View.Position.Z;
            const float h = cx * cx + cy * cy + cz * cz;
            // Block, patch and record together fix the seed, so a block shows the same actors each
            // frame whatever was drawn before it. Negative rows and columns simply wrap.
            crt::srand(static_cast<std::uint32_t>(row * 32 + column + Patch) + V.Identity);
            if (grass) {
                if (V.Height <= 0.01f) continue;
                // With the camera exactly at the block's middle h is 0 and the quotient infinite,
                // which the minimum turns into 1.
                if (std::min(1.0f, 360000.0f / (2.0f * h)) * falloff <= 0.0f) continue;
                // The buffer is built when the area first comes into view. If that fails, the
                // record stays unbuilt and a later pass tries again.
                if (!V.VertexBuffer && !terrainveg_BuildGrass(Terrain, V)) return;
                terrainveg_DrawGrass(Terrain, Tree, V, h, View);
                return;
            }
            terrainveg_DrawActors(Terrain, V, column, row, falloff, h, Camera);
        }
    }
}

}  // namespace

// Adds an area of grass, when Bitmap is given, or of actors. Returns the index of its record, or
// -1 for missing arguments, values that are not finite or lack of memory. Neither the bitmap nor
// the actor is copied here; the records keep the pointers.
std::int32_t kvTerrain_AddVegetation(kvTerrain* Terrain, const kvVector3* Centre, float Size, float Height,
                                     float Density, kvBitmap* Bitmap, kvActor* Actor, const float* Colour) {
    if (!Terrain || !Centre || !Terrain->QuadTree) return -1;
    const kvVector3 c = *Centre;
    // The area's radius is two thirds of the size: 1000 gives 660.
    const float r = Size * 0.66f;
    // The values come from the zone's objects: one that is not a number places nothing.
    for (const float value : {c.X, c.Y, c.Z, r, Height, Density})
        if (!std::isfinite(value)) return -1;
    // Actor areas stay whole at any size, since they have no vertex buffer to keep small.
    if (!Bitmap || r <= terrainveg_SplitRadius)
        return terrainveg_AddArea(Terrain, c, r, Height, Density, Bitmap, Actor, Colour);

    // Large grass areas become 500-unit pieces on a 500-unit lattice, each with a small
    // buffer and short patch lists; the centre piece answers for the area.
    const kvVector3 middle{c.X, kvTerrain_GetHeight(Terrain, c.X, c.Z), c.Z};
    const std::int32_t result =
        terrainveg_AddArea(Terrain, middle, terrainveg_PieceRadius, Height, Density, Bitmap, Actor, Colour);
    if (result < 0) return -1;
    // Pieces past the grid would be listed in no patch, so the lattice need not reach further.
    const float grid = std::max(static_cast<float>(Terrain->Width) * std::fabs(Terrain->CellSizeX),
                                static_cast<float>(Terrain->Height) * std::fabs(Terrain->CellSizeZ));
    // Lattice steps to each side of the centre: radius 660 gives 1 and so a 3 x 3 lattice, 1600
    // gives 2. The second term bounds the loops when the radius is far larger than the grid.
    const std::int32_t n = std::min((1 + terrainveg_Int(r / terrainveg_PieceRadius)) / 2,
                                    terrainveg_Int(grid / terrainveg_PieceRadius) + 2);
    for (std::int32_t i = -n; i <= n; ++i)
        for (std::int32_t j = -n; j <= n; ++j) {
            // The centre piece was added above, and its index is the one returned.
            if (i == 0 && j == 0) continue;
            const float x = c.X + terrainveg_PieceRadius * static_cast<float>(j);
            const float z = c.Z + terrainveg_PieceRadius * static_cast<float>(i);
            const kvVector3 piece{x, kvTerrain_GetHeight(Terrain, x, z), z};
            const float dx = piece.X - c.X, dy = piece.Y - c.Y, dz = piece.Z - c.Z;
            // Pieces whose centre lies outside the area are left out. On flat ground radius 660
            // keeps the four at 500 and drops the corners at 707. Height counts in the distance,
            // so steep ground can drop more.
            if (std::sqrt(dx * dx + dy * dy + dz * dz) > r) continue;
            if (terrainveg_AddArea(Terrain, piece, terrainveg_PieceRadius, Height, Density, Bitmap, Actor, Colour) < 0)
                return -1;
        }
    return result;
}

// Draws the vegetation of the patches that the last kvTerrain_Render listed as visible, so it has
// to run after that call.
void kvTerrain_VegetationPass(kvTerrain* Terrain, kvCamera* Camera) {
    if (!Terrain || !Camera || !Terrain->QuadTree) return;
    kvTerrain_QuadTree& tree = *Terrain->QuadTree;
    // A new number makes each grass area drawable once more. It wraps to 0 before it could
    // overflow, and so does not reach the -1 that marks an undrawn area.
    tree.VegetationPass = tree.VegetationPass == 0x7ffffffe ? 0 : tree.VegetationPass + 1;

    // The view used when the camera has no transform: at the origin, looking along +x and +z.
    terrainveg_View view{{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 1.0f}};
    if (const kvTransform* t = kvCamera_GetTransform(Camera)) {
        kvTransform_GetForward(t, &view.Forward);
        view.Position = t->Translation;
    }
    // Actors first, then grass, whose blending wants what stands behind it drawn.
    for (const bool grass : {false, true})
        for (const std::int32_t patch : tree.VisibleVegetation) {
            if (patch < 0 || static_cast<std::size_t>(patch) >= tree.Patches.size() ||
                static_cast<std::size_t>(patch) >= tree.VegetationLists.size())
                continue;
            const kvTerrain_VegetationList* list = tree.VegetationLists[static_cast<std::size_t>(patch)];
            // Empty slots are normal: a patch gets a list when the first area touches it, and
            // loses it when the vegetation is destroyed.
            if (!list) continue;
            for (std::int32_t i = 0; i < list->Count; ++i) {
                const std::int32_t record = list->Records[i];
                if (record < 0 || static_cast<std::size_t>(record) >= tree.Vegetation.size()) continue;
                kvTerrain_Vegetation& v = tree.Vegetation[static_cast<std::size_t>(record)];
                // A bitmap makes a record grass even if it also has an actor, so no record is
                // drawn in both rounds. Free records, with neither, are passed over.
                if (grass ? v.Bitmap != nullptr : (v.Actor != nullptr && v.Bitmap == nullptr))
                    terrainveg_DrawRecord(Terrain, tree, patch, v, view, Camera);
            }
        }
}

// Frees all vegetation of a tree. Terrain may be null; driver buffers are then not destroyed, but
// the memory held here still is.
void kvTerrain_VegetationDestroy(kvTerrain* Terrain, kvTerrain_QuadTree* Tree) {
    if (!Tree) return;
    DRV_Driver* driver = Terrain ? terrainveg_Driver(Terrain) : nullptr;
    for (kvTerrain_Vegetation& v : Tree->Vegetation) {
        // An actor is owned by its record only when there is no bitmap. It leaves the world before
        // it is destroyed, so that the world does not keep a pointer to it. Bitmaps are not
        // released here.
        if (v.Actor && !v.Bitmap) {
            if (Terrain && Terrain->World) kvWorld_RemoveActor(Terrain->World, v.Actor);
            kvActor_Destroy(&v.Actor);
        }
        terrainveg_ReleaseGrass(driver, v);
    }
    std::vector<kvTerrain_Vegetation>().swap(Tree->Vegetation);
    // The lists go together with the records, since their indexes would refer to nothing. The
    // table keeps its length with null slots, which the vegetation pass skips.
    for (kvTerrain_VegetationList*& list : Tree->VegetationLists) {
        if (list) delete[] list->Records;
        delete list;
        list = nullptr;
    }
}

// Drops the grass buffers and the lists built with them but keeps the records. The next draw
// rebuilds the same clumps from each record's seed. Actor records have no buffer of their own and
// are left as they are.
void kvTerrain_VegetationReleaseDriverData(kvTerrain* Terrain, kvTerrain_QuadTree* Tree) {
    if (!Tree) return;
    DRV_Driver* driver = Terrain ? terrainveg_Driver(Terrain) : nullptr;
    for (kvTerrain_Vegetation& v : Tree->Vegetation)
        if (v.Bitmap) terrainveg_ReleaseGrass(driver, v);
}

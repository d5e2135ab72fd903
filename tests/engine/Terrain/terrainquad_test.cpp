// The terrain quadtree and the patch meshes: patch and node counts, split points and boxes,
// one patch per leaf for any grid width, the four level meshes and their budgets, crack-free
// borders between neighbours at every pair of levels, holes and removed vertices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "engine/Terrain/terrain.h"

namespace terrainquad_test {

using SampleFn = std::function<std::uint16_t(std::int32_t column, std::int32_t row)>;

// A terrain with only a grid: what the quadtree reads of the terrain object.
class Grid {
public:
    Grid(std::int32_t width, std::int32_t height, const SampleFn& sample, float cell = 30.0f)
        : terrain_(std::make_unique<kvTerrain>()) {
        kvTerrain& t = *terrain_;
        t.Width = width;
        t.Height = height;
        t.CellSizeX = t.CellSizeZ = cell;
        t.WaterLevel = 200.0f;
        t.Graphics = 1;
        t.Samples.assign(std::size_t(width) * std::size_t(height + 2), 0);
        for (std::int32_t r = 0; r < height; ++r)
            for (std::int32_t c = 0; c < width; ++c) t.Samples[std::size_t(r) * std::size_t(width) + std::size_t(c)] = sample(c, r);
    }
    ~Grid() { kvTerrain_QuadTreeDestroy(terrain_.get()); }
    Grid(const Grid&) = delete;
    Grid& operator=(const Grid&) = delete;

    kvTerrain* get() { return terrain_.get(); }
    kvTerrain_QuadTree* Build() {
        kvTerrain_QuadTreeDestroy(terrain_.get());
        terrain_->QuadTree = kvTerrain_QuadTreeBuild(terrain_.get());
        return terrain_->QuadTree;
    }

private:
    std::unique_ptr<kvTerrain> terrain_;
};

std::uint16_t Flat(std::int32_t, std::int32_t) { return 1200; }  // 300 units
// Rough ground: a deterministic scatter of 100 ... 1100 units.
std::uint16_t Rough(std::int32_t c, std::int32_t r) {
    std::uint32_t h = std::uint32_t(c) * 73856093u ^ std::uint32_t(r) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return std::uint16_t(400 + h % 4000);
}

struct Point {
    std::int32_t X, Z;  // grid columns and rows relative to the centre
    bool operator<(const Point& o) const { return X != o.X ? X < o.X : Z < o.Z; }
    bool operator==(const Point& o) const { return X == o.X && Z == o.Z; }
};

// The triangles of one level as grid points, three per triangle in index order.
std::vector<Point> Triangles(const kvTerrain_Patch& p, std::int32_t level) {
    std::vector<Point> out;
    const auto& ids = p.Vertices[level];
    for (std::uint16_t index : p.Indices[level]) {
        EXPECT_LT(index, ids.size());
        if (index >= ids.size()) continue;
        out.push_back({p.X0 + (ids[index] & 0xFF), p.Z0 + (ids[index] >> 8)});
    }
    return out;
}

std::vector<std::int32_t> LeafPatches(const kvTerrain_QuadTree& tree) {
    std::vector<std::int32_t> out;
    for (const kvTerrain_Node& n : tree.Nodes)
        if (n.Children[0] < 0) out.push_back(-1 - n.Children[0]);
    return out;
}

TEST(TerrainQuadCounts, PatchesAndNodesFollowTheWidth) {
    const struct {
        std::int32_t width, patches, nodes;
    } cases[] = {{512, 256, 341}, {500, 256, 341}, {64, 4, 5}, {96, 16, 21}, {100, 16, 21}, {31, 1, 1}, {0, 1, 1},
                 {1024, 1024, 1365}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(kvTerrain_PatchCount(c.width), c.patches);
        EXPECT_EQ(kvTerrain_NodeCount(c.patches), c.nodes);
    }
}

TEST(TerrainQuadBuild, A512GridSplitsAtTheQuartersInBuildOrder) {
    Grid grid(512, 512, Flat);
    kvTerrain_QuadTree* tree = grid.Build();
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->Ready, 1);
    EXPECT_EQ(tree->ReadFromFile, 0);
    ASSERT_EQ(tree->NumPatches, 256);
    EXPECT_EQ(tree->PatchSide, 16);
    ASSERT_EQ(tree->NumNodes, 341);
    ASSERT_EQ(tree->Nodes.size(), 341u);
    EXPECT_EQ(tree->Patches.size(), 256u);
    EXPECT_EQ(tree->PatchGPU.size(), 256u);
    EXPECT_EQ(tree->VegetationLists.size(), 256u);
    const kvTerrain_Node& root = tree->Nodes[0];
    EXPECT_EQ(root.Split.X, 0.0f);
    EXPECT_EQ(root.Split.Z, 0.0f);
    // Children are stored (low x, low z), (low x, high z), (high x, low z), (high x, high z)
    // but built low-low, high-low, high-high, low-high: nodes 1, 86, 171, 256.
    EXPECT_EQ(root.Children[0], 1);
    EXPECT_EQ(root.Children[2], 86);
    EXPECT_EQ(root.Children[3], 171);
    EXPECT_EQ(root.Children[1], 256);
    const struct {
        std::int32_t node;
        float x, z;
    } splits[] = {{1, -128, -128}, {86, 128, -128}, {171, 128, 128}, {256, -128, 128}};
    for (const auto& s : splits) {
        SCOPED_TRACE(s.node);
        EXPECT_EQ(tree->Nodes[std::size_t(s.node)].Split.X, s.x * 30.0f);
        EXPECT_EQ(tree->Nodes[std::size_t(s.node)].Split.Y, 0.0f);
        EXPECT_EQ(tree->Nodes[std::size_t(s.node)].Split.Z, s.z * 30.0f);
    }
    // The root's box spans its children's.
    EXPECT_EQ(root.Mins.X, tree->Nodes[1].Mins.X);
    EXPECT_EQ(root.Maxs.Z, tree->Nodes[171].Maxs.Z);
    EXPECT_EQ(root.Mins.Y, 300.0f);
    EXPECT_EQ(root.Maxs.Y, 300.0f);
}

TEST(TerrainQuadBuild, EdgePatchesStartAtMinus255AndTheLastColumnAndRowUse31) {
    Grid grid(512, 512, Flat);
    kvTerrain_QuadTree* tree = grid.Build();
    ASSERT_NE(tree, nullptr);
    const kvTerrain_Patch& first = tree->Patches[0];
    EXPECT_EQ(first.X0, -255);
    EXPECT_EQ(first.Z0, -255);
    EXPECT_EQ(first.X1, -224);
    const kvTerrain_Patch& last = tree->Patches[255];
    EXPECT_EQ(last.X0, 224);
    EXPECT_EQ(last.X1, 255);
    EXPECT_EQ(last.Z1, 255);
    EXPECT_EQ(last.Tile, 255);
    EXPECT_EQ(tree->Patches[17].Tile, 17);
    EXPECT_EQ(tree->Patches[17].X0, -224);
    EXPECT_EQ(tree->Patches[17].Z0, -224);
    EXPECT_FLOAT_EQ(first.UScale, 0.03125f);
    EXPECT_EQ(first.Byte104, 255);
    for (std::int32_t level = 0; level < kvTerrain_NumLevels; ++level) {
        SCOPED_TRACE(level);
        bool has31 = false;
        for (std::uint16_t id : last.Vertices[level]) {
            EXPECT_LE(id & 0xFF, 31) << "column 32 lies outside the grid";
            EXPECT_LE(id >> 8, 31);
            has31 = has31 || (id & 0xFF) == 31;
        }
        EXPECT_TRUE(has31);
        // An inner patch keeps its column 32.
        bool has32 = false;
        for (std::uint16_t id : tree->Patches[17].Vertices[level]) has32 = has32 || (id & 0xFF) == 32;
        EXPECT_TRUE(has32);
    }
}

// Every leaf has its own patch and tile, whatever the width; patches past the grid are holes
// and no kept vertex lies outside the grid.
TEST(TerrainQuadBuild, AnyWidthMapsEveryLeafToItsOwnPatch) {
    const struct {
        std::int32_t width, height;
    } cases[] = {{96, 96}, {100, 100}, {96, 64}, {64, 64}, {160, 130}, {40, 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        Grid grid(c.width, c.height, Rough);
        kvTerrain_QuadTree* tree = grid.Build();
        ASSERT_NE(tree, nullptr);
        std::vector<std::int32_t> leaves = LeafPatches(*tree);
        ASSERT_EQ(std::int32_t(leaves.size()), tree->NumPatches);
        std::sort(leaves.begin(), leaves.end());
        for (std::int32_t i = 0; i < tree->NumPatches; ++i) EXPECT_EQ(leaves[std::size_t(i)], i);
        std::set<std::int32_t> tiles, origins;
        for (std::int32_t i = 0; i < tree->NumPatches; ++i) {
            const kvTerrain_Patch& p = tree->Patches[std::size_t(i)];
            EXPECT_EQ(p.Tile, i) << "tiles count in patches per row";
            tiles.insert(p.Tile);
            origins.insert(p.X0 * 100000 + p.Z0);
            for (std::int32_t level = 0; level < kvTerrain_NumLevels; ++level)
                for (const Point& v : Triangles(p, level)) {
                    EXPECT_GE(v.X + c.width / 2, 1);
                    EXPECT_LT(v.X + c.width / 2, c.width);
                    EXPECT_GE(v.Z + c.height / 2, 1);
                    EXPECT_LT(v.Z + c.height / 2, c.height);
                }
        }
        EXPECT_EQ(std::int32_t(tiles.size()), tree->NumPatches);
        EXPECT_EQ(std::int32_t(origins.size()), tree->NumPatches);
    }
}

TEST(TerrainQuadBuild, APatchPastTheGridIsAnEmptyHole) {
    Grid grid(96, 96, Flat);  // 3 patches of ground per row in a row of 4
    kvTerrain_QuadTree* tree = grid.Build();
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->PatchSide, 4);
    const kvTerrain_Patch& outside = tree->Patches[3];  // column 3 of row 0
    EXPECT_EQ(outside.X0, 48);
    for (std::int32_t level = 0; level < kvTerrain_NumLevels; ++level) {
        EXPECT_EQ(outside.IndexCount[level], 0);
        EXPECT_TRUE(outside.Indices[level].empty());
    }
    EXPECT_GT(tree->Patches[2].IndexCount[0], 0);
    // Patch 2 ends on the grid's +x edge: its column 32 is drawn from column 31.
    EXPECT_EQ(tree->Patches[2].X1, 47);
    for (std::uint16_t id : tree->Patches[2].Vertices[0]) EXPECT_LE(id & 0xFF, 31);
}

TEST(TerrainQuadBuild, AnAllHolePatchHasNoGroundAndNoMesh) {
    // Patch (0, 0) of a 64 grid all holes, the rest flat below the water.
    Grid grid(64, 64, [](std::int32_t c, std::int32_t r) -> std::uint16_t { return c < 33 && r < 33 ? 0 : 400; });
    kvTerrain_QuadTree* tree = grid.Build();
    ASSERT_NE(tree, nullptr);
    const kvTerrain_Patch& hole = tree->Patches[0];
    for (std::int32_t level = 0; level < kvTerrain_NumLevels; ++level) {
        EXPECT_EQ(hole.IndexCount[level], 0);
        EXPECT_EQ(hole.VertexCount[level], 0);
    }
    EXPECT_EQ(hole.Flags & kvTerrain_PatchUnderWater, 0);
    const kvTerrain_Node& leaf = tree->Nodes[1];
    ASSERT_EQ(leaf.Children[0], -1);
    EXPECT_EQ(leaf.Mins.Y, 9.0e9f);
    EXPECT_EQ(leaf.Maxs.Y, 200.0f) << "at least the water level";
    // The other patches lie at 100, under the water.
    EXPECT_NE(tree->Patches[3].Flags & kvTerrain_PatchUnderWater, 0);
    EXPECT_EQ(tree->Nodes[0].Mins.Y, 100.0f);
}

// A flat patch keeps only the border pre-split: every edge cut every 2 cells, and the same
// mesh at every level.
TEST(TerrainQuadMesh, AFlatPatchKeepsThePreSplitAtEveryLevel) {
    Grid grid(128, 128, Flat);
    kvTerrain_QuadTree* tree = grid.Build();
    ASSERT_NE(tree, nullptr);
    const kvTerrain_Patch& p = tree->Patches[5];  // an inner patch
    for (std::int32_t level = 1; level < kvTerrain_NumLevels; ++level) {
        EXPECT_EQ(p.Indices[level], p.Indices[0]) << level;
        EXPECT_EQ(p.Vertices[level], p.Vertices[0]) << level;
    }
    std::set<std::int32_t> left, bottom;
    for (std::uint16_t id : p.Vertices[0]) {
        if ((id & 0xFF) == 0) left.insert(id >> 8);
        if ((id >> 8) == 0) bottom.insert(id & 0xFF);
    }
    std::set<std::int32_t> even;
    for (std::int32_t i = 0; i <= 32; i += 2) even.insert(i);
    EXPECT_EQ(left, even);
    EXPECT_EQ(bottom, even);
    // Every triangle faces up: (b - c) x (a - c) of the handed-over order has y > 0.
    const std::vector<Point> t = Triangles(p, 0);
    for (std::size_t i = 0; i + 3 <= t.size(); i += 3) {
        const Point a = t[i + 2], b = t[i + 1], c = t[i];  // stored apex, second, first
        const long cross = long(b.Z - c.Z) * (a.X - c.X) - long(b.X - c.X) * (a.Z - c.Z);
        EXPECT_GT(cross, 0) << i / 3;
    }
}

// The budgets 4096, 1365, 455, 151 stop the refinement; level 3 cannot go below the border
// pre-split, which alone is larger than 151 triangles.
TEST(TerrainQuadMesh, TheBudgetsStopRoughPatchesAndLevelThreeIsThePreSplit) {
    Grid flat(128, 128, Flat);
    Grid rough(128, 128, Rough);
    ASSERT_NE(flat.Build(), nullptr);
    ASSERT_NE(rough.Build(), nullptr);
    const kvTerrain_Patch& preSplit = flat.get()->QuadTree->Patches[5];
    const kvTerrain_Patch& p = rough.get()->QuadTree->Patches[5];
    const std::size_t preSplitTriangles = preSplit.Indices[0].size() / 3;
    EXPECT_GT(preSplitTriangles, 151u);
    RecordProperty("PreSplitTriangles", int(preSplitTriangles));
    std::size_t triangles[4];
    for (std::int32_t level = 0; level < kvTerrain_NumLevels; ++level) {
        triangles[level] = p.Indices[level].size() / 3;
        EXPECT_EQ(p.IndexCount[level], p.Indices[level].size());
        EXPECT_EQ(p.VertexCount[level], p.Vertices[level].size());
    }
    // Made triangles are 2 per split, kept ones 1 per split: at most half the budget plus
    // the forced splits of the last step.
    EXPECT_LE(triangles[0], 4096u / 2 + 1 + 24);
    EXPECT_LE(triangles[1], 1365u / 2 + 1 + 24);
    EXPECT_LE(triangles[2], 455u / 2 + 1 + 24);
    EXPECT_GT(triangles[0], triangles[1]);
    EXPECT_GT(triangles[1], triangles[2]);
    EXPECT_GE(triangles[1], 1365u / 2 - 24) << "a rough patch uses its budget";
    EXPECT_EQ(p.Indices[3], preSplit.Indices[0]);
    EXPECT_EQ(p.Vertices[3], preSplit.Vertices[0]);
    // The pre-split makes 366 triangles: level 2 refines a little past it, level 3 not at all.
    EXPECT_GT(triangles[2], preSplitTriangles);
    EXPECT_EQ(preSplitTriangles * 2 - 2, 366u);
}

// Neighbouring patches use the same vertices along their shared border at every pair of
// levels, so no level mix leaves a crack.
TEST(TerrainQuadMesh, NeighboursShareTheirBorderVerticesAtEveryPairOfLevels) {
    for (auto sample : {SampleFn(Rough), SampleFn([](std::int32_t c, std::int32_t r) -> std::uint16_t {
                            return std::uint16_t(400 + ((c * c + 3 * r) % 50) * 60);
                        })}) {
        Grid grid(160, 160, sample);  // 5 patches of ground per row of 8
        kvTerrain_QuadTree* tree = grid.Build();
        ASSERT_NE(tree, nullptr);
        const std::int32_t side = tree->PatchSide;
        auto borderOf = [&](const kvTerrain_Patch& p, std::int32_t level, bool alongX, std::int32_t line) {
            std::set<Point> out;
            for (const Point& v : Triangles(p, level))
                if ((alongX ? v.X : v.Z) == line) out.insert(v);
            return out;
        };
        int pairs = 0;
        for (std::int32_t a = 0; a < tree->NumPatches; ++a)
            for (bool alongX : {true, false}) {
                const std::int32_t column = a % side, row = a / side;
                if ((alongX ? column : row) + 1 >= side) continue;
                const std::int32_t b = alongX ? a + 1 : a + side;
                const kvTerrain_Patch& pa = tree->Patches[std::size_t(a)];
                const kvTerrain_Patch& pb = tree->Patches[std::size_t(b)];
                if (pa.IndexCount[0] == 0 || pb.IndexCount[0] == 0) continue;  // past the grid
                const std::int32_t line = alongX ? pb.X0 : pb.Z0;
                // The first column and row start one cell in, so they overlap their
                // neighbour by a cell instead of meeting it on a line.
                if ((alongX ? column : row) == 0) {
                    EXPECT_EQ(line, (alongX ? pa.X0 : pa.Z0) + 31);
                    continue;
                }
                ASSERT_EQ(line, (alongX ? pa.X0 : pa.Z0) + 32);
                for (std::int32_t la = 0; la < kvTerrain_NumLevels; ++la)
                    for (std::int32_t lb = 0; lb < kvTerrain_NumLevels; ++lb) {
                        const std::set<Point> ea = borderOf(pa, la, alongX, line);
                        const std::set<Point> eb = borderOf(pb, lb, alongX, line);
                        EXPECT_EQ(ea, eb) << "patches " << a << " and " << b << " at levels " << la << ", " << lb;
                        EXPECT_EQ(ea.size(), 17u) << "every 2 cells";
                        ++pairs;
                    }
            }
        EXPECT_GT(pairs, 16 * 10);
    }
}

TEST(TerrainQuadMesh, HolesDropTheTrianglesOnThem) {
    Grid grid(64, 64, [](std::int32_t c, std::int32_t r) -> std::uint16_t {
        return c == 40 && r == 40 ? 0 : (c == 50 && r == 45 ? 3 : 1200);  // a hole and a sample below 4
    });
    kvTerrain_QuadTree* tree = grid.Build();
    ASSERT_NE(tree, nullptr);
    const kvTerrain_Patch& p = tree->Patches[3];
    ASSERT_GT(p.IndexCount[0], 0);
    for (std::int32_t level = 0; level < kvTerrain_NumLevels; ++level)
        for (const Point& v : Triangles(p, level)) {
            EXPECT_FALSE(v.X == 40 - 32 && v.Z == 40 - 32);
            EXPECT_FALSE(v.X == 50 - 32 && v.Z == 45 - 32);
        }
}

TEST(TerrainQuadMesh, RemovingAVertexDropsEveryTriangleOnItAtEveryLevel) {
    Grid grid(128, 128, Rough);
    kvTerrain_QuadTree* tree = grid.Build();
    ASSERT_NE(tree, nullptr);
    kvTerrain_Patch& p = tree->Patches[5];
    const std::uint16_t id = 16 | (0 << 8);  // on the border: in every level's list
    const kvTerrain_Patch before = p;
    kvTerrain_RemovePatchVertex(tree, 5, id);
    for (std::int32_t level = 0; level < kvTerrain_NumLevels; ++level) {
        SCOPED_TRACE(level);
        EXPECT_EQ(p.Vertices[level], before.Vertices[level]) << "vertex lists stay";
        EXPECT_LT(p.Indices[level].size(), before.Indices[level].size());
        EXPECT_EQ(p.IndexCount[level], p.Indices[level].size());
        EXPECT_EQ(p.Indices[level].size() % 3, 0u);
        const auto& ids = p.Vertices[level];
        for (std::uint16_t index : p.Indices[level]) EXPECT_NE(ids[index], id);
        // The other triangles keep their order.
        std::vector<std::uint16_t> kept;
        for (std::size_t t = 0; t + 3 <= before.Indices[level].size(); t += 3) {
            bool uses = false;
            for (std::size_t k = 0; k < 3; ++k) uses = uses || ids[before.Indices[level][t + k]] == id;
            if (!uses) kept.insert(kept.end(), before.Indices[level].begin() + std::ptrdiff_t(t),
                                   before.Indices[level].begin() + std::ptrdiff_t(t + 3));
        }
        EXPECT_EQ(p.Indices[level], kept);
    }
    // An id the patch does not have and patches outside the tree change nothing.
    const kvTerrain_Patch after = p;
    kvTerrain_RemovePatchVertex(tree, 5, 33 | (33 << 8));
    EXPECT_EQ(p.Indices[0], after.Indices[0]);
    kvTerrain_RemovePatchVertex(tree, -1, id);
    kvTerrain_RemovePatchVertex(tree, tree->NumPatches, id);
    kvTerrain_RemovePatchVertex(nullptr, 0, id);
}

TEST(TerrainQuadMesh, TheSameGridBuildsTheSameMeshes) {
    Grid a(128, 128, Rough), b(128, 128, Rough);
    ASSERT_NE(a.Build(), nullptr);
    ASSERT_NE(b.Build(), nullptr);
    for (std::int32_t i = 0; i < a.get()->QuadTree->NumPatches; ++i)
        for (std::int32_t level = 0; level < kvTerrain_NumLevels; ++level) {
            EXPECT_EQ(a.get()->QuadTree->Patches[std::size_t(i)].Indices[level],
                      b.get()->QuadTree->Patches[std::size_t(i)].Indices[level]);
        }
}

TEST(TerrainQuadBuild, ASampleListShorterThanTheGridReadsAsHoles) {
    Grid grid(64, 64, Flat);
    grid.get()->Samples.resize(64 * 10);  // rows 10 on are missing
    EXPECT_EQ(kvTerrain_SampleAt(grid.get(), 5, 9), 1200);
    EXPECT_EQ(kvTerrain_SampleAt(grid.get(), 5, 10), 0);
    EXPECT_EQ(kvTerrain_SampleAt(grid.get(), 5, 63), 0);
    kvTerrain_QuadTree* tree = grid.Build();
    ASSERT_NE(tree, nullptr);
    for (const Point& v : Triangles(tree->Patches[0], 0)) EXPECT_LT(v.Z + 32, 10);
    EXPECT_EQ(tree->Patches[2].IndexCount[0], 0);
}

}  // namespace terrainquad_test

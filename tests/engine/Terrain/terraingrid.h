// A terrain over an empty world for the query and content tests: a grid from a height
// function and, when asked, a quadtree of its nodes (no patch meshes), made here so the
// tests do not depend on the zone files or the mesh builder.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>

#include "engine/Terrain/terrain.h"
#include "engine/World/world.h"

namespace terraingrid {

// Heights in world units per sample; 0 is a hole.
using HeightFn = std::function<float(std::int32_t column, std::int32_t row)>;

// The terrain and tree are members that point at each other, and the world holds a raw pointer to
// the terrain, so a Grid must stay in place; a copy would point into the original.
class Grid {
public:
    Grid(std::int32_t width, std::int32_t height, float cell, const HeightFn& heights, bool withTree,
         std::int32_t graphics = 0) {
        world_ = kvWorld_WorldCreate(nullptr, graphics);
        // ASSERT_NE cannot be used in a constructor, so a failed creation is only recorded and the
        // code runs on; hence the null checks on world_.
        EXPECT_NE(world_, nullptr);
        terrain_.World = world_;
        terrain_.CellSizeX = terrain_.CellSizeZ = cell;
        terrain_.Width = width;
        terrain_.Height = height;
        terrain_.WaterLevel = 200.0f;
        // The loops below fill the first height rows; the two rows past them stay 0.
        terrain_.Samples.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height + 2), 0);
        // Samples are quarter units: 100.0 is stored as 400. Heights under 0.25 end as 0, a hole,
        // and the largest that fits is 16383.75.
        for (std::int32_t r = 0; r < height; ++r)
            for (std::int32_t c = 0; c < width; ++c)
                terrain_.Samples[static_cast<std::size_t>(r) * width + c] =
                    static_cast<std::uint16_t>(std::clamp(heights(c, r) * 4.0f, 0.0f, 65535.0f));
        if (world_) {
            world_->UsesTerrain = 1;
            world_->Terrain = &terrain_;
        }
        // Must follow the filling of the samples, which the leaf boxes are taken from.
        if (withTree) BuildTree();
    }
    ~Grid() {
        kvTerrain_ContentDestroy(&terrain_, &tree_);
        kvTerrain_ReleaseAttachedWorlds(&terrain_);
        // Detached before kvWorld_Free, so the world being freed no longer points at a member of
        // this object.
        if (world_) {
            world_->Terrain = nullptr;
            world_->UsesTerrain = 0;
        }
        kvWorld_Free(world_);
    }
    Grid(const Grid&) = delete;
    Grid& operator=(const Grid&) = delete;

    kvTerrain* terrain() { return &terrain_; }
    kvWorld* world() { return world_; }
    kvTerrain_QuadTree& tree() { return tree_; }
    // No range check: without a tree the list is empty and no index is valid.
    kvTerrain_Node& node(std::int32_t i) { return tree_.Nodes[static_cast<std::size_t>(i)]; }
    // The world point of grid coordinates (fractions within a cell allowed).
    float X(float column) const { return (column - static_cast<float>(terrain_.Width / 2)) * terrain_.CellSizeX; }
    float Z(float row) const { return (row - static_cast<float>(terrain_.Height / 2)) * terrain_.CellSizeZ; }
    // The node whose list holds the thing, -1 for none.
    std::int32_t NodeOf(const void* thing) const {
        for (std::size_t i = 0; i < tree_.Nodes.size(); ++i)
            for (const kvTerrain_ContentItem* item = tree_.Nodes[i].Content; item; item = item->Next)
                if (item->Thing == thing) return static_cast<std::int32_t>(i);
        return -1;
    }

private:
    void BuildTree() {
        tree_.Terrain = &terrain_;
        tree_.NumPatches = kvTerrain_PatchCount(terrain_.Width);
        tree_.PatchSide = 1;
        while (tree_.PatchSide * tree_.PatchSide < tree_.NumPatches) ++tree_.PatchSide;
        tree_.NumNodes = kvTerrain_NodeCount(tree_.NumPatches);
        // Sized once before the recursion, so the node references held in Build stay valid.
        tree_.Nodes.assign(static_cast<std::size_t>(tree_.NumNodes), kvTerrain_Node{});
        tree_.Patches.assign(static_cast<std::size_t>(tree_.NumPatches), kvTerrain_Patch{});
        tree_.PatchGPU.assign(static_cast<std::size_t>(tree_.NumPatches), kvTerrain_PatchGPU{nullptr, 0, -1});
        tree_.CellSizeX = terrain_.CellSizeX;
        tree_.CellSizeZ = terrain_.CellSizeZ;
        tree_.Width = terrain_.Width;
        tree_.Height = terrain_.Height;
        tree_.Ready = 1;
        const std::int32_t hw = terrain_.Width / 2, hh = terrain_.Height / 2;
        Build(0, -hw, -hh, hw, hh, tree_.NumNodes);
        terrain_.QuadTree = &tree_;
    }
    // Node a over cells x b..d, z c..e; m the size of its subtree.
    void Build(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, std::int32_t e, std::int32_t m) {
        kvTerrain_Node& n = tree_.Nodes[static_cast<std::size_t>(a)];
        const std::int32_t g = b + (d - b) / 2, h = c + (e - c) / 2;
        n.Split = {static_cast<float>(g) * terrain_.CellSizeX, 0.0f, static_cast<float>(h) * terrain_.CellSizeZ};
        if (d - b < 33) {
            // Patches count row by row from the low corner. In a 64 grid the leaf at b = 0, c =
            // -32 gets 32 / 32 + 0 * 2 = 1, stored as -2. A negative first child marks a leaf, and
            // patch 0 becomes -1, distinct from node 0.
            const std::int32_t p = (b + terrain_.Width / 2) / 32 + ((c + terrain_.Height / 2) / 32) * tree_.PatchSide;
            n.Children[0] = -1 - p;
            // A leaf of holes keeps both start values, so its Mins.Y lies far above its Maxs.Y.
            float lo = 9.0e9f, hi = terrain_.WaterLevel;
            for (std::int32_t r = c; r < e; ++r)
                for (std::int32_t col = b; col < d; ++col) {
                    const float y = kvTerrain_SampleAt(&terrain_, col + terrain_.Width / 2, r + terrain_.Height / 2) * 0.25f;
                    // The smallest stored height above 0 is 0.25, so this skips holes alone.
                    if (y < 0.1f) continue;
                    lo = std::min(lo, y);
                    hi = std::max(hi, y);
                }
            n.Mins = {static_cast<float>(b) * terrain_.CellSizeX, lo, static_cast<float>(c) * terrain_.CellSizeZ};
            n.Maxs = {static_cast<float>(d) * terrain_.CellSizeX, hi, static_cast<float>(e) * terrain_.CellSizeZ};
            return;
        }
        // The four subtrees share equally what is left after this node: m = 341 gives k = 85 and,
        // under the root, children at 1, 86, 171 and 256.
        const std::int32_t k = (m - 1) / 4;
        const std::int32_t ll = a + 1, hl = a + k + 1, hhc = a + 2 * k + 1, lh = a + 3 * k + 1;
        // The slot is 2 for high x plus 1 for high z, unlike the order of the subtrees in the
        // array.
        n.Children[0] = ll;
        n.Children[1] = lh;
        n.Children[2] = hl;
        n.Children[3] = hhc;
        Build(ll, b, c, g, h, k);
        Build(hl, g, c, d, h, k);
        Build(hhc, g, h, d, e, k);
        Build(lh, b, h, g, e, k);
        // The children's boxes must be finished here. Nodes ll and hhc hold the outer corners in X
        // and Z; Y has to be compared across all four.
        kvTerrain_Node& self = tree_.Nodes[static_cast<std::size_t>(a)];
        self.Mins = tree_.Nodes[static_cast<std::size_t>(ll)].Mins;
        self.Maxs = tree_.Nodes[static_cast<std::size_t>(hhc)].Maxs;
        for (std::int32_t child : {ll, hl, hhc, lh}) {
            self.Mins.Y = std::min(self.Mins.Y, tree_.Nodes[static_cast<std::size_t>(child)].Mins.Y);
            self.Maxs.Y = std::max(self.Maxs.Y, tree_.Nodes[static_cast<std::size_t>(child)].Maxs.Y);
        }
    }

    kvWorld* world_ = nullptr;
    kvTerrain terrain_{};
    kvTerrain_QuadTree tree_{};
};

}  // namespace terraingrid

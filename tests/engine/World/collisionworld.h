// A world file for the collision and contents tests: a solid wall 100 <= x <= 120 in the
// static level, and a door 50 <= x <= 60 (model 1, pivot (55, 0, 0)) that spans only
// -100..100 in y and z. The wall's x = 100 face has texture flag 0x4, its x = 120 face 0x10.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/World/collision.h"
#include "engine/World/kbsp.h"
#include "engine/World/world.h"
#include "tests/engine/World/kbspworld.h"
#include "tests/support/animfiles.h"

namespace collisionworld {

// Open goes to leaves 0 and 2, on either side of the wall; the outer children of the door's tree
// also lead to leaf 0.
struct Contents {
    std::int32_t Open = 0;  // the space around the wall and the door
    std::int32_t Wall = 1;
    std::int32_t Door = 1;
};

inline GFX_Face Quad(std::int32_t first, std::int32_t plane, std::int32_t texInfo) {
    GFX_Face f{};
    f.FirstVert = first;
    f.NumVerts = 4;
    f.PlaneNum = plane;
    f.TexInfo = texInfo;
    f.LightOfs = -1;
    f.LTypes[0] = f.LTypes[1] = f.LTypes[2] = f.LTypes[3] = 255;
    return f;
}

inline std::string Bytes(const Contents& c = {}) {
    kbsp_fixture::Parts p = kbsp_fixture::SmallWorld();
    // All four planes face +x, so a node's front child is the side with the larger x.
    p.planes = {{{1, 0, 0}, 100.0f, 0}, {{1, 0, 0}, 120.0f, 0}, {{1, 0, 0}, 50.0f, 0}, {{1, 0, 0}, 60.0f, 0}};
    auto node = [](std::int32_t front, std::int32_t back, std::int32_t plane, std::int32_t face, kvVector3 lo,
                   kvVector3 hi) {
        GFX_Node n{};
        n.Children[0] = front;
        n.Children[1] = back;
        n.PlaneNum = plane;
        n.FirstFace = face;
        n.NumFaces = 1;
        n.Mins = lo;
        n.Maxs = hi;
        return n;
    };
    const kvVector3 lo{-1000, -1000, -1000}, hi{1000, 1000, 1000};
    // A negative child c is leaf -c - 1. At x = 110 node 0 goes front to node 1, whose back child
    // -2 is leaf 1, the wall. The door's tree starts at node 2: x = 55 goes front to node 3, then
    // back to -4, leaf 3.
    p.nodes = {node(1, -1, 0, 0, lo, hi), node(-3, -2, 1, 1, lo, hi),
               node(3, -1, 2, 2, {50, -100, -100}, {60, 100, 100}), node(-1, -4, 3, 3, {50, -100, -100}, {60, 100, 100})};
    auto leaf = [](std::int32_t contents, std::int32_t firstSide, std::int32_t sides) {
        GFX_Leaf l{};
        l.Contents = contents;
        l.Cluster = -1;
        l.FirstSide = firstSide;
        l.NumSides = sides;
        return l;
    };
    p.leafs = {leaf(c.Open, 0, 0), leaf(c.Wall, 0, 2), leaf(c.Open, 0, 0), leaf(c.Door, 2, 2)};
    // Plane number and side: 1 turns the +x normal round so that it points out of the leaf at its
    // low-x face. The sides bound x alone; the door's y and z limits are in its nodes' bounds.
    p.leafSides = {{0, 1}, {1, 0}, {2, 1}, {3, 0}};
    p.models[0].RootNode = 0;
    p.models[0].NumLeafs = 3;
    p.models[1].RootNode = 2;
    p.models[1].Origin = {55, 0, 0};
    p.models[1].FirstLeaf = 3;
    p.models[1].NumLeafs = 1;
    p.verts = {{100, -1000, -1000}, {100, 1000, -1000}, {100, 1000, 1000}, {100, -1000, 1000},
               {120, -1000, -1000}, {120, 1000, -1000}, {120, 1000, 1000}, {120, -1000, 1000},
               {50, -100, -100},    {50, 100, -100},    {50, 100, 100},    {50, -100, 100},
               {60, -100, -100},    {60, 100, -100},    {60, 100, 100},    {60, -100, 100}};
    // Indices run 0..15 one to one, so Quad's first argument is also a vertex number.
    p.vertIndex.clear();
    for (std::int32_t i = 0; i < 16; ++i) p.vertIndex.push_back(i);
    p.rgbVerts.assign(16, kvVector3{255, 255, 255});
    // Copied before p.texInfo is replaced below; the copies differ in Flags alone.
    GFX_TexInfo plain = p.texInfo[0];
    plain.Flags = 0;
    GFX_TexInfo glass = plain;
    glass.Flags = 0x4;
    GFX_TexInfo grate = plain;
    grate.Flags = 0x10;
    p.texInfo = {plain, glass, grate};
    p.faces = {Quad(0, 0, 1), Quad(4, 1, 2), Quad(8, 2, 0), Quad(12, 3, 0)};
    p.leafFaces = {0, 1, 2, 3};
    p.patches.clear();
    p.motions.clear();
    p.entData.clear();
    return kbsp_fixture::Build(p);
}

// The loaded world with its model records.
class World {
public:
    // EXPECT, since gtest's ASSERT macros can't be used in a constructor. After a failed load
    // get() gives null and Model() must not be called.
    explicit World(const Contents& c = {}) {
        animfiles::Reader file(Bytes(c));
        world_ = kvWorld_WorldCreate(file.get(), 0);
        EXPECT_NE(world_, nullptr);
        if (world_) {
            EXPECT_EQ(World_ModelInit(world_), 1);
        }
    }
    ~World() { kvWorld_Free(world_); }
    // The destructor frees world_, so a copy would free it twice.
    World(const World&) = delete;
    World& operator=(const World&) = delete;
    kvWorld* get() const { return world_; }
    kvWorld_Model* Model(int i) const { return &world_->BSP->Models[i]; }

private:
    kvWorld* world_ = nullptr;
};

}  // namespace collisionworld
